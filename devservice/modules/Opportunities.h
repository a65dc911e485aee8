#pragma once
// The CRM opportunities of the development service: PATCH "/opportunities/{id}" merges one or more
// fields into the opportunity and answers it; tests read the bodies received.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace pemmo::dev {

class DevService;

class OpportunitiesModule : public QObject {
    Q_OBJECT

public:
    explicit OpportunitiesModule(DevService& service);
    static OpportunitiesModule* of(DevService& service);

    struct Patch {
        QString opportunityId;
        QJsonObject body;
    };
    // The bodies received, in order.
    const QList<Patch>& patches() const { return patches_; }
    QJsonObject opportunity(const QString& id) const { return opportunities_.value(id); }

private:
    DevService& service_;
    QList<Patch> patches_;
    QMap<QString, QJsonObject> opportunities_;
};

void registerOpportunities(DevService& service);

} // namespace pemmo::dev

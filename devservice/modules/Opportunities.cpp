// The CRM opportunities of the development service:
//   PATCH "/opportunities/{id}" {field: value} → the opportunity with the change merged in.
// Every body is kept, in order, for tests; failures and delays come from the service's faults.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Opportunities.h"

namespace pemmo::dev {

OpportunitiesModule::OpportunitiesModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("OpportunitiesModule"));
    service.route(QStringLiteral("PATCH"), QStringLiteral("/opportunities/{id}"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const auto json = request.json();
        if (!json || !json->isObject()) return Reply::error(422, QStringLiteral("The body must be a JSON object."));
        const QString id = request.param(QStringLiteral("id"));
        const QJsonObject body = json->toObject();
        patches_.append({id, body});
        QJsonObject& opportunity = opportunities_[id];
        opportunity.insert(QStringLiteral("opportunity_id"), id);
        for (auto it = body.begin(); it != body.end(); ++it) opportunity.insert(it.key(), it.value());
        return Reply::json(opportunity);
    });
}

OpportunitiesModule* OpportunitiesModule::of(DevService& service) {
    return service.findChild<OpportunitiesModule*>(QStringLiteral("OpportunitiesModule"), Qt::FindDirectChildrenOnly);
}

void registerOpportunities(DevService& service) {
    if (!OpportunitiesModule::of(service)) new OpportunitiesModule(service);
}

} // namespace pemmo::dev

#pragma once
// The deals card: "Open pipeline" with the pipeline's value (opens "/sales-pipeline"), then at most
// `limit` deals in the order given, each with its title, company, value, days to close and stage,
// opening "/sales-pipeline?id=" with its id.
#include <QList>
#include <QString>
#include <functional>

#include "glance/GlanceDeal.h"
#include "glance/views/GlanceCard.h"

namespace pemmo {

class DealsGlanceCard final : public GlanceCard {
    Q_OBJECT

public:
    // Amounts in `currency` (the workspace's).
    DealsGlanceCard(QList<GlanceDeal> deals, double openValue, const QString& currency, int limit,
                    std::function<void(const QString& path)> open, QWidget* parent = nullptr);

    // The path a deal row opens.
    static QString dealPath(const GlanceDeal& deal);

    // The header (pipeline) and the rows, for tests: each opens its path when activated.
    QWidget* header() const { return header_; }
    const QList<QWidget*>& rows() const { return rows_; }

private:
    QWidget* header_;
    QList<QWidget*> rows_;
};

} // namespace pemmo

#include "glance/views/DealsGlanceCard.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/LabelHumanizer.h"
#include "glance/WorkQueueRows.h"
#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// A part of the card that opens a path: a soft highlight while hovered.
class DealsLink final : public GlanceCard {
public:
    DealsLink(std::function<void()> action, QWidget* parent) : GlanceCard(std::move(action), parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!isHovered()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Color::ink().opacity(0.05).resolve(this));
    }
};

} // namespace

QString DealsGlanceCard::dealPath(const GlanceDeal& deal) {
    return QStringLiteral("/sales-pipeline?id=") + encodeWebQueryValue(deal.id);
}

DealsGlanceCard::DealsGlanceCard(QList<GlanceDeal> deals, double openValue, const QString& currency, int limit,
                                 std::function<void(const QString&)> open, QWidget* parent)
    : GlanceCard({}, parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(11, 9, 11, 12);
    stack->setSpacing(2);

    header_ = new DealsLink([open] { if (open) open(QStringLiteral("/sales-pipeline")); }, this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(6, 5, 6, 5);
    headerRow->addWidget(new GlanceText(L10n::string(QStringLiteral("Open pipeline")), 12, FontWeight::Medium, GlanceText::Role::Secondary, header_));
    headerRow->addStretch(1);
    headerRow->addWidget(new GlanceText(formatCurrency(openValue, currency, true), 15, FontWeight::Semibold, GlanceText::Role::Primary, header_));
    stack->addWidget(header_);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const GlanceDeal& deal : deals.mid(0, std::max(0, limit))) {
        const QString path = dealPath(deal);
        auto* row = new DealsLink([open, path] { if (open) open(path); }, this);
        row->setObjectName(deal.id);
        auto* columns = new QHBoxLayout(row);
        columns->setContentsMargins(6, 5, 6, 5);
        columns->setSpacing(10);
        auto* left = new QVBoxLayout;
        left->setSpacing(1);
        auto* title = new GlanceText(deal.title(), 13, FontWeight::Medium, GlanceText::Role::Primary, row);
        title->setObjectName(QStringLiteral("title"));
        left->addWidget(title);
        QStringList details;
        if (auto company = deal.companyName()) details << *company;
        if (const QString* stage = deal.json["stage"].asString(); stage && !stage->isEmpty()) details << humanizeLabel(*stage);
        if (!details.isEmpty()) left->addWidget(new GlanceText(details.join(QStringLiteral(" · ")), 11, FontWeight::Regular, GlanceText::Role::Secondary, row));
        columns->addLayout(left, 1);

        auto* right = new QVBoxLayout;
        right->setSpacing(1);
        if (auto value = deal.value())
            right->addWidget(new GlanceText(formatCurrency(*value, currency, true), 13, FontWeight::Semibold, GlanceText::Role::Primary, row), 0, Qt::AlignRight);
        if (auto days = deal.daysUntilClose(now)) {
            auto* close = new GlanceText(glanceCloseLabel(*days), 11, FontWeight::Regular,
                                         *days < 0 ? GlanceText::Role::Warning : GlanceText::Role::Secondary, row);
            close->setObjectName(QStringLiteral("close"));
            right->addWidget(close, 0, Qt::AlignRight);
        }
        columns->addLayout(right);
        stack->addWidget(row);
        rows_.append(row);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace pemmo

#include "glance/GlanceDeal.h"

#include <algorithm>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/GlanceJSON.h"
#include "tasks/model/DayDate.h"

namespace pemmo {

QList<GlanceDeal> GlanceDeal::readList(const JSONValue& reply) {
    QList<GlanceDeal> rows;
    for (const JSONValue& item : reply["items"].arrayValue()) {
        if (!item.isObject()) continue;
        if (const QString* id = item["opportunity_id"].asString()) rows.append(GlanceDeal{*id, item});
    }
    return rows;
}

bool GlanceDeal::sortsBefore(const GlanceDeal& a, const GlanceDeal& b, const QTimeZone& zone) {
    const std::optional<QDateTime> da = a.closeDate(zone);
    const std::optional<QDateTime> db = b.closeDate(zone);
    if (da == db) return a.value().value_or(0) > b.value().value_or(0);
    if (!da) return false;
    if (!db) return true;
    return *da < *db;
}

QString GlanceDeal::title() const {
    if (const QString* text = json["title"].asString()) return *text;
    return L10n::string(QStringLiteral("Deal"));
}

std::optional<QString> GlanceDeal::companyName() const {
    const QString* text = json["company_name"].asString();
    if (!text || text->isEmpty()) return std::nullopt;
    return *text;
}

std::optional<double> GlanceDeal::value() const {
    return readAmount(json["value"]);
}

std::optional<QDateTime> GlanceDeal::closeDate(const QTimeZone& zone) const {
    const QString* text = json["expected_close_date"].asString();
    if (!text) return std::nullopt;
    if (auto day = parseDayDate(*text, zone)) return day;
    return parseISODate(*text);
}

std::optional<int> GlanceDeal::daysUntilClose(const QDateTime& start, const QTimeZone& zone) const {
    const std::optional<QDateTime> close = closeDate(zone);
    if (!close) return std::nullopt;
    return int(start.toTimeZone(zone).date().daysTo(close->toTimeZone(zone).date()));
}

QList<GlanceDeal> openDealsInOrder(QList<GlanceDeal> deals, const QTimeZone& zone) {
    deals.removeIf([](const GlanceDeal& deal) {
        const QString* stage = deal.json["stage"].asString();
        return stage && (*stage == u"closed-won" || *stage == u"closed-lost");
    });
    std::stable_sort(deals.begin(), deals.end(),
                     [&zone](const GlanceDeal& a, const GlanceDeal& b) { return GlanceDeal::sortsBefore(a, b, zone); });
    return deals;
}

} // namespace pemmo

#pragma once
// One of the user's deals as the glance shows it: the service's opportunity object kept whole
// beside its identifier, read through accessors with fixed keys and fallbacks.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct GlanceDeal {
    QString id; // "opportunity_id"
    JSONValue json;

    // The rows of an "/opportunities" reply ("items" elements with a string "opportunity_id"), in
    // reply order; none when the reply has no "items" array.
    static QList<GlanceDeal> readList(const JSONValue& reply);
    // The deal order: the earlier close date first (none counts as the distant future); on the
    // same date the larger value first (none counts as 0).
    static bool sortsBefore(const GlanceDeal& a, const GlanceDeal& b,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

    // "title" when it is a text (empty included), else the localised "Deal".
    QString title() const;
    // "company_name" when it is a non-empty text.
    std::optional<QString> companyName() const;
    // "value" read as a finite amount (a number, or a text that holds one).
    std::optional<double> value() const;
    // "expected_close_date": a bare day is the start of that day in `zone`; else ISO-8601.
    std::optional<QDateTime> closeDate(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // Whole days from the day of `start` to the day of the close date in `zone` (0: today).
    std::optional<int> daysUntilClose(const QDateTime& start, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    bool operator==(const GlanceDeal&) const = default;
};

// The open deals in deal order: rows whose "stage" is "closed-won" or "closed-lost" are dropped
// (a missing stage counts as open), the rest sorted stably by GlanceDeal::sortsBefore.
QList<GlanceDeal> openDealsInOrder(QList<GlanceDeal> deals, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace pemmo

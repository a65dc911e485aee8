#pragma once
// One item of the user's list for the day, as the dashboard sends it, kept whole beside the
// fields the day's views read.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct DailyAction {
    QString id;
    QString kind = QStringLiteral("task");
    QString title;
    QString state = QStringLiteral("ready");
    std::optional<QString> reason;
    std::optional<QString> context;
    std::optional<QDateTime> dueDate;
    std::optional<QString> url;
    bool canComplete = false;
    std::optional<QString> sourceId;
    JSONValue raw;

    // Absent unless `value` is an object with a string "id" and a non-empty string "title". A
    // bare "due_date" day is midnight of that day in `zone`.
    static std::optional<DailyAction> parse(const JSONValue& value,
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The symbol of the item's kind (exact, case-sensitive match; "checkmark.circle" otherwise).
    QString symbol() const;

    bool operator==(const DailyAction&) const = default;
};

} // namespace pemmo

#pragma once
// Due days as the service writes them: a bare day ("2024-03-10") or a full ISO-8601 date-time.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace pemmo {

// A text of exactly 10 characters is read strictly as "yyyy-MM-dd" (ASCII digits, a real
// Gregorian day: "2024-02-30" gives nothing) and gives the start of that day in `zone`; the ISO
// reader is not tried for it. Any other text goes to parseISODate. The result is in UTC.
std::optional<QDateTime> parseDayDate(const std::optional<QString>& text,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone());

// "Today" or "Tomorrow" (localized) for a date on the day of `reference` or the next day in
// `zone`; otherwise the short month and day in the system's locale ("Mar 1"), with the year too
// when the two lie in different years ("Mar 1, 2027").
QString relativeDayLabel(const QDateTime& date, const QDateTime& reference,
                         const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace pemmo

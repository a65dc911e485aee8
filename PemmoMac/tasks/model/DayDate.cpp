#include "tasks/model/DayDate.h"

#include <QDate>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

// The value of `count` ASCII digits from `from`, or -1 when any of them is not a digit.
int dayDateDigits(const QString& text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseDayDate(const std::optional<QString>& text, const QTimeZone& zone) {
    if (!text) return std::nullopt;
    if (text->size() != 10) return parseISODate(*text);
    if (text->at(4) != u'-' || text->at(7) != u'-') return std::nullopt;
    const int year = dayDateDigits(*text, 0, 4), month = dayDateDigits(*text, 5, 2), day = dayDateDigits(*text, 8, 2);
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    // startOfDay, not midnight: in a zone whose clocks skip midnight the day starts later.
    const QDateTime start = date.startOfDay(zone.isValid() ? zone : QTimeZone::systemTimeZone());
    if (!start.isValid()) return std::nullopt;
    return start.toUTC();
}

QString relativeDayLabel(const QDateTime& date, const QDateTime& reference, const QTimeZone& zone) {
    const QTimeZone z = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QDate day = date.toTimeZone(z).date();
    const QDate today = reference.toTimeZone(z).date();
    if (day == today) return L10n::string(QStringLiteral("Today"));
    if (day == today.addDays(1)) return L10n::string(QStringLiteral("Tomorrow"));
    return day.year() == today.year() ? formatMonthDay(date, z) : formatMonthDayYear(date, z);
}

} // namespace pemmo

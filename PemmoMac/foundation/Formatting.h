#pragma once
// Reading ISO-8601 dates from the service and turning times, durations and money into short texts
// for the interface. Every function may be called from any thread.
#include <QDateTime>
#include <QSet>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace pemmo {

// An ISO-8601 internet date-time, with or without fractional seconds. Spaces and tabs around it
// are ignored; a date-time without zone is read as UTC; a date alone (2024-03-01) and anything
// that names a zone but does not parse give absent. The result is in UTC.
std::optional<QDateTime> parseISODate(const std::optional<QString>& text);
std::optional<QDateTime> parseISODate(const QString& text);

// ISO-8601 internet date-time in UTC with the designator "Z": with milliseconds
// ("2025-03-06T07:00:00.000Z") and without ("2025-03-06T07:00:00Z").
QString formatISODateFractional(const QDateTime& date);
QString formatISODatePlain(const QDateTime& date);

// Dates for people, in the user's locale and time zone: the short time ("9:30 AM"), the weekday
// with month and day ("Friday, March 1") and the short month with day ("Mar 1").
QString formatShortTime(const QDateTime& date);
// A time of day in `locale`'s short format ("9:30 AM", "14:30"), with a plain space before AM/PM:
// CLDR 42 on (Qt 6.5 and later) puts a narrow no-break space there, which the texts around the
// times, and the times people type, do not have.
QString formatLocaleTime(const QLocale& locale, QTime time);
QString formatWeekdayDate(const QDateTime& date);
QString formatMonthDay(const QDateTime& date);
// The short weekday with the short month and day ("Mon, Mar 4"; German "Mo., 4. März") in
// `locale`'s order and punctuation, of the day on which `date` falls in the local time zone.
QString formatShortWeekdayDate(const QDateTime& date, const QLocale& locale);
// The short month with day ("Mar 1") and with day and year ("Mar 1, 2025") of the day on which
// `date` falls in `zone`, in the system's locale.
QString formatMonthDay(const QDateTime& date, const QTimeZone& zone);
QString formatMonthDayYear(const QDateTime& date, const QTimeZone& zone);

// Timer text: "m:ss" under an hour, "h:mm:ss" from an hour on; negative counts read as 0.
QString formatDuration(qint64 seconds);

// The locale whose rules format numbers and money for the user: the desktop's when it speaks
// the interface language (its region's conventions kept), else that language's own.
QLocale interfaceLocale();

// An amount of money by the interface language's rules (interfaceLocale()) without fraction
// digits. `currencyCode` (ISO 4217, trimmed and upper-cased; used only when 3 letters) picks the
// currency, else the locale's own.
// With `compact`, amounts of 10 000 and more are abbreviated ("$12.3K"). A NaN or infinite
// amount has no text and gives the empty text.
QString formatCurrency(double amount, const std::optional<QString>& currencyCode, bool compact);

// "now", "in 5 min", "2 h 30 min ago", "3 d ago", or the short month and day from a week on,
// from the localized texts of the interface language.
QString formatRelativeTime(const QDateTime& date, const QDateTime& now);

// Whether `domain` (the part after "@", optionally with the "@") is one of the free-mail
// providers' domains. Exact match only: no sub-domains, and a whole address never matches.
bool isFreeMailDomain(const std::optional<QString>& domain);
// The set itself: 131 lower-case domains of two or three labels.
const QSet<QString>& freeMailDomains();

} // namespace pemmo

#include "DateRecognizer.h"

#include <QLocale>
#include <QRegularExpression>
#include <array>

namespace pemmo {

namespace {

constexpr QRegularExpression::PatternOptions kDateOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A time of day that says it is one: an hour with am/pm, hours and minutes, noon or midnight.
// A bare number ("at 8") is not taken, since it could as well be a count.
#define PEMMO_TIME R"((?:\d{1,2}(?::\d{2})?\s*(?:am|pm)\b|\d{1,2}:\d{2}\b|noon\b|midnight\b))"
// An optional time after a date: "Friday at 3pm", "Mar 3, 15:00".
#define PEMMO_TIME_AFTER R"((?:,?\s+(?:at\s+)?(?<time>)" PEMMO_TIME R"())?)"
#define PEMMO_MONTH R"((?<month>jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.?)"

const QRegularExpression& weekdayExpression() {
    // "sat" and "sun" are ordinary words too: without "on", "next" or "this" only their full
    // names count.
    static const QRegularExpression re(
        QStringLiteral(R"(\b(?:(?:on|next|this)\s+(?<short>sat|sun)\b|(?:(?:on|next|this)\s+)?(?<day>monday|mon|tuesday|tues|tue|wednesday|wed|thursday|thurs|thu|friday|fri|saturday|sunday)\b)\.?)" PEMMO_TIME_AFTER),
        kDateOptions);
    return re;
}

const QRegularExpression& monthDayExpression() {
    static const QRegularExpression re(
        QStringLiteral(R"(\b)" PEMMO_MONTH R"(\s+(?<day>\d{1,2})(?:st|nd|rd|th)?\b(?:,?\s+(?<year>\d{4})\b)?)" PEMMO_TIME_AFTER),
        kDateOptions);
    return re;
}

const QRegularExpression& dayMonthExpression() {
    static const QRegularExpression re(
        QStringLiteral(R"(\b(?<day>\d{1,2})(?:st|nd|rd|th)?\s+(?:of\s+)?)" PEMMO_MONTH R"(\b(?:,?\s+(?<year>\d{4})\b)?)" PEMMO_TIME_AFTER),
        kDateOptions);
    return re;
}

const QRegularExpression& isoExpression() {
    static const QRegularExpression re(
        QStringLiteral(R"(\b(?<year>\d{4})-(?<month>\d{2})-(?<day>\d{2})\b)" PEMMO_TIME_AFTER), kDateOptions);
    return re;
}

const QRegularExpression& numericExpression() {
    // "3/14" or "3/14/2025"; with dots only when a year follows ("3.5" is more often a number).
    static const QRegularExpression re(
        QStringLiteral(R"(\b(?<a>\d{1,2})(?:/(?<b>\d{1,2})(?:/(?<year>\d{4}|\d{2}))?|\.(?<b2>\d{1,2})\.(?<year2>\d{4}|\d{2}))\b)" PEMMO_TIME_AFTER),
        kDateOptions);
    return re;
}

const QRegularExpression& timeAloneExpression() {
    static const QRegularExpression re(QStringLiteral(R"(\b(?:at\s+)?(?<time>)" PEMMO_TIME R"())"), kDateOptions);
    return re;
}

#undef PEMMO_MONTH
#undef PEMMO_TIME_AFTER
#undef PEMMO_TIME

std::optional<QTime> readTime(const QString& words) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:(?<h>\d{1,2})(?::(?<m>\d{2}))?\s*(?<ap>am|pm)?|(?<word>noon|midnight))$)"), kDateOptions);
    const QRegularExpressionMatch m = re.match(words.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QString word = m.captured(u"word").toLower();
    if (word == u"noon") return QTime(12, 0);
    if (word == u"midnight") return QTime(0, 0);
    int hour = m.captured(u"h").toInt();
    const int minute = m.captured(u"m").isEmpty() ? 0 : m.captured(u"m").toInt();
    const QString ap = m.captured(u"ap").toLower();
    if (!ap.isEmpty()) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (ap == u"pm" ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    if (minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

int monthNumber(const QString& name) {
    static const std::array<const char*, 12> prefixes = {"jan", "feb", "mar", "apr", "may", "jun",
                                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lowered = name.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lowered.startsWith(QLatin1String(prefixes[size_t(i)]))) return i + 1;
    }
    return 0;
}

int weekdayNumber(const QString& name) {
    static const std::array<const char*, 7> prefixes = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    const QString lowered = name.toLower();
    for (int i = 0; i < 7; ++i) {
        if (lowered.startsWith(QLatin1String(prefixes[size_t(i)]))) return i + 1;
    }
    return 0;
}

int fullYear(const QString& digits) {
    const int year = digits.toInt();
    return digits.size() == 2 ? 2000 + year : year;
}

// Whether the system locale writes the day before the month in its short dates.
bool dayFirst() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    const qsizetype day = format.indexOf(u'd');
    const qsizetype month = format.indexOf(u'M');
    return day >= 0 && month >= 0 && day < month;
}

// A hit for `match` on `day`, with the time its "time" group names (none: the day's start). A
// time that cannot be (25:00, 13pm) leaves the date without the time words.
std::optional<DateRecognizer::Hit> hitFor(const QRegularExpressionMatch& match, const QDate& day, bool namesYear,
                                          const QTimeZone& zone) {
    if (!day.isValid()) return std::nullopt;
    DateRecognizer::Hit hit;
    hit.start = match.capturedStart(0);
    hit.length = match.capturedLength(0);
    hit.namesYear = namesYear;
    const QString timeWords = match.captured(u"time");
    std::optional<QTime> time;
    if (!timeWords.isEmpty()) {
        time = readTime(timeWords);
        if (!time) {
            // Keep only the date words: the time group is the match's tail.
            const qsizetype dateEnd = match.capturedStart(u"time");
            QString head = match.captured(0).left(dateEnd - hit.start);
            static const QRegularExpression tail(QStringLiteral(R"(,?\s+(?:at\s+)?$)"), kDateOptions);
            head.remove(tail);
            hit.length = head.size();
        }
    }
    hit.date = time ? DateRecognizer::at(day, *time, zone) : day.startOfDay(zone);
    if (!hit.date.isValid()) return std::nullopt;
    return hit;
}

void consider(std::optional<DateRecognizer::Hit>& best, std::optional<DateRecognizer::Hit> candidate) {
    if (!candidate) return;
    if (!best || candidate->start < best->start ||
        (candidate->start == best->start && candidate->length > best->length)) {
        best = candidate;
    }
}

// The first match of `re` in `text` for which `make` gives a hit.
template <typename Make>
std::optional<DateRecognizer::Hit> firstOf(const QRegularExpression& re, const QString& text, Make make) {
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        if (auto hit = make(it.next())) return hit;
    }
    return std::nullopt;
}

} // namespace

QDateTime DateRecognizer::at(const QDate& day, const QTime& time, const QTimeZone& zone) {
    if (!day.isValid()) return {};
    QDateTime moment(day, time, zone);
    if (!moment.isValid() || moment.date() != day || moment.time() != time) {
        // In a gap: the first existing moment after it is the transition itself.
        const QTimeZone::OffsetData jump = zone.nextTransition(day.startOfDay(zone));
        if (jump.atUtc.isValid() && jump.atUtc.toTimeZone(zone).date() == day) return jump.atUtc.toTimeZone(zone);
        return moment;
    }
    // Twice on this day (clocks turned back): an earlier moment may show the same wall time.
    for (int back : {7200, 3600, 1800}) {
        const QDateTime earlier = moment.addSecs(-back);
        if (earlier.date() == day && earlier.time() == time) return earlier;
    }
    return moment;
}

std::optional<DateRecognizer::Hit> DateRecognizer::first(const QString& text, const QDateTime& now,
                                                         const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    std::optional<Hit> best;

    consider(best, firstOf(weekdayExpression(), text, [&](const QRegularExpressionMatch& m) {
                 QString name = m.captured(u"day");
                 if (name.isEmpty()) name = m.captured(u"short");
                 const int target = weekdayNumber(name);
                 int ahead = (target - today.dayOfWeek() + 7) % 7;
                 if (ahead == 0) ahead = 7;
                 return hitFor(m, today.addDays(ahead), false, zone);
             }));
    const auto monthDay = [&](const QRegularExpressionMatch& m) {
        const bool namesYear = !m.captured(u"year").isEmpty();
        const int year = namesYear ? m.captured(u"year").toInt() : today.year();
        return hitFor(m, QDate(year, monthNumber(m.captured(u"month")), m.captured(u"day").toInt()), namesYear, zone);
    };
    consider(best, firstOf(monthDayExpression(), text, monthDay));
    consider(best, firstOf(dayMonthExpression(), text, monthDay));
    consider(best, firstOf(isoExpression(), text, [&](const QRegularExpressionMatch& m) {
                 return hitFor(m, QDate(m.captured(u"year").toInt(), m.captured(u"month").toInt(), m.captured(u"day").toInt()),
                               true, zone);
             }));
    const bool dayBeforeMonth = dayFirst();
    consider(best, firstOf(numericExpression(), text, [&](const QRegularExpressionMatch& m) {
                 const int a = m.captured(u"a").toInt();
                 const QString second = m.captured(u"b").isEmpty() ? m.captured(u"b2") : m.captured(u"b");
                 const QString yearText = m.captured(u"year").isEmpty() ? m.captured(u"year2") : m.captured(u"year");
                 const int b = second.toInt();
                 const bool namesYear = !yearText.isEmpty();
                 const int year = namesYear ? fullYear(yearText) : today.year();
                 return dayBeforeMonth ? hitFor(m, QDate(year, b, a), namesYear, zone)
                                       : hitFor(m, QDate(year, a, b), namesYear, zone);
             }));
    consider(best, firstOf(timeAloneExpression(), text, [&](const QRegularExpressionMatch& m) -> std::optional<Hit> {
                 if (!readTime(m.captured(u"time"))) return std::nullopt;
                 return hitFor(m, today, false, zone);
             }));
    return best;
}

} // namespace pemmo

#include "foundation/Formatting.h"

#include <QLocale>
#include <QSet>
#include <cmath>
#include <mutex>

#include "foundation/L10n.h"

namespace pemmo {
namespace {

// ---- ISO-8601 ----------------------------------------------------------------------------------

bool readDigits(QStringView text, qsizetype& pos, int count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return true;
}

bool expect(QStringView text, qsizetype& pos, char16_t c) {
    if (pos >= text.size() || text[pos].unicode() != c) return false;
    ++pos;
    return true;
}

// The internet date-time form: yyyy-MM-ddTHH:mm:ss, then ".fraction" (required with `fractional`,
// refused without), then "Z" or an offset ±HH:MM (±HHMM also read).
std::optional<QDateTime> parseInternetDateTime(QStringView text, bool fractional) {
    qsizetype pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, u'-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, u'-') || !readDigits(text, pos, 2, day) || !expect(text, pos, u'T') ||
        !readDigits(text, pos, 2, hour) || !expect(text, pos, u':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, u':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    int millis = 0;
    const bool hasFraction = pos < text.size() && text[pos] == u'.';
    if (hasFraction != fractional) return std::nullopt;
    if (hasFraction) {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
            if (digits < 3) millis = millis * 10 + (text[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        for (int d = digits; d < 3; ++d) millis *= 10;
    }
    int offsetSeconds = 0;
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == u'Z') {
        ++pos;
    } else if (text[pos] == u'+' || text[pos] == u'-') {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!readDigits(text, pos, 2, oh)) return std::nullopt;
        expect(text, pos, u':');
        if (!readDigits(text, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // An offset can carry the instant past the years the form can write (9999-12-31T23:59:59-23:59
    // is in 10000): such a date could never be written back, so it is not read either.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    const int utcYear = utc.date().year();
    if (utcYear < 1 || utcYear > 9999) return std::nullopt;
    return utc;
}

std::optional<QDateTime> parseEitherForm(QStringView text) {
    if (auto d = parseInternetDateTime(text, true)) return d;
    return parseInternetDateTime(text, false);
}

// ---- Dates for people --------------------------------------------------------------------------

// The pieces of a Qt date format: fields (runs of one pattern letter) and literal text.
struct FormatToken {
    QString text;
    QChar field; // the pattern letter, or null for literal text
};

std::vector<FormatToken> tokenize(const QString& format) {
    std::vector<FormatToken> tokens;
    auto appendLiteral = [&](const QString& s) {
        if (!tokens.empty() && tokens.back().field.isNull()) tokens.back().text += s;
        else tokens.push_back({s, QChar()});
    };
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            qsizetype j = format.indexOf(u'\'', i + 1);
            if (j < 0) j = format.size() - 1;
            appendLiteral(format.mid(i, j - i + 1));
            i = j + 1;
        } else if (c == u'd' || c == u'M' || c == u'y' || c == u'H' || c == u'h' || c == u'm' || c == u's') {
            qsizetype j = i;
            while (j < format.size() && format[j] == c) ++j;
            tokens.push_back({format.mid(i, j - i), c});
            i = j;
        } else {
            appendLiteral(QString(c));
            ++i;
        }
    }
    return tokens;
}

// Literal text made only of spaces and punctuation: a separator that goes with a removed field.
bool isSeparator(const FormatToken& t) {
    if (!t.field.isNull() || t.text.contains(u'\'')) return false;
    for (QChar c : t.text) {
        if (!c.isSpace() && !c.isPunct()) return false;
    }
    return true;
}

// Literal text whose only words are quoted, between spaces and punctuation: a joining word that
// reads with the fields beside it (" 'de' " in "d 'de' MMMM 'de' yyyy"), and goes with a removed
// field as a separator does.
bool isJoiningWord(const FormatToken& t) {
    if (!t.field.isNull() || !t.text.contains(u'\'')) return false;
    bool quoted = false;
    for (QChar c : t.text) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isSpace() && !c.isPunct()) {
            return false;
        }
    }
    return true;
}

bool joins(const FormatToken& t) {
    return isSeparator(t) || isJoiningWord(t);
}

// Removes the first field matching `match` and the separator (or joining word) that joins it to
// the rest.
void removeField(std::vector<FormatToken>& tokens, const std::function<bool(const FormatToken&)>& match) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].field.isNull() || !match(tokens[i])) continue;
        const bool hasFieldAfter = std::any_of(tokens.begin() + i + 1, tokens.end(),
                                               [](const FormatToken& t) { return !t.field.isNull(); });
        tokens.erase(tokens.begin() + i);
        if (hasFieldAfter && i < tokens.size() && joins(tokens[i])) {
            tokens.erase(tokens.begin() + i);
        } else if (i > 0 && joins(tokens[i - 1])) {
            tokens.erase(tokens.begin() + i - 1);
        }
        break;
    }
    while (!tokens.empty() && joins(tokens.back())) tokens.pop_back();
    while (!tokens.empty() && joins(tokens.front())) tokens.erase(tokens.begin());
}

QString joined(const std::vector<FormatToken>& tokens) {
    QString out;
    for (const auto& t : tokens) out += t.text;
    return out;
}

// The locale's long date without the year: weekday, month name and day ("dddd, MMMM d").
QString weekdayDateFormat(const QLocale& locale) {
    auto tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    removeField(tokens, [](const FormatToken& t) { return t.field == u'y'; });
    return joined(tokens);
}

// The locale's short month name and day ("MMM d").
QString monthDayFormat(const QLocale& locale) {
    auto tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    removeField(tokens, [](const FormatToken& t) { return t.field == u'y'; });
    removeField(tokens, [](const FormatToken& t) { return t.field == u'd' && t.text.size() >= 3; });
    for (auto& t : tokens) {
        if (t.field == u'M' && t.text.size() == 4) t.text = QStringLiteral("MMM");
    }
    return joined(tokens);
}

// The locale's short month name, day and year ("MMM d yyyy").
QString monthDayYearFormat(const QLocale& locale) {
    auto tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    removeField(tokens, [](const FormatToken& t) { return t.field == u'd' && t.text.size() >= 3; });
    for (auto& t : tokens) {
        if (t.field == u'M' && t.text.size() == 4) t.text = QStringLiteral("MMM");
    }
    return joined(tokens);
}

// ---- Money -------------------------------------------------------------------------------------

// The symbol for an ISO 4217 code, as locales of the user's language write it. A symbol that the
// user's own currency also uses ("$" for CAD in a US locale) would mislead, so the code stands in.
QString currencySymbol(const QLocale& locale, const QString& code) {
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == code) return locale.currencySymbol();
    static std::mutex mutex;
    static QHash<QString, QString> cache;
    const QString cacheKey = QString::number(int(locale.language())) + u'/' + code;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.constFind(cacheKey); it != cache.constEnd()) return *it;
    }
    QString symbol;
    auto search = [&](const QList<QLocale>& candidates) {
        for (const QLocale& candidate : candidates) {
            if (candidate.currencySymbol(QLocale::CurrencyIsoCode) == code) {
                symbol = candidate.currencySymbol(QLocale::CurrencySymbol);
                return true;
            }
        }
        return false;
    };
    if (!search(QLocale::matchingLocales(locale.language(), QLocale::AnyScript, QLocale::AnyTerritory)))
        search(QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory));
    if (symbol.isEmpty() || symbol == locale.currencySymbol()) symbol = code;
    std::lock_guard lock(mutex);
    cache.insert(cacheKey, symbol);
    return symbol;
}

QString currencyText(const QLocale& locale, double amount, const QString& symbol) {
    QString text = locale.toCurrencyString(amount, symbol, 0);
    // A code written as the symbol ("CAD") reads as one word with the number unless spaced.
    if (!symbol.isEmpty() && symbol.back().isLetter()) {
        const qsizetype at = text.indexOf(symbol);
        if (at >= 0) {
            const qsizetype after = at + symbol.size();
            if (after < text.size() && text[after].isNumber()) text.insert(after, QChar(0x00A0));
            if (at > 0 && text[at - 1].isNumber()) text.insert(at, QChar(0x00A0));
        }
    }
    return text;
}

// |amount| abbreviated with K, M, B or T and at most one fraction digit ("12.3K", "1M").
QString compactNumber(const QLocale& locale, double magnitude) {
    static const char* const suffixes[] = {"", "K", "M", "B", "T"};
    int unit = 0;
    while (unit < 4 && magnitude >= std::pow(1000.0, unit + 1)) ++unit;
    double scaled = std::round(magnitude / std::pow(1000.0, unit) * 10.0) / 10.0;
    if (scaled >= 1000.0 && unit < 4) {
        ++unit;
        scaled = std::round(magnitude / std::pow(1000.0, unit) * 10.0) / 10.0;
    }
    const bool whole = scaled == std::floor(scaled);
    return locale.toString(scaled, 'f', whole ? 0 : 1) + QLatin1String(suffixes[unit]);
}

// ---- Relative time -----------------------------------------------------------------------------

qint64 roundHalfAway(double x) {
    return static_cast<qint64>(std::round(x));
}

QString relative(const char* future, const char* past, bool isFuture, const QStringList& numbers) {
    const QString key = QString::fromLatin1(isFuture ? future : past);
    return L10n::format(L10n::string(key), numbers);
}

} // namespace

std::optional<QDateTime> parseISODate(const QString& rawText) {
    const QStringView raw(rawText);
    // Spaces and tabs only; a line break is not trimmed.
    qsizetype start = 0, end = raw.size();
    while (start < end && (raw[start] == u' ' || raw[start] == u'\t')) ++start;
    while (end > start && (raw[end - 1] == u' ' || raw[end - 1] == u'\t')) --end;
    const QStringView text = raw.mid(start, end - start);
    if (text.isEmpty()) return std::nullopt;
    if (auto d = parseEitherForm(text)) return d;
    // No zone written after the date part: the service meant UTC.
    const QStringView afterDate = text.size() > 10 ? text.mid(10) : QStringView();
    if (text.contains(u'Z') || text.contains(u'+') || afterDate.contains(u'-')) return std::nullopt;
    return parseEitherForm(QString(text.toString() + u'Z'));
}

std::optional<QDateTime> parseISODate(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return parseISODate(*text);
}

QString formatISODateFractional(const QDateTime& date) {
    if (!date.isValid()) return {};
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString formatISODatePlain(const QDateTime& date) {
    if (!date.isValid()) return {};
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString formatShortTime(const QDateTime& date) {
    const QLocale locale;
    // Hours and minutes: some locales' short time (the C locale's "HH:mm:ss") carries seconds too.
    auto tokens = tokenize(locale.timeFormat(QLocale::ShortFormat));
    removeField(tokens, [](const FormatToken& t) { return t.field == u's'; });
    return locale.toString(date.toLocalTime().time(), joined(tokens)).replace(QChar(0x202F), QLatin1Char(' '));
}

QString formatLocaleTime(const QLocale& locale, QTime time) {
    return locale.toString(time, QLocale::ShortFormat).replace(QChar(0x202F), QLatin1Char(' '));
}

QString formatWeekdayDate(const QDateTime& date) {
    const QLocale locale;
    return locale.toString(date.toLocalTime().date(), weekdayDateFormat(locale));
}

QString formatShortWeekdayDate(const QDateTime& date, const QLocale& locale) {
    // The long date without its year, its weekday and month shortened: the locale keeps its own
    // order and punctuation ("ddd, MMM d"; "ddd, d. MMM").
    auto tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    removeField(tokens, [](const FormatToken& t) { return t.field == u'y'; });
    bool weekday = false;
    for (auto& t : tokens) {
        if (t.field == u'd' && t.text.size() >= 3) {
            t.text = QStringLiteral("ddd");
            weekday = true;
        } else if (t.field == u'M' && t.text.size() >= 3) {
            t.text = QStringLiteral("MMM");
        }
    }
    const QString format = weekday ? joined(tokens) : QStringLiteral("ddd ") + joined(tokens);
    return locale.toString(date.toLocalTime().date(), format);
}

QString formatMonthDay(const QDateTime& date) {
    const QLocale locale;
    return locale.toString(date.toLocalTime().date(), monthDayFormat(locale));
}

QString formatMonthDay(const QDateTime& date, const QTimeZone& zone) {
    const QLocale locale;
    return locale.toString(date.toTimeZone(zone).date(), monthDayFormat(locale));
}

QString formatMonthDayYear(const QDateTime& date, const QTimeZone& zone) {
    const QLocale locale;
    return locale.toString(date.toTimeZone(zone).date(), monthDayYearFormat(locale));
}

QString formatDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(seconds, 0);
    const qint64 minutes = s % 3600 / 60;
    const qint64 secs = s % 60;
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    if (s < 3600) return QString::number(minutes) + u':' + two(secs);
    return QString::number(s / 3600) + u':' + two(minutes) + u':' + two(secs);
}

QLocale interfaceLocale() {
    const QLocale desktop;
    const QLocale language(L10n::language());
    return desktop.language() == language.language() ? desktop : language;
}

QString formatCurrency(double amount, const std::optional<QString>& currencyCode, bool compact) {
    // NaN and the infinities have no whole number to show.
    if (!std::isfinite(amount)) return {};
    const QLocale locale = interfaceLocale();
    QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (currencyCode) {
        const QString code = currencyCode->trimmed().toUpper();
        if (code.size() == 3) symbol = currencySymbol(locale, code);
    }
    if (compact && std::fabs(amount) >= 10000) {
        const QString number = compactNumber(locale, std::fabs(amount));
        const QString sign = amount < 0 ? QStringLiteral("-") : QString();
        const QString one = currencyText(locale, 1, symbol);
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < one.size(); ++i) {
            if (one[i].isNumber()) {
                if (first < 0) first = i;
                last = i;
            }
        }
        if (first < 0) return sign + symbol + number;
        return sign + one.left(first) + number + one.mid(last + 1);
    }
    const QString text = currencyText(locale, amount, symbol);
    if (!text.isEmpty()) return text;
    // Finite amounts beyond the 64-bit range have no integer either.
    if (!(amount >= -9223372036854775808.0 && amount < 9223372036854775808.0)) return {};
    return QString::number(static_cast<qint64>(amount));
}

QString formatRelativeTime(const QDateTime& date, const QDateTime& now) {
    const double delta = double(now.msecsTo(date)) / 1000.0;
    const bool future = delta >= 0;
    const qint64 minutes = roundHalfAway(std::fabs(delta) / 60.0);
    const QLocale numbers(L10n::language());
    const auto n = [&](qint64 v) { return numbers.toString(v); };

    if (minutes == 0) return L10n::string(future ? QStringLiteral("now") : QStringLiteral("just now"));
    if (minutes < 60) return relative("in %lld min", "%lld min ago", future, {n(minutes)});
    if (minutes < 180) {
        const qint64 m5 = roundHalfAway(double(minutes) / 5.0) * 5;
        const qint64 hours = m5 / 60, rest = m5 % 60;
        if (rest == 0) return relative("in %lld h", "%lld h ago", future, {n(hours)});
        return relative("in %lld h %lld min", "%lld h %lld min ago", future, {n(hours), n(rest)});
    }
    const qint64 hours = roundHalfAway(double(minutes) / 60.0);
    if (hours <= 23) return relative("in %lld h", "%lld h ago", future, {n(hours)});
    const qint64 days = roundHalfAway(double(hours) / 24.0);
    if (days <= 6) return relative("in %lld d", "%lld d ago", future, {n(days)});
    return formatMonthDay(date);
}

const QSet<QString>& freeMailDomains() {
    static const QSet<QString> domains = [] {
        static const char* const list[] = {
            "gmail.com", "googlemail.com", "yahoo.com", "yahoo.co.uk", "yahoo.co.in", "yahoo.co.jp", "yahoo.fr",
            "yahoo.de", "yahoo.it", "yahoo.es", "yahoo.ca", "yahoo.com.au", "yahoo.com.br", "yahoo.com.mx",
            "yahoo.in", "ymail.com", "rocketmail.com", "hotmail.com", "hotmail.co.uk", "hotmail.fr", "hotmail.de",
            "hotmail.it", "hotmail.es", "hotmail.ca", "hotmail.com.au", "hotmail.com.br", "outlook.com",
            "outlook.fr", "outlook.de", "outlook.it", "outlook.es", "outlook.co.uk", "outlook.com.au",
            "outlook.com.br", "live.com", "live.co.uk", "live.fr", "live.de", "live.it", "live.nl", "live.ca",
            "live.com.au", "msn.com", "windowslive.com", "aol.com", "aol.co.uk", "aol.fr", "aim.com", "icloud.com",
            "me.com", "mac.com", "protonmail.com", "protonmail.ch", "proton.me", "pm.me", "tutanota.com",
            "tutanota.de", "tuta.io", "zoho.com", "zohomail.com", "gmx.com", "gmx.net", "gmx.de", "gmx.at", "gmx.ch",
            "gmx.fr", "web.de", "t-online.de", "freenet.de", "mail.com", "email.com", "usa.com", "post.com",
            "yandex.com", "yandex.ru", "ya.ru", "mail.ru", "inbox.ru", "list.ru", "bk.ru", "rambler.ru", "qq.com",
            "163.com", "126.com", "yeah.net", "sina.com", "sohu.com", "aliyun.com", "naver.com", "hanmail.net",
            "daum.net", "libero.it", "virgilio.it", "alice.it", "tiscali.it", "orange.fr", "wanadoo.fr", "free.fr",
            "laposte.net", "sfr.fr", "bluewin.ch", "seznam.cz", "wp.pl", "o2.pl", "interia.pl", "rediffmail.com",
            "fastmail.com", "hushmail.com", "mailfence.com", "comcast.net", "verizon.net", "att.net",
            "sbcglobal.net", "bellsouth.net", "cox.net", "charter.net", "earthlink.net", "btinternet.com", "sky.com",
            "virginmedia.com", "ntlworld.com", "shaw.ca", "rogers.com", "sympatico.ca", "bigpond.com",
            "optusnet.com.au", "uol.com.br", "bol.com.br", "terra.com.br", "hey.com", "duck.com",
        };
        QSet<QString> set;
        for (const char* d : list) set.insert(QString::fromLatin1(d));
        return set;
    }();
    return domains;
}

bool isFreeMailDomain(const std::optional<QString>& domain) {
    if (!domain) return false;
    QString text = domain->toLower().trimmed();
    if (text.startsWith(u'@')) text.remove(0, 1);
    if (text.isEmpty()) return false;
    return freeMailDomains().contains(text);
}

} // namespace pemmo

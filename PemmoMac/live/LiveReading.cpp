#include "live/LiveReading.h"

#include <QTextBoundaryFinder>
#include <charconv>
#include <cmath>

namespace pemmo::liveread {

std::optional<QString> string(const JSONValue& object, const char* key) {
    return object[key].stringValue();
}

QString string(const JSONValue& object, const char* key, const QString& fallback) {
    if (const QString* text = object[key].asString()) return *text;
    return fallback;
}

std::optional<QString> nonEmptyString(const JSONValue& object, const char* key) {
    const QString* text = object[key].asString();
    if (!text || text->isEmpty()) return std::nullopt;
    return *text;
}

std::optional<QString> textOrIntegerId(const JSONValue& member) {
    if (const QString* text = member.asString()) return *text;
    if (!member.isNumber()) return std::nullopt;
    // intValue checks finiteness and range, so 1e300 or NaN read as no identifier at all.
    if (auto whole = member.intValue()) return QString::number(*whole);
    return std::nullopt;
}

QString trimmed(const QString& text) {
    // QString::trimmed removes QChar::isSpace characters: every Unicode space separator plus
    // tab, line feed, vertical tab, form feed, carriage return and next line.
    return text.trimmed();
}

std::optional<double> finiteNumber(QStringView text) {
    if (text.isEmpty() || text.size() > 256) return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        // Only ASCII spells a number; this also rejects NUL and every kind of white space but ASCII.
        if (c.unicode() >= 128 || c.unicode() <= 32) return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    // from_chars takes no leading plus sign; a text number may carry one.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+') return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString leadingCharacters(const QString& text, int count) {
    if (text.size() <= count) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1) ++taken;
    return finder.position() == -1 ? text : text.left(finder.position());
}

QString leadingCodePoints(const QString& text, qsizetype count) {
    qsizetype units = 0;
    for (qsizetype taken = 0; taken < count && units < text.size(); ++taken) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

} // namespace pemmo::liveread

#include "glance/GlanceJSON.h"

#include <charconv>
#include <cmath>

namespace pemmo {

bool jsonTruth(const JSONValue& value) {
    // NaN is no number the service sends; it reads as false rather than as "not zero".
    if (const auto number = value.asNumber()) return !std::isnan(*number) && *number != 0;
    return value.boolValue().value_or(false);
}

std::optional<double> readAmount(const JSONValue& value) {
    double amount = 0;
    if (const auto number = value.asNumber()) {
        amount = *number;
    } else if (const QString* text = value.asString()) {
        // from_chars reads the C-locale syntax whatever the process locale, and reports how much
        // it consumed, so a partial reading ("12abc") is told apart from a whole one.
        const QByteArray utf8 = text->toUtf8();
        if (utf8.isEmpty()) return std::nullopt;
        const char* end = utf8.constData() + utf8.size();
        const auto [ptr, error] = std::from_chars(utf8.constData(), end, amount);
        if (error != std::errc() || ptr != end) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(amount)) return std::nullopt;
    return amount;
}

} // namespace pemmo

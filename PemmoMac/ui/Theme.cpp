#include "ui/Theme.h"

#include <cmath>

#include "foundation/JSONValue.h"

namespace pemmo {

namespace {

ThemePalette& themeCurrentPalette() {
    static ThemePalette palette;
    return palette;
}

double themeChannel(quint32 hex, int shift) {
    return double((hex >> shift) & 0xFF) / 255.0;
}

quint32 themeByte(double v) {
    if (v < 0) return 0;
    return quint32(std::round(std::min(v, 1.0) * 255.0)); // std::round: halves away from zero
}

quint32 themeHex(double r, double g, double b) {
    return (themeByte(r) << 16) | (themeByte(g) << 8) | themeByte(b);
}

bool themeIsNonEmptyObject(const JSONValue& v) {
    return v.isObject() && !v.asObject()->isEmpty();
}

bool themeTruthy(const JSONValue& v) {
    if (auto b = v.asBool()) return *b;
    if (auto n = v.asNumber()) return *n != 0;
    if (auto s = v.asString()) {
        const QString lower = s->toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
    }
    return false;
}

std::optional<QString> themeString(const JSONValue& v) {
    if (auto s = v.asString()) return *s;
    return std::nullopt;
}

} // namespace

const ThemePalette& ThemePalette::current() {
    return themeCurrentPalette();
}

void ThemePalette::setCurrent(const ThemePalette& palette) {
    themeCurrentPalette() = palette;
}

std::optional<ThemePalette> ThemePalette::userAccent(const JSONValue& user) {
    if (!themeIsNonEmptyObject(user) || !themeTruthy(user[QStringLiteral("allow_user_accent")])) return std::nullopt;
    const JSONValue& accent = user[QStringLiteral("accent")];
    if (!themeIsNonEmptyObject(accent)) return std::nullopt;
    const auto primary = parseHexColor(themeString(accent[QStringLiteral("primary_color")]));
    const auto secondary = parseHexColor(themeString(accent[QStringLiteral("secondary_color")]));
    if (!primary || !secondary) return std::nullopt;
    return ThemePalette{*primary, *secondary,
                        themeString(accent[QStringLiteral("preset")]).value_or(QStringLiteral("custom"))};
}

ThemePalette ThemePalette::resolve(const JSONValue& workspace, const JSONValue& user) {
    if (auto accent = userAccent(user)) return *accent;
    if (!themeIsNonEmptyObject(workspace)) return defaultPalette();
    const auto primary = parseHexColor(themeString(workspace[QStringLiteral("primary_color")]));
    if (!primary) return defaultPalette();
    const quint32 secondary = parseHexColor(themeString(workspace[QStringLiteral("secondary_color")]))
                                  .value_or(mixHex(*primary, 0xFFFFFF, 0.35));
    return ThemePalette{*primary, secondary,
                        themeString(workspace[QStringLiteral("theme_preset")]).value_or(QStringLiteral("custom"))};
}

std::optional<quint32> parseHexColor(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString s = text->trimmed().toLower();
    if (s.isEmpty()) return std::nullopt;
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() == 3) {
        QString doubled;
        for (QChar c : s) doubled.append(c).append(c);
        s = doubled;
    }
    if (s.size() != 6) return std::nullopt;
    // The standard unsigned reading: an optional leading "+", then hex digits only.
    qsizetype i = s.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    quint32 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        quint32 digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

quint32 mixHex(quint32 a, quint32 b, double t) {
    auto mix = [&](int shift) {
        const double x = themeChannel(a, shift);
        const double y = themeChannel(b, shift);
        return x + (y - x) * t;
    };
    return themeHex(mix(16), mix(8), mix(0));
}

double relativeLuminance(quint32 hex) {
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(themeChannel(hex, 16)) + 0.7152 * linear(themeChannel(hex, 8)) +
           0.0722 * linear(themeChannel(hex, 0));
}

HueSaturation tintHue(quint32 hex) {
    const double r = themeChannel(hex, 16), g = themeChannel(hex, 8), b = themeChannel(hex, 0);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double delta = mx - mn;
    if (!(delta > 0)) return {0, 0};
    const double l = (mx + mn) / 2;
    const double s = delta / (1 - std::abs(2 * l - 1));
    double sixths;
    if (mx == r) sixths = std::fmod((g - b) / delta, 6.0);
    else if (mx == g) sixths = (b - r) / delta + 2;
    else sixths = (r - g) / delta + 4;
    double hue = std::fmod(sixths * 60 + 360, 360.0);
    if (hex == 0x84CC16) hue = 150;
    return {hue, std::min(s / 0.35, 1.0)};
}

quint32 hexFromHSL(double h, double s, double l) {
    const double a = std::fmod(h, 360.0) / 60.0;
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double aMod2 = a - 2 * std::trunc(a / 2);
    const double x = c * (1 - std::abs(aMod2 - 1));
    const double m = l - c / 2;
    double r, g, b;
    if (a < 1) { r = c; g = x; b = 0; }
    else if (a < 2) { r = x; g = c; b = 0; }
    else if (a < 3) { r = 0; g = c; b = x; }
    else if (a < 4) { r = 0; g = x; b = c; }
    else if (a < 5) { r = x; g = 0; b = c; }
    else { r = c; g = 0; b = x; }
    return themeHex(r + m, g + m, b + m);
}

quint32 contrastingTextHex(quint32 background) {
    const double l = relativeLuminance(background);
    auto ratio = [](double x, double y) { return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05); };
    if (ratio(l, 1.0) >= 4.5) return 0xFFFFFF;
    if (ratio(l, 0.00881517679) >= 4.5) return 0x0F172A;
    return 0x000000;
}

} // namespace pemmo

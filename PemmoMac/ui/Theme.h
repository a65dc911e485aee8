#pragma once
// The workspace accent palette and the colour arithmetic on 0xRRGGBB values that the tokens and
// views use. Channels are sRGB bytes; arithmetic runs on byte / 255.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pemmo {

class JSONValue;

struct ThemePalette {
    quint32 primaryHex = 0x84CC16;
    quint32 secondaryHex = 0xBEF264;
    QString preset = QStringLiteral("lime-green");

    bool operator==(const ThemePalette&) const = default;

    static ThemePalette defaultPalette() { return ThemePalette{}; }

    // The palette views draw with now (main thread). Only ThemeStore writes it.
    static const ThemePalette& current();
    static void setCurrent(const ThemePalette& palette);

    // The user's own accent when the user answer allows it and carries both colours; else absent.
    static std::optional<ThemePalette> userAccent(const JSONValue& user);
    // The palette of a workspace answer and a user answer (null for an answer not given): the
    // user's accent when allowed and complete, else the workspace colours, else the default.
    static ThemePalette resolve(const JSONValue& workspace, const JSONValue& user);
};

// "#A1F", " 84cc16 " → 0xRRGGBB; absent for anything else.
std::optional<quint32> parseHexColor(const std::optional<QString>& text);
// Per channel a + (b − a) × t, rounded half away from zero, clamped to 0…255.
quint32 mixHex(quint32 a, quint32 b, double t);
// WCAG 2.0 relative luminance.
double relativeLuminance(quint32 hex);

struct HueSaturation {
    double hue = 0;        // degrees
    double saturation = 0; // 0…1, a tinting factor
};
// Hue and a tinting saturation (HSL saturation / 0.35, at most 1). Greys give (0, 0); the default
// lime keeps the hue 150 its tint was designed around.
HueSaturation tintHue(quint32 hex);
quint32 hexFromHSL(double hue, double saturation, double lightness);
// White, slate (0x0F172A) or black: the first that reaches a contrast ratio of 4.5 on `background`.
quint32 contrastingTextHex(quint32 background);

} // namespace pemmo

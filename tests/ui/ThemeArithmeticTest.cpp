// Colour arithmetic and palette resolution on 0xRRGGBB values.
#include <gtest/gtest.h>

#include <optional>

#include "foundation/JSONValue.h"
#include "ui/Theme.h"

namespace pemmo {
namespace {

JSONValue themeJson(const char* text) {
    return parseJSON(QByteArray(text)).value_or(JSONValue());
}

TEST(ParseHexColor, ReadsTheDesignsSpellingsAndRejectsTheRest) {
    const std::pair<std::optional<QString>, std::optional<quint32>> cases[] = {
        {QStringLiteral(" #A1F \n"), 0xAA11FF},
        {QStringLiteral("84cc16"), 0x84CC16},
        {QStringLiteral("#84CC16"), 0x84CC16},
        {QStringLiteral("#84CC1"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        {QStringLiteral("+84cc1"), 0x084CC1},
        {QStringLiteral("84cg16"), std::nullopt},
        {QStringLiteral("-84cc1"), std::nullopt},
        {QStringLiteral("##84cc16"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseHexColor(text), expected) << text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ColourArithmetic, MixLuminanceContrastHueAndHSL) {
    EXPECT_EQ(mixHex(0x84CC16, 0x000000, 0.42), 0x4D760Du);
    EXPECT_EQ(mixHex(0x84CC16, 0xFFFFFF, 0.35), 0xAFDE68u);
    EXPECT_EQ(mixHex(0xE7E7E2, 0x84CC16, 0.04), 0xE3E6DAu);
    EXPECT_EQ(mixHex(0x123456, 0xABCDEF, 0), 0x123456u);
    EXPECT_EQ(mixHex(0x123456, 0xABCDEF, 1), 0xABCDEFu);
    EXPECT_EQ(mixHex(0x808080, 0x000000, -1), 0xFFFFFFu); // extrapolation clamps per channel
    EXPECT_NEAR(relativeLuminance(0x0F172A), 0.00881517679, 1e-9);
    EXPECT_DOUBLE_EQ(relativeLuminance(0xFFFFFF), 1.0);

    const std::pair<quint32, quint32> contrast[] = {
        {0x84CC16, 0x0F172A}, {0x4D760D, 0xFFFFFF}, {0x777777, 0x000000}, {0x767676, 0xFFFFFF}, {0xFFFFFF, 0x0F172A}};
    for (const auto& [bg, text] : contrast) EXPECT_EQ(contrastingTextHex(bg), text) << std::hex << bg;

    EXPECT_DOUBLE_EQ(tintHue(0x84CC16).hue, 150); // the designed lime tint, not its 83.7
    EXPECT_DOUBLE_EQ(tintHue(0x84CC16).saturation, 1);
    EXPECT_EQ(tintHue(0x808080).hue, 0);
    EXPECT_EQ(tintHue(0x808080).saturation, 0);
    EXPECT_NEAR(tintHue(0x3B82F6).hue, 217.2, 0.05);
    EXPECT_NEAR(tintHue(0xFF00FF).hue, 300, 1e-9); // red is the maximum and g − b is negative

    const std::tuple<double, double, double, quint32> hsl[] = {
        {0, 1, 0.5, 0xFF0000}, {120, 1, 0.5, 0x00FF00}, {240, 1, 0.5, 0x0000FF}, {360, 1, 0.5, 0xFF0000},
        {150, 0.13, 0.225, 0x324139}};
    for (const auto& [h, s, l, hex] : hsl) EXPECT_EQ(hexFromHSL(h, s, l), hex) << h;
}

TEST(ThemePaletteResolve, UserAccentWorkspaceColoursAndDefault) {
    const JSONValue workspace = themeJson(R"({"primary_color": "#3B82F6", "secondary_color": "#93C5FD", "theme_preset": "ocean"})");
    const ThemePalette ocean{0x3B82F6, 0x93C5FD, QStringLiteral("ocean")};
    const struct {
        const char* user;
        std::optional<ThemePalette> expected; // absent: the workspace's palette
    } cases[] = {
        {R"({"allow_user_accent": true, "accent": {"primary_color": "#F00", "secondary_color": "00ff00", "preset": "mine"}})",
         ThemePalette{0xFF0000, 0x00FF00, QStringLiteral("mine")}},
        {R"({"allow_user_accent": "Yes", "accent": {"primary_color": "#F00", "secondary_color": "#0F0"}})",
         ThemePalette{0xFF0000, 0x00FF00, QStringLiteral("custom")}},
        {R"({"allow_user_accent": 2, "accent": {"primary_color": "#F00", "secondary_color": "#0F0", "preset": 7}})",
         ThemePalette{0xFF0000, 0x00FF00, QStringLiteral("custom")}},
        {R"({"allow_user_accent": true, "accent": {"primary_color": "#F00", "secondary_color": "#0F"}})", std::nullopt},
        {R"({"allow_user_accent": false, "accent": {"primary_color": "#F00", "secondary_color": "#0F0"}})", std::nullopt},
        {R"({"allow_user_accent": "no", "accent": {"primary_color": "#F00", "secondary_color": "#0F0"}})", std::nullopt},
        {R"({"allow_user_accent": true, "accent": {}})", std::nullopt},
        {R"({"allow_user_accent": true, "accent": {"primary_color": 16711680, "secondary_color": "#0F0"}})", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ThemePalette::resolve(workspace, themeJson(c.user)), c.expected.value_or(ocean)) << c.user;

    // The workspace alone: a missing secondary is derived, a missing preset is "custom".
    EXPECT_EQ(ThemePalette::resolve(themeJson(R"({"primary_color": "84cc16"})"), JSONValue()),
              (ThemePalette{0x84CC16, 0xAFDE68, QStringLiteral("custom")}));
    for (const char* bad : {"null", "{}", R"({"primary_color": "nope"})", R"({"primary_color": 8703254})", "[1]"})
        EXPECT_EQ(ThemePalette::resolve(themeJson(bad), JSONValue()), ThemePalette::defaultPalette()) << bad;
}

} // namespace
} // namespace pemmo

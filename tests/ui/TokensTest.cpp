// Adaptive colours, tokens, the brand faces and steady digits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>

#include "support/TestSupport.h"
#include "ui/Fonts.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

quint32 rgbOf(const QColor& c) {
    return quint32(c.rgb() & 0xFFFFFF);
}

// Restores the shared palette and the application environment.
class TokensTest : public ::testing::Test {
protected:
    void SetUp() override { registerBundledFonts(); }
    void TearDown() override {
        ThemePalette::setCurrent(ThemePalette::defaultPalette());
        ViewEnvironment::application().setPreferredAppearance(std::nullopt);
        ViewEnvironment::application().setIncreaseContrast(false);
    }
};

TEST_F(TokensTest, OnlyDarkAppearanceSelectsTheDarkSide) {
    const AdaptiveColor c(QColor(0x11, 0x11, 0x11), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(c.resolve(Appearance::Dark), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(c.resolve(Appearance::Light), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(c.resolve(Appearance::Unspecified), QColor(0x11, 0x11, 0x11));
}

TEST_F(TokensTest, WidgetsResolveAgainstTheNearestEnvironment) {
    ViewEnvironment dark;
    dark.setDesktopAppearance(Appearance::Dark);
    QWidget root, child(&root), other;
    ViewEnvironment::setFor(&root, &dark);
    EXPECT_EQ(rgbOf(Color::ink().resolve(&child)), 0xFFFFFFu);
    EXPECT_EQ(rgbOf(Color::ink().resolve(&other)), 0x17212Bu);
    // The user's choice wins over the desktop, and clearing it follows the desktop again.
    QSignalSpy spy(&dark, &ViewEnvironment::changed);
    dark.setPreferredAppearance(Appearance::Light);
    EXPECT_EQ(rgbOf(Color::canvas().resolve(&child)), 0xF5F5F2u);
    dark.setPreferredAppearance(std::nullopt);
    EXPECT_EQ(rgbOf(Color::canvas().resolve(&child)), 0x0B0F14u);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TokensTest, AccentDerivedTokensOfTheDefaultPalette) {
    ViewEnvironment env;
    EXPECT_EQ(rgbOf(Color::themeAccent().resolve(Appearance::Light)), 0x4D760Du);
    EXPECT_EQ(rgbOf(Color::themeAccent().resolve(Appearance::Dark)), 0xBEF264u);
    EXPECT_EQ(rgbOf(Color::tintedPanel(env).resolve(Appearance::Light)), 0xE3E6DAu);
    EXPECT_EQ(rgbOf(Color::tintedPanel(env).resolve(Appearance::Dark)), 0x324139u);
    EXPECT_EQ(rgbOf(Color::accentFill().resolve(Appearance::Dark)), 0x72AF13u);
    EXPECT_EQ(rgbOf(Color::accentInk().resolve(Appearance::Dark)), 0x84CC16u);
    const QColor ink = Color::accentInk().resolve(Appearance::Light);
    EXPECT_NEAR(ink.redF() * 255, 33.9, 0.05);
    EXPECT_NEAR(ink.greenF() * 255, 44.7, 0.05);
    EXPECT_NEAR(ink.blueF() * 255, 24.7, 0.05);

    // A darker secondary: the dark side lightens the primary instead.
    EXPECT_EQ(rgbOf(Color::themeAccent(0xBEF264, 0x84CC16).resolve(Appearance::Dark)), mixHex(0xBEF264, 0xFFFFFF, 0.35));

    // Accent tokens follow a palette change at their next use.
    ThemePalette::setCurrent(ThemePalette{0x3B82F6, 0x93C5FD, QStringLiteral("ocean")});
    EXPECT_EQ(rgbOf(Color::accentInk().resolve(Appearance::Dark)), 0x3B82F6u);

    env.setIncreaseContrast(true);
    EXPECT_EQ(Color::tintedPanel(env), Color::ink().opacity(0.42));
}

TEST_F(TokensTest, BlendClampsItsFractionAndIgnoresAlpha) {
    EXPECT_EQ(rgbOf(Color::blend(0x102030, QColor(0xFF, 0xFF, 0xFF, 10), -0.5)), 0x102030u);
    EXPECT_EQ(rgbOf(Color::blend(0x102030, QColor(0xFF, 0xFF, 0xFF, 10), 1.5)), 0xFFFFFFu);
    EXPECT_EQ(Color::blend(0x102030, QColor(0xFF, 0xFF, 0xFF, 10), 0.5).alpha(), 255);
    EXPECT_EQ(rgbOf(Color::blend(0x102030, QColor(), 1)), 0x000000u); // no colour counts as black
}

TEST_F(TokensTest, BrandWeightsPickTheirFaces) {
    const std::pair<FontWeight, QString> cases[] = {
        {FontWeight::Bold, QStringLiteral("SemiBold")},   {FontWeight::Semibold, QStringLiteral("SemiBold")},
        {FontWeight::Black, QStringLiteral("SemiBold")},  {FontWeight::Medium, QStringLiteral("Medium")},
        {FontWeight::Light, QStringLiteral("Regular")},   {FontWeight::Regular, QStringLiteral("Regular")},
        {FontWeight::UltraLight, QStringLiteral("Regular")}};
    for (const auto& [weight, style] : cases) {
        const QFontInfo info(Font::brand(14, weight));
        EXPECT_EQ(info.family(), Font::brandFamily());
        EXPECT_EQ(info.styleName(), style) << int(weight);
        EXPECT_NEAR(info.pixelSize(), 14, 1);
    }
}

TEST_F(TokensTest, FontFilesAreFoundInTheFontsFolderOfALaterRoot) {
    QTemporaryDir first, second;
    QDir(second.path()).mkpath(QStringLiteral("Fonts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/fonts/SchibstedGrotesk-Medium.ttf"),
                            second.path() + QStringLiteral("/Fonts/SchibstedGrotesk-Medium.ttf")));
    EXPECT_EQ(registerFontFiles({first.path(), second.path()},
                                {QStringLiteral("SchibstedGrotesk-Medium"), QStringLiteral("NoSuchFace")}),
              1);
}

TEST_F(TokensTest, NumericRunsSplitDigitsFromText) {
    using Runs = std::vector<TextRun>;
    EXPECT_EQ(numericRuns(QString()), Runs{});
    EXPECT_EQ(numericRuns(QStringLiteral("2024")), (Runs{{QStringLiteral("2024"), true}}));
    EXPECT_EQ(numericRuns(QStringLiteral("½ left")), (Runs{{QStringLiteral("½"), true}, {QStringLiteral(" left"), false}}));
    EXPECT_EQ(numericRuns(QStringLiteral("Q3: 12 of 40")),
              (Runs{{QStringLiteral("Q"), false}, {QStringLiteral("3"), true}, {QStringLiteral(": "), false},
                    {QStringLiteral("12"), true}, {QStringLiteral(" of "), false}, {QStringLiteral("40"), true}}));
    // A numeral outside the BMP stays one character.
    EXPECT_EQ(numericRuns(QString::fromUtf8("a\xF0\x9D\x9F\x8F")).back(), (TextRun{QString::fromUtf8("\xF0\x9D\x9F\x8F"), true}));
}

TEST_F(TokensTest, DigitsKeepTheirWidthAsTheyChange) {
    const QFont font = Font::brand(17, FontWeight::Medium);
    EXPECT_DOUBLE_EQ(numericTextWidth(QStringLiteral("1111"), font), numericTextWidth(QStringLiteral("8888"), font));
    EXPECT_DOUBLE_EQ(numericTextWidth(QStringLiteral("00:11"), font), numericTextWidth(QStringLiteral("00:48"), font));
}

TEST_F(TokensTest, AnimationCurves) {
    EXPECT_EQ(Animation::quick().durationMs, 180);
    EXPECT_DOUBLE_EQ(Animation::quick().easing.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(Animation::quick().easing.valueForProgress(1), 1);
    EXPECT_GT(Animation::quick().easing.valueForProgress(0.5), 0.5); // ease-out
    const AnimationCurve& spring = Animation::panelSpring();
    EXPECT_DOUBLE_EQ(spring.easing.valueForProgress(1), 1);
    EXPECT_GT(spring.durationMs, 420);
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, spring.easing.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);  // a damping fraction below 1 overshoots a little
    EXPECT_LT(peak, 1.02);
}

} // namespace
} // namespace pemmo

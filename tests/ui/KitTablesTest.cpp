// The kit's decisions that need no pixels: avatar colours and initials, level-meter thresholds,
// meeting-service badges, accent-button colours, the soft button's minimum, the ring's arc.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/DurationRing.h"
#include "ui/KitDrawing.h"
#include "ui/LevelMeter.h"
#include "ui/PemmoButton.h"
#include "ui/PlatformGlyph.h"
#include "ui/PulseDot.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

TEST(KitAvatarTables, HashesAndSlotsOfNames) {
    struct Case {
        const char* name;
        quint64 hash;
        int slot;
        quint32 colour;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ULL, 7, 0x15803D},
        {"a", 0xaf63dc4c8601ec8cULL, 6, 0xA16207},
        {"Ann Lee", 0x1b38d3290fca45eaULL, 0, 0x2563EB},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(avatarNameHash(name), c.hash) << c.name;
        EXPECT_EQ(avatarPaletteIndex(name, 10), c.slot) << c.name;
        EXPECT_EQ(avatarPalette()[size_t(c.slot)], c.colour) << c.name;
    }
    // Capitalisation never changes the colour; a count below 2 always gives slot 0.
    for (const char* variant : {"ann lee", "ANN LEE", "aNn LeE"})
        EXPECT_EQ(avatarPaletteIndex(QString::fromLatin1(variant), 10), 0) << variant;
    for (int count : {1, 0, -3}) EXPECT_EQ(avatarPaletteIndex(QStringLiteral("Ann Lee"), count), 0);
}

TEST(KitAvatarTables, InitialsOfTheFirstTwoWords) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("   ann   lee    smith  "), QStringLiteral("AL")},
        {QStringLiteral("ann"), QStringLiteral("A")},
        {QString(), QString()},
        {QStringLiteral("    "), QString()},
        {QStringLiteral("émile zola"), QStringLiteral("ÉZ")},
        // A letter with a combining accent is one character of the initials, not half of one.
        {QStringLiteral("e\u0301mile zola"), QStringLiteral("E\u0301Z")},
        // Only the space separates words.
        {QStringLiteral("anne-marie\tdupont"), QStringLiteral("A")},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(avatarInitials(name), initials) << name.toStdString();
}

TEST(KitLevelMeterTables, LitBarsByLevel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, int> cases[] = {
        {0.0f, 0}, {0.05f, 0}, {0.1f, 1}, {0.29f, 1}, {0.3f, 2}, {0.5f, 3}, {0.7f, 4},
        {0.9f, 5}, {1.0f, 5}, {1.5f, 5}, {-0.5f, 0}, {nan, 0},
    };
    for (const auto& [level, lit] : cases) EXPECT_EQ(LevelMeter::litBars(level), lit) << level;
    for (int i = 0; i < LevelMeter::kBars; ++i) EXPECT_EQ(LevelMeter::barHeight(i), 4 + 2 * i);
}

TEST(KitPlatformGlyphTables, SymbolAndColourPerService) {
    using P = MeetingLink::Platform;
    const struct {
        std::optional<P> platform;
        const char* symbol;
        QColor colour;
    } cases[] = {
        {P::zoom, "video.fill", QColor(0x2D, 0x8C, 0xFF)},
        {P::meet, "video.badge.waveform", QColor(0x00, 0x89, 0x7B)},
        {P::teams, "person.2.fill", QColor(0x62, 0x64, 0xA7)},
        {P::webex, "dot.radiowaves.left.and.right", QColor(0x04, 0x9F, 0xD9)},
    };
    for (const auto& c : cases) {
        const PlatformGlyph::Style s = PlatformGlyph::style(c.platform);
        EXPECT_EQ(s.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(s.color, AdaptiveColor::fixed(c.colour)) << c.symbol;
    }
    for (std::optional<P> none : {std::optional<P>(P::other), std::optional<P>()}) {
        const PlatformGlyph::Style s = PlatformGlyph::style(none);
        EXPECT_EQ(s.symbol, QStringLiteral("calendar"));
        EXPECT_EQ(s.color, Color::labelSecondary());
    }
}

TEST(KitAccentColours, LightTextIsWhiteWhateverThePaletteDarkTextReadsOnTheFill) {
    const ThemePalette saved = ThemePalette::current();
    for (quint32 primary : {0x84CC16u, 0xFDE68Au, 0x1E3A8Au, 0xFFFFFFu, 0x000000u}) {
        ThemePalette::setCurrent(ThemePalette{primary, primary, QStringLiteral("custom")});
        const AccentButtonColors light = accentButtonColors(false, Appearance::Light);
        EXPECT_EQ(light.text, QColor(Qt::white)) << std::hex << primary;
        EXPECT_EQ(light.hoverText, QColor(Qt::white)) << std::hex << primary;
        const AccentButtonColors dark = accentButtonColors(false, Appearance::Dark);
        EXPECT_EQ(dark.text, Color::fromHex(contrastingTextHex(primary)));
        EXPECT_EQ(dark.hoverText, Color::fromHex(contrastingTextHex(mixHex(primary, 0x000000, 0.14))));
    }
    // A pale accent in the dark: dark text, not white.
    ThemePalette::setCurrent(ThemePalette{0xFDE68A, 0xFEF3C7, QStringLiteral("custom")});
    EXPECT_NE(accentButtonColors(false, Appearance::Dark).text, QColor(Qt::white));
    const AccentButtonColors red = accentButtonColors(true, Appearance::Dark);
    EXPECT_EQ(red.restingFill, QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(red.hoverFill, QColor(0xB9, 0x1C, 0x1C));
    EXPECT_EQ(red.text, QColor(Qt::white));
    ThemePalette::setCurrent(saved);
}

TEST(KitSmallRules, SoftMinimumRingArcAndHalo) {
    PemmoSoftButtonStyle style;
    EXPECT_EQ(style.resolvedMinHeight(), 36);
    style.compact = true;
    EXPECT_EQ(style.resolvedMinHeight(), 28);
    style.compact = false;
    style.minHeight = 20;
    EXPECT_EQ(style.resolvedMinHeight(), 20);

    const std::pair<double, qreal> arcs[] = {{0, 0.01}, {-1, 0.01}, {0.005, 0.01}, {0.5, 0.5}, {1.7, 1.0},
                                             {std::nan(""), 0.01}};
    for (const auto& [progress, arc] : arcs) EXPECT_DOUBLE_EQ(DurationRing::arcFraction(progress), arc) << progress;

    // The halo starts small and strong, ends full size and clear, and starts over each period.
    EXPECT_DOUBLE_EQ(PulseDot::haloAt(0).scale, 0.55);
    EXPECT_DOUBLE_EQ(PulseDot::haloAt(0).opacity, 0.9);
    EXPECT_NEAR(PulseDot::haloAt(1.5999).scale, 1.0, 0.01);
    EXPECT_NEAR(PulseDot::haloAt(1.5999).opacity, 0.0, 0.02);
    EXPECT_DOUBLE_EQ(PulseDot::haloAt(3.2).scale, PulseDot::haloAt(0).scale);

    // A pulse shows a few steps (more for a large dot), from the starting halo to a clear one;
    // the wait to the next step always lands on a new step, so no frame repeats the last.
    EXPECT_EQ(PulseDot::stepsPerPulse(6), 8);
    EXPECT_EQ(PulseDot::stepsPerPulse(12), 12);
    EXPECT_EQ(PulseDot::stepsPerPulse(60), 24);
    EXPECT_DOUBLE_EQ(PulseDot::haloOfStep(0, 6).scale, 0.55);
    EXPECT_DOUBLE_EQ(PulseDot::haloOfStep(7, 6).opacity, 0.0);
    for (const qreal size : {5.0, 6.0, 12.0, 24.0}) {
        std::vector<int> shown;
        double t = 0;
        while (t < 2 * PulseDot::kPeriodSeconds) {
            shown.push_back(PulseDot::stepAt(t, size));
            const double wait = PulseDot::secondsToNextStep(t, size);
            ASSERT_GE(wait, 1.0 / 60) << size << " at " << t;
            t += wait + 0.001;
        }
        // Two pulses: every step twice, in order, each once per pulse.
        const int steps = PulseDot::stepsPerPulse(size);
        ASSERT_EQ(int(shown.size()), 2 * steps) << size;
        for (int i = 0; i < int(shown.size()); ++i) EXPECT_EQ(shown[size_t(i)], i % steps) << size << " frame " << i;
    }
}

} // namespace
} // namespace pemmo

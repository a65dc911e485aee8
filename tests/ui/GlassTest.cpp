// Glass background and glass plate: fill and border rules, the plate's backing strength, and the
// plate following the panel opacity.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <limits>

#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"
#include "ui/Glass.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

constexpr double kGlassNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kGlassInf = std::numeric_limits<double>::infinity();

TEST(GlassBackground, FillOpacityIsLimitedAndOpaqueUnderReduceTransparency) {
    const struct {
        double translucency;
        bool reduce;
        double expected;
    } cases[] = {
        {0.05, false, 0.2}, {1.7, false, 1.0},  {0.6, false, 0.6}, {0.2, false, 0.2},
        {0.05, true, 1.0},  {0.6, true, 1.0},   {kGlassNaN, false, 1.0}, {kGlassInf, false, 1.0},
        {-1, false, 0.2},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GlassBackground::fillOpacity(c.translucency, c.reduce), c.expected)
            << c.translucency << " reduce " << c.reduce;
}

TEST(GlassBackground, BorderIsAmberWhenHighlightedWhateverTheContrast) {
    for (Appearance a : {Appearance::Light, Appearance::Dark}) {
        const QColor amber = Color::warning().opacity(0.75).resolve(a);
        EXPECT_EQ(GlassBackground::borderColor(true, false, a), amber);
        EXPECT_EQ(GlassBackground::borderColor(true, true, a), amber);
        EXPECT_NEAR(GlassBackground::borderColor(false, false, a).alphaF(), 0.18, 0.01);
        EXPECT_NEAR(GlassBackground::borderColor(false, true, a).alphaF(), 0.52, 0.01);
        EXPECT_EQ(GlassBackground::borderColor(false, true, a).rgb(), Color::ink().resolve(a).rgb());
    }
}

TEST(GlassBackground, ShadowTakesAMarginAroundTheSurface) {
    GlassBackground plain(16, false, false, 0.8, Color::surface());
    plain.resize(200, 100);
    EXPECT_EQ(plain.surfaceRect(), QRectF(0, 0, 200, 100));

    GlassBackground shadowed(16, false, true, 0.8, Color::surface());
    shadowed.resize(248, 148);
    // Radius 24, offset 12 down: more room below than above.
    EXPECT_EQ(shadowed.surfaceRect(), QRectF(24, 12, 200, 100));
}

TEST(GlassPlate, StrengthFollowsThePanelOpacity) {
    const struct {
        double opacity;
        bool reduce;
        double strength, border;
    } cases[] = {
        {1.0, false, 0, 0},         {0.6, false, 0.15, 0.04},   {0.2, false, 0.3, 0.08},
        {0.05, false, 0.3, 0.08},   {0.2, true, 0, 0},          {0.6, true, 0, 0},
        {kGlassNaN, false, 0, 0},   {1.5, false, 0, 0},
    };
    for (const auto& c : cases) {
        const double k = GlassPlate::strength(c.opacity, c.reduce);
        EXPECT_NEAR(k, c.strength, 1e-12) << c.opacity << " reduce " << c.reduce;
        EXPECT_NEAR(GlassPlate::borderOpacity(k), c.border, 1e-12) << c.opacity;
    }
}

TEST(GlassPlate, AnExplicitOpacityWinsAndAPreferenceChangeRedraws) {
    test::TempDefaults defaults;
    HUDPrefs prefs(*defaults);
    prefs.setOpacity(0.2);

    GlassPlate followed(new QLabel(QStringLiteral("Notes")), 12, 8, std::nullopt, prefs);
    GlassPlate overridden(new QLabel(QStringLiteral("Notes")), 12, 8, 0.5, prefs);
    EXPECT_NEAR(followed.strength(), 0.3, 1e-12);
    EXPECT_NEAR(overridden.strength(), 0.1875, 1e-12);

    prefs.setOpacity(1.0);
    EXPECT_NEAR(followed.strength(), 0, 1e-12);
    EXPECT_NEAR(overridden.strength(), 0.1875, 1e-12);

    // The content sits inside the padding.
    followed.resize(200, 60);
    followed.show();
    EXPECT_EQ(followed.content()->geometry().topLeft(), QPoint(8, 8));
}

TEST(GlassPlate, ReduceTransparencyRemovesTheBacking) {
    test::TempDefaults defaults;
    HUDPrefs prefs(*defaults);
    prefs.setOpacity(0.4);
    ViewEnvironment env;
    QWidget host;
    ViewEnvironment::setFor(&host, &env);
    auto* plate = new GlassPlate(new QLabel(QStringLiteral("x")), 12, 0, std::nullopt, prefs, &host);
    EXPECT_GT(plate->strength(), 0.2);
    env.setReduceTransparency(true);
    EXPECT_EQ(plate->strength(), 0);
    ViewEnvironment::setFor(&host, nullptr);
}

TEST(Glass, ATranslucentWindowWithoutACompositorDrawsOpaque) {
    // The offscreen platform has no compositor.
    QWidget translucent;
    translucent.setAttribute(Qt::WA_TranslucentBackground);
    auto* inTranslucent = new GlassBackground(12, false, false, 0.4, Color::surface(), &translucent);
    EXPECT_TRUE(glassDrawsOpaque(inTranslucent));

    // Glass over an opaque window's own content stays see-through.
    QWidget opaque;
    auto* inOpaque = new GlassBackground(12, false, false, 0.4, Color::surface(), &opaque);
    EXPECT_FALSE(glassDrawsOpaque(inOpaque));

    test::TempDefaults defaults;
    HUDPrefs prefs(*defaults);
    prefs.setOpacity(0.2);
    auto* plate = new GlassPlate(new QLabel(QStringLiteral("x")), 12, 0, std::nullopt, prefs, &translucent);
    EXPECT_EQ(plate->strength(), 0);
}

} // namespace
} // namespace pemmo

// Glass background and glass plate: fill and border rules, the plate's backing strength, and the
// plate following the panel opacity.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <limits>

#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"
#include "ui/FrameBeat.h"
#include "ui/Glass.h"
#include "ui/KeptBackdrop.h"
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

// A see-through layer that fills itself with a gradient, so that a picture taken at the wrong
// place or in the wrong order shows.
class GradientLayer final : public QWidget {
public:
    GradientLayer(QColor from, QColor to, QWidget* parent) : QWidget(parent), from_(from), to_(to) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, from_);
        g.setColorAt(1, to_);
        p.fillRect(rect(), g);
    }

private:
    QColor from_, to_;
};

// What the kept backdrop renders under a widget is what its see-through window shows there
// without it: each ancestor's own drawing and the siblings below it, not those above, not the
// widget's children.
TEST(KeptBackdrop, IsWhatTheWindowShowsUnderTheWidget) {
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(140, 90);
    auto* plate = new GradientLayer(QColor(0, 0, 255, 90), QColor(0, 255, 0, 160), &window);
    plate->setGeometry(10, 8, 120, 74);
    auto* below = new GradientLayer(QColor(255, 0, 0, 120), QColor(255, 255, 0, 40), plate);
    below->setGeometry(0, 0, 60, 74);
    auto* target = new GradientLayer(QColor(0, 0, 0, 255), QColor(255, 255, 255, 255), plate);
    target->setGeometry(30, 20, 50, 24);
    new GradientLayer(QColor(9, 9, 9, 255), QColor(9, 9, 9, 255), target); // its child: not under it
    auto* above = new GradientLayer(QColor(0, 255, 255, 200), QColor(0, 255, 255, 200), plate);
    above->setGeometry(70, 0, 50, 74);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));

    const QImage under = KeptBackdrop::render(target, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    target->hide();
    above->hide();
    const QImage shown = window.grab(QRect(target->mapTo(&window, QPoint()), target->size()))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(under.size(), shown.size());
    EXPECT_EQ(under, shown);
}

// Decorations armed for about the same time fire on the same beat, in one event; one armed while a
// beat is served waits for the next.
TEST(FrameBeat, TimersDueTogetherShareABeat) {
    BeatTimer repeating;
    BeatTimer once;
    BeatTimer armedInside;
    repeating.startRepeating();
    once.start(0);
    EXPECT_EQ(once.beat(), repeating.beat());
    int repeats = 0;
    qint64 served = -1;
    QObject::connect(&repeating, &BeatTimer::timeout, [&] {
        ++repeats;
        if (served < 0) {
            served = BeatTimer::currentBeat();
            armedInside.start(0);
        }
    });
    QSignalSpy fired(&once, &BeatTimer::timeout);
    ASSERT_TRUE(fired.wait(60000));
    EXPECT_EQ(repeats, 1);
    EXPECT_FALSE(once.isActive());
    EXPECT_TRUE(repeating.isActive());
    EXPECT_GT(armedInside.beat(), served);
    repeating.stop();
    EXPECT_FALSE(repeating.isActive());
}

} // namespace
} // namespace pemmo

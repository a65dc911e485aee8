// Reading preferences, panel layout preferences and the resize grip.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <limits>

#include "support/TestSupport.h"
#include "ui/Fonts.h"
#include "ui/PanelLayout.h"
#include "ui/PanelResizeHandle.h"
#include "ui/ReadingPreferences.h"

namespace pemmo {
namespace {

using PanelLayout::Surface;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ReadingPreferences, StoredValuesReadExactlyOrFallBack) {
    using TS = ReadingPreferences::TextSize;
    using D = ReadingPreferences::Density;
    const struct {
        std::optional<QString> size, density;
        TS textSize;
        D expectedDensity;
    } cases[] = {
        {std::nullopt, std::nullopt, TS::Standard, D::Comfortable},
        {QStringLiteral("larger"), QStringLiteral("compact"), TS::Larger, D::Compact},
        {QStringLiteral("largest"), QStringLiteral("comfortable"), TS::Largest, D::Comfortable},
        {QStringLiteral("Larger"), QStringLiteral("COMPACT"), TS::Standard, D::Comfortable},
        {QStringLiteral("huge"), QStringLiteral(""), TS::Standard, D::Comfortable},
    };
    for (const auto& c : cases) {
        test::TempDefaults defaults;
        if (c.size) defaults->set(QString::fromLatin1(ReadingPreferences::kTextSizeKey), *c.size);
        if (c.density) defaults->set(QString::fromLatin1(ReadingPreferences::kDensityKey), *c.density);
        ReadingPreferences prefs(*defaults);
        EXPECT_EQ(prefs.textSize(), c.textSize) << c.size.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(prefs.density(), c.expectedDensity);
        // Loading writes nothing: a bad value stays until the next assignment.
        EXPECT_EQ(defaults->string(QString::fromLatin1(ReadingPreferences::kTextSizeKey)), c.size);
    }
}

TEST(ReadingPreferences, AssignmentsAreStoredAndScaleTheReadingFontUnderTheRoot) {
    registerBundledFonts();
    test::TempDefaults defaults;
    ReadingPreferences prefs(*defaults);
    ViewEnvironment env;
    prefs.applyTo(env);
    QWidget root, label(&root), outside;
    ViewEnvironment::setFor(&root, &env);
    EXPECT_DOUBLE_EQ(readingFont(&label, 13, FontWeight::Regular).pointSizeF(),
                     Font::brand(13, FontWeight::Regular).pointSizeF());

    QSignalSpy spy(&prefs, &ReadingPreferences::changed);
    prefs.setTextSize(ReadingPreferences::TextSize::Largest);
    prefs.setDensity(ReadingPreferences::Density::Compact);
    prefs.setDensity(ReadingPreferences::Density::Compact); // the same value is stored and published too
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(defaults->string(QString::fromLatin1(ReadingPreferences::kTextSizeKey)), QStringLiteral("largest"));
    EXPECT_EQ(defaults->string(QString::fromLatin1(ReadingPreferences::kDensityKey)), QStringLiteral("compact"));

    // The same widget now reads 13 × 1.25, in the face of its weight; a view outside the root
    // keeps the design size and density.
    const QFont scaled = readingFont(&label, 13, FontWeight::Semibold);
    EXPECT_DOUBLE_EQ(scaled.pointSizeF(), Font::brand(16.25, FontWeight::Semibold).pointSizeF());
    EXPECT_EQ(QFontInfo(scaled).styleName(), QStringLiteral("SemiBold"));
    EXPECT_EQ(env.readingDensity(), ReadingDensity::Compact);
    EXPECT_DOUBLE_EQ(readingFont(&outside, 13, FontWeight::Regular).pointSizeF(),
                     Font::brand(13, FontWeight::Regular).pointSizeF());
    EXPECT_EQ(ViewEnvironment::of(&outside).readingDensity(), ReadingDensity::Comfortable);
}

TEST(PanelLayoutPreferences, StoredSizesLoadClampedOrAsStandard) {
    const struct {
        Surface surface;
        const char* stored;
        QSizeF expected;
    } cases[] = {
        {Surface::Hud, "{0, 0}", QSizeF(440, 340)},     {Surface::Hud, "{-5, 300}", QSizeF(440, 340)},
        {Surface::Hud, "garbage", QSizeF(440, 340)},    {Surface::Hud, "{100, 100}", QSizeF(440, 240)},
        {Surface::Hud, "{5000, 5000}", QSizeF(1400, 1200)}, {Surface::Oru, "{700.5, 450}", QSizeF(700.5, 450)},
        {Surface::Oru, "{inf, 500}", QSizeF(680, 500)}, {Surface::Oru, "{nan, 500}", QSizeF(680, 440)},
    };
    for (const auto& c : cases) {
        test::TempDefaults defaults;
        defaults->set(PanelLayout::defaultsKey(c.surface), QString::fromLatin1(c.stored));
        EXPECT_EQ(PanelLayoutPreferences::loadSize(c.surface, *defaults), c.expected) << c.stored;
    }
    test::TempDefaults empty;
    EXPECT_EQ(PanelLayoutPreferences::loadSize(Surface::Oru, *empty), QSizeF(680, 440));
}

TEST(PanelLayoutPreferences, SetToggleAndPreset) {
    test::TempDefaults defaults;
    PanelLayoutPreferences prefs(*defaults);
    QSignalSpy spy(&prefs, &PanelLayoutPreferences::changed);

    prefs.setSize(Surface::Oru, QSizeF(kNaN, 500));
    EXPECT_EQ(prefs.oru(), QSizeF(680, 500));
    EXPECT_EQ(defaults->string(QStringLiteral("pemmo.layout.oru")), QStringLiteral("{680, 500}"));
    prefs.setSize(Surface::Oru, QSizeF(680, 500));
    EXPECT_EQ(spy.count(), 2);
    prefs.setSize(Surface::Hud, QSizeF(kInf, 300));
    EXPECT_EQ(prefs.hud(), QSizeF(440, 300));

    prefs.setSize(Surface::Hud, QSizeF(441, 341));
    prefs.toggleSize(Surface::Hud);
    EXPECT_EQ(prefs.hud(), QSizeF(680, 560));
    prefs.setSize(Surface::Hud, QSizeF(442, 300));
    prefs.toggleSize(Surface::Hud);
    EXPECT_EQ(prefs.hud(), QSizeF(440, 340));
    EXPECT_EQ(defaults->string(QStringLiteral("pemmo.layout.hud")), QStringLiteral("{440, 340}"));
    // Survives a restart.
    EXPECT_EQ(PanelLayoutPreferences(*defaults).oru(), QSizeF(680, 500));

    EXPECT_EQ(PanelLayout::preset(Surface::Hud, QSizeF(440.9, 339.2)), PanelLayout::Preset::Standard);
    EXPECT_EQ(PanelLayout::preset(Surface::Hud, QSizeF(679.5, 560.5)), PanelLayout::Preset::Spacious);
    EXPECT_EQ(PanelLayout::preset(Surface::Hud, QSizeF(500, 400)), PanelLayout::Preset::Custom);
    EXPECT_EQ(PanelLayout::preset(Surface::Oru, QSizeF(920, 620)), PanelLayout::Preset::Spacious);
}

TEST(PanelLayout, ClampFrameKeepsTheFrameInsideTheVisibleArea) {
    const QRectF screen(0, 25, 1440, 875); // top bar above
    const struct {
        QRectF frame, expected;
    } cases[] = {
        {QRectF(100, 100, 400, 300), QRectF(100, 100, 400, 300)},     // already inside
        {QRectF(-50, 0, 400, 300), QRectF(8, 33, 400, 300)},          // pushed in from the top-left
        {QRectF(1300, 800, 400, 300), QRectF(1032, 592, 400, 300)},   // pulled back from the far edges
        {QRectF(300, 100, 2000, 300), QRectF(8, 100, 1424, 300)},     // wider than the area: its width, its left edge
    };
    for (const auto& c : cases) EXPECT_EQ(PanelLayout::clampFrame(c.frame, screen, 8), c.expected);
    // An area that insets to nothing still counts as one point.
    EXPECT_EQ(PanelLayout::clampFrame(QRectF(0, 0, 50, 50), QRectF(0, 0, 10, 10), 8).size(), QSizeF(1, 1));
}

TEST(PanelResizeHandle, ReportsTheOffsetFromThePressAndEndsOnce) {
    QWidget window;
    window.resize(200, 200);
    auto* handle = new PanelResizeHandle(&window);
    handle->setGeometry(150, 150, 40, 40);
    window.show();
    std::vector<QSizeF> reports;
    int ends = 0;
    handle->onResize = [&](QSizeF s) { reports.push_back(s); };
    handle->onEnd = [&] { ++ends; };

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    for (QPoint p : {QPoint(12, 9), QPoint(40, 30), QPoint(35, 25)}) {
        QMouseEvent move(QEvent::MouseMove, p, handle->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(35, 25));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), QSizeF(30, 20)); // right widens, down heightens
    EXPECT_EQ(ends, 1);
    // Moves after the release report nothing.
    QMouseEvent stray(QEvent::MouseMove, QPoint(1, 1), handle->mapToGlobal(QPoint(1, 1)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &stray);
    EXPECT_EQ(reports.size(), 3u);
}

} // namespace
} // namespace pemmo

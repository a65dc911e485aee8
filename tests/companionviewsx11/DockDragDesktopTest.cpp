// The grab strip over a docked surface on a real X display: a drag moves the window by the
// pointer's travel and reports its start and end once each; a click without movement reports
// neither.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <QWidget>

#include "companionviews/OruDockSurface.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

TEST(DockDragDesktop, ADragMovesTheWindowAndAClickCallsNeither) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the test display";
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    window.setGeometry(200, 200, 300, 80);
    auto* region = new OruDockDragRegion(&window);
    region->setGeometry(0, 0, 300, 26);
    int begins = 0;
    int ends = 0;
    region->onBegin = [&] { ++begins; };
    region->onEnd = [&] { ++ends; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Wherever a window manager placed it: after a round trip through it (when one runs), the
    // place the window reports is the one the server has.
    if (test::ewmhWindowManagerRuns()) { ASSERT_TRUE(test::windowManagerRoundTrip()); }
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> onScreen = test::windowRectOnScreen(static_cast<quint32>(window.winId()));
        return onScreen && onScreen->topLeft() == window.geometry().topLeft();
    }));
    const QPoint start = window.pos();

    QTest::mouseClick(region, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(window.pos(), start);

    // The pointer travels 80 right and 60 down in two steps; the window follows it, so the
    // pointer stays over the same spot of the strip.
    QTest::mousePress(region, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(region, QPoint(90, 40));
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle()->position() == start + QPoint(40, 30); }));
    QTest::mouseMove(region, QPoint(90, 40));
    QTest::mouseRelease(region, Qt::LeftButton, {}, QPoint(90, 40));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(test::waitUntil([&] { return window.pos() == start + QPoint(80, 60); }))
        << window.pos().x() - start.x() << "," << window.pos().y() - start.y();
    EXPECT_FALSE(region->isDragging());
}

} // namespace
} // namespace pemmo

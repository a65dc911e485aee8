// The docked surface's reveal in a translucent window on an X display without a compositor (the
// test display), over a root that is not black: there the X server shows whatever the window
// leaves clear as black, so the window's own shape follows the reveal, from nothing at the first
// frame to the whole band, and no frame shows a pixel the surface does not draw.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "companionviews/OruDockSurface.h"
#include "platform/x11/WindowBlur.h"
#include "support/TestSupport.h"
#include "ui/Glass.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

constexpr QRgb kRoot = 0x6a8caf;

// What the screen shows of `area`: how many pixels are black (drawn by no one).
int blackPixels(const QRect& area) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) black += (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    return black;
}

TEST(DockRevealShape, WithoutACompositorTheWindowShowsOnlyWhatTheRevealDraws) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the test display";
    if (isCompositing()) GTEST_SKIP() << "a compositor runs on the display";
    test::RootBackground root(kRoot);
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    cutToPaintedShapeWithoutCompositor(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    auto* surface = new OruDockSurface(content);
    surface->setCameraWidth(180);
    layout->addWidget(surface);
    window.setGeometry(300, 200, 680, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect frame = window.geometry();
    // The first frame: the surface draws nothing yet, and the window shows nothing.
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_FALSE(window.mask().intersects(window.rect()));
    ASSERT_TRUE(test::waitUntil([&] { return blackPixels(frame) == 0; })) << blackPixels(frame) << " black pixels";

    // Each step of the reveal: the window's shape is what the step draws, the band growing.
    int lastArea = 0;
    for (const qreal progress : {0.2, 0.5, 0.8, 1.0}) {
        surface->setProgress(progress);
        const QPainterPath drawn = OruDockReveal(180, progress).path(QRectF(surface->rect()));
        const QRegion shape = window.mask();
        const QRect bounds = shape.boundingRect();
        SCOPED_TRACE(progress);
        EXPECT_TRUE(drawn.controlPointRect().adjusted(-1, -1, 1, 1).contains(QRectF(bounds))) << bounds.width() << "x" << bounds.height();
        int area = 0;
        for (const QRect& r : shape) area += r.width() * r.height();
        EXPECT_GT(area, lastArea);
        lastArea = area;
        // What the screen shows outside the band is the root's colour, not black.
        QImage picture = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        ASSERT_TRUE(test::waitUntil([&] {
            picture = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            return (picture.pixel(2, frame.height() - 3) & 0xFFFFFF) == kRoot;
        }));
    }
    EXPECT_TRUE(window.mask().contains(QPoint(frame.width() / 2, 40)));
}

} // namespace
} // namespace pemmo

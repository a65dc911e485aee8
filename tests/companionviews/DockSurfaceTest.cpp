// The dock surface: the reveal rect, the two phases and the fill as tables, the outline's edge
// cases, the opacity clamp, and the surface offscreen (floating on glass, docked with its strip,
// Reduce Motion switching at once).
#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>
#include <limits>

#include "companionviews/OruDockSurface.h"
#include "ui/CompanionDockShape.h"
#include "ui/Glass.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

const QRectF kRect(0, 0, 640, 360);

TEST(DockGeometry, RevealRectAndPhases) {
    struct Case {
        qreal progress;
        QRectF rect;
    };
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{0, QRectF(230, 0, 180, 0)},
                                           {-1, QRectF(230, 0, 180, 0)},
                                           {0.86, kRect},
                                           {2, kRect},
                                           {nan, kRect}}) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(revealRect(kRect, 180, c.progress), c.rect);
    }
    // Halfway the width has run ahead of the height.
    const QRectF mid = revealRect(kRect, 180, 0.43);
    EXPECT_GT((mid.width() - 180) / (640 - 180), mid.height() / 360);
    EXPECT_DOUBLE_EQ(mid.center().x(), 320);
    // A camera band wider than the rect starts at the rect's width.
    EXPECT_DOUBLE_EQ(revealRect(kRect, 900, 0).width(), 640);

    struct Phase {
        qreal progress;
        qreal content;
        qreal surface;
    };
    for (const Phase& p : std::vector<Phase>{{0, 0, 0}, {0.1, 0, 0}, {0.16, -1, 0}, {0.45, 1, -1}, {0.5, 1, 1}, {1, 1, 1}}) {
        SCOPED_TRACE(p.progress);
        if (p.content >= 0) {
            EXPECT_NEAR(contentPhase(p.progress), p.content, 1e-9);
        }
        if (p.surface >= 0) {
            EXPECT_NEAR(surfacePhase(p.progress), p.surface, 1e-9);
        }
    }
    EXPECT_GT(surfacePhase(0.2), 0);
    EXPECT_LT(surfacePhase(0.48), 1);
}

TEST(DockGeometry, OutlinesAndFill) {
    EXPECT_TRUE(OruDockReveal(180, 0).path(kRect).isEmpty());
    const QPainterPath full = OruDockReveal(180, 1).path(kRect);
    EXPECT_EQ(full.boundingRect(), kRect);
    // The flat top is as wide as the band, centred.
    EXPECT_TRUE(full.contains(QPointF(320, 1)));
    EXPECT_FALSE(full.contains(QPointF(100, 1)));
    // Shoulders of 16 at full height: below them the body spans the rect.
    EXPECT_TRUE(full.contains(QPointF(30, 30)));
    // Without a neck there are no shoulders: a plain rounded shape, growing from the top centre.
    const QPainterPath plain = OruDockReveal(0, 1).path(kRect);
    EXPECT_EQ(plain.boundingRect(), kRect);
    EXPECT_TRUE(plain.contains(QPointF(100, 1)));
    EXPECT_TRUE(plain.contains(QPointF(30, 8)));
    EXPECT_FALSE(full.contains(QPointF(30, 8)));
    EXPECT_FALSE(plain.contains(QPointF(1, 1))); // the corner stays round
    EXPECT_EQ(revealRect(kRect, 0, 0.43).center().x(), 320);
    // Shallow: the shoulder is at most a quarter of the height.
    const QPainterPath low = OruDockReveal(180, 1).path(QRectF(0, 0, 640, 40));
    EXPECT_TRUE(low.contains(QPointF(30, 12)));

    // The static shape keeps 24 on each side and a radius of half a short height.
    const QPainterPath shape = CompanionDockShape(900).path(QRectF(0, 0, 300, 40));
    EXPECT_FALSE(shape.contains(QPointF(20, 1)));
    EXPECT_TRUE(shape.contains(QPointF(30, 1)));

    struct Fill {
        double opacity;
        bool reduceTransparency;
        double drawn;
    };
    for (const Fill& f : std::vector<Fill>{{0.1, false, 0.2}, {0.7, false, 0.7}, {1.4, false, 1},
                                           {std::numeric_limits<double>::infinity(), false, 1}, {0.5, true, 1}})
        EXPECT_DOUBLE_EQ(dockOpacity(f.opacity, f.reduceTransparency), f.drawn);
    const QColor surface(200, 100, 50);
    EXPECT_EQ(dockFill(surface, 0.5, 0).rgba(), QColor(Qt::black).rgba());
    const QColor revealed = dockFill(surface, 0.5, 1);
    EXPECT_EQ(revealed.red(), 200);
    EXPECT_NEAR(revealed.alphaF(), 0.5, 0.01);
    EXPECT_NE(dockSurfaceColor(false), dockSurfaceColor(true));
}

TEST(DockSurface, FloatingOnGlassDockedWithAStripAndReduceMotionSwitchesAtOnce) {
    ViewEnvironment environment;
    auto* content = new QLabel(QStringLiteral("Bar"));
    OruDockSurface surface(content);
    ViewEnvironment::setFor(&surface, &environment);
    surface.resize(640, 360);
    surface.show();
    EXPECT_TRUE(surface.strip()->isHidden());
    EXPECT_FALSE(surface.glass()->isHidden());
    EXPECT_DOUBLE_EQ(surface.glass()->cornerRadius(), 20);
    EXPECT_DOUBLE_EQ(surface.contentOpacity(), 1);

    surface.setCameraWidth(180);
    EXPECT_FALSE(surface.strip()->isHidden());
    EXPECT_TRUE(surface.glass()->isHidden());
    EXPECT_EQ(surface.dragRegion()->width(), 228);
    EXPECT_EQ(surface.dragRegion()->toolTip(), "Drag to detach");
    surface.setCameraWidth(0); // no housing: the whole strip is the grip
    EXPECT_EQ(surface.dragRegion()->width(), 640);
    surface.setCameraWidth(180);
    EXPECT_DOUBLE_EQ(surface.contentOpacity(), 0);

    environment.setReduceMotion(true);
    surface.setRevealed(true);
    EXPECT_DOUBLE_EQ(surface.progress(), 1);
    EXPECT_DOUBLE_EQ(surface.contentOpacity(), 1);
    surface.setRevealed(false);
    EXPECT_DOUBLE_EQ(surface.progress(), 0);
    ViewEnvironment::setFor(&surface, nullptr);
}

} // namespace
} // namespace pemmo

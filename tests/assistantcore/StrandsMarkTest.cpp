// The strands mark: its poses at the drawn coordinates, the morph and easing arithmetic, and the
// widget's timer, morph chaining and strokes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "assistantcore/OruStrandsMark.h"
#include "assistantcore/StrandPose.h"

namespace pemmo {
namespace {

constexpr double kMarkTolerance = 1e-9;

void expectPoint(const QPointF& p, double x, double y) {
    EXPECT_NEAR(p.x(), x, kMarkTolerance);
    EXPECT_NEAR(p.y(), y, kMarkTolerance);
}

TEST(StrandPose, RestingBarsAndCheckMark) {
    const StrandPose rest = StrandPose::make(std::nullopt, std::nullopt, 7.0);
    const double half[] = {0.122, 0.293, 0.19};
    for (int i = 0; i < 3; ++i) {
        const double x = (i - 1) * 0.234;
        expectPoint(rest.points[i].front(), x, -half[i]);
        expectPoint(rest.points[i].back(), x, half[i]);
    }
    EXPECT_EQ(rest.width, 1.0);
    EXPECT_EQ(rest.alpha, (std::array<double, 3>{1, 1, 1}));

    const StrandPose done = StrandPose::make(OruActivityForm::done, std::nullopt, 0);
    expectPoint(done.points[0].front(), -0.3, 0.02);
    expectPoint(done.points[0].back(), -0.08, 0.24);
    for (int i : {1, 2}) {
        expectPoint(done.points[i].front(), -0.08, 0.24);
        expectPoint(done.points[i].back(), 0.34, -0.24);
    }
    EXPECT_EQ(done.width, 0.95);
    // The check mark does not move.
    EXPECT_EQ(StrandPose::make(OruActivityForm::done, std::nullopt, 5), done);
}

TEST(StrandPose, FormsAtKnownTimes) {
    // The clock's long hand starts upwards; the act chevrons fade per strand.
    const StrandPose clock = StrandPose::make(OruActivityForm::schedule, std::nullopt, 0);
    expectPoint(clock.points[1].back(), 0, -0.38);
    expectPoint(clock.points[2].back(), 0, -0.24);
    const StrandPose act = StrandPose::make(OruActivityForm::act, std::nullopt, 0);
    EXPECT_NEAR(act.alpha[0], 0.35, kMarkTolerance);
    EXPECT_NEAR(act.alpha[1], 0.35, kMarkTolerance); // sin(-1.2) < 0
    // Reading: at t = 0 the dip sits at the start of the first line.
    const StrandPose read = StrandPose::make(OruActivityForm::read, std::nullopt, 0);
    expectPoint(read.points[0].front(), -0.5, -0.24 - 0.1);
    expectPoint(read.points[1].front(), -0.5, 0);
    // Writing: the first line is half written 0.5/0.9 s into the cycle, the others not begun.
    const StrandPose write = StrandPose::make(OruActivityForm::write, std::nullopt, 0.5 / 0.9);
    expectPoint(write.points[0].back(), 0, -0.24);
    expectPoint(write.points[1].back(), -0.5, 0);
    // An envelope scales each strand's y.
    const StrandPose pulsed = StrandPose::make(std::nullopt, StrandPose::Envelope{0.5, 1, 2}, 0);
    expectPoint(pulsed.points[2].back(), 0.234, 0.38);
}

TEST(StrandPose, EasingAndSpeakingEnvelope) {
    EXPECT_NEAR(StrandPose::easing(0), 0, 1e-4);
    EXPECT_NEAR(StrandPose::easing(1), 1, 1e-4);
    EXPECT_NEAR(StrandPose::easing(0.5), 0.5, 1e-5);
    for (double p : {0.1, 0.25, 0.4}) {
        EXPECT_NEAR(StrandPose::easing(p) + StrandPose::easing(1 - p), 1, 1e-4) << p;
        EXPECT_LT(StrandPose::easing(p), p); // slow start
    }
    // The bar shrinks to 0.62, overshoots to 1.08 and settles at 1, each strand 0.12 s later.
    EXPECT_NEAR(StrandPose::speakingEnvelope(0)[0], 1, 1e-4);
    EXPECT_NEAR(StrandPose::speakingEnvelope(0.495)[0], 0.62, 1e-4);
    EXPECT_NEAR(StrandPose::speakingEnvelope(0.495 + 0.12)[1], 0.62, 1e-4);
    EXPECT_NEAR(StrandPose::speakingEnvelope(0.825)[0], 1.08, 1e-4);
    EXPECT_NEAR(StrandPose::speakingEnvelope(1.1 - 1e-9)[0], 1, 1e-4);
    EXPECT_NEAR(StrandPose::speakingEnvelope(-0.6)[0], StrandPose::speakingEnvelope(0.5)[0], 1e-9);
}

TEST(StrandPose, BlendMovesPointsInTurn) {
    const StrandPose a = StrandPose::make(std::nullopt, std::nullopt, 0);
    const StrandPose b = StrandPose::make(OruActivityForm::act, std::nullopt, 0.3);
    EXPECT_EQ(StrandPose::blend(a, b, 0), a);
    EXPECT_EQ(StrandPose::blend(a, b, -2), a);
    EXPECT_EQ(StrandPose::blend(a, b, std::numeric_limits<double>::quiet_NaN()), a);
    EXPECT_EQ(StrandPose::blend(a, b, 1), b);
    EXPECT_EQ(StrandPose::blend(a, b, 3), b);

    const StrandPose mid = StrandPose::blend(a, b, 0.5);
    auto progress = [&](int j) {
        return (mid.points[1][j].y() - a.points[1][j].y()) / (b.points[1][j].y() - a.points[1][j].y());
    };
    EXPECT_NEAR(progress(0), 1 - std::pow(1 - 0.5 / 0.75, 3), 1e-9);
    EXPECT_NEAR(progress(35), 1 - std::pow(1 - 0.25 / 0.75, 3), 1e-9);
    const double g = 1 - std::pow(0.5, 3);
    EXPECT_NEAR(mid.width, a.width + (b.width - a.width) * g, 1e-12);
    EXPECT_NEAR(mid.alpha[0], a.alpha[0] + (b.alpha[0] - a.alpha[0]) * g, 1e-12);
    // In the last quarter the first point has arrived and the last has not.
    const StrandPose late = StrandPose::blend(a, b, 0.8);
    EXPECT_EQ(late.points[0][0], b.points[0][0]);
    EXPECT_NE(late.points[0][35], b.points[0][35]);
}

class StrandsMarkWidget : public ::testing::Test {
protected:
    void SetUp() override {
        mark.setTimeSource([this] { return clock; });
        mark.setMarkSize(48);
    }
    double clock = 1000;
    OruStrandsMark mark;
};

TEST_F(StrandsMarkWidget, TimerRunsOnlyWhileShownAndMoving) {
    mark.setSpeaking(true);
    EXPECT_FALSE(mark.isAnimating()); // not shown yet
    mark.show();
    EXPECT_TRUE(mark.isAnimating());
    mark.setSpeaking(false);
    EXPECT_FALSE(mark.isAnimating()); // resting bars are still
    EXPECT_FALSE(mark.morphStart().has_value()); // shown with no form: no morph

    mark.setForm(OruActivityForm::crm);
    EXPECT_TRUE(mark.isAnimating());
    mark.hide();
    EXPECT_FALSE(mark.isAnimating());
    mark.show();
    EXPECT_TRUE(mark.isAnimating());

    mark.setStill(true);
    EXPECT_FALSE(mark.isAnimating());
    EXPECT_EQ(mark.displayedPose(), StrandPose::make(OruActivityForm::crm, std::nullopt, StrandPose::kStillTime));
    mark.setStill(false);
    mark.setReduceMotion(true);
    EXPECT_FALSE(mark.isAnimating());
}

TEST_F(StrandsMarkWidget, ReduceMotionSwitchesAtOnce) {
    mark.setReduceMotion(true);
    mark.show();
    mark.setForm(OruActivityForm::web);
    EXPECT_FALSE(mark.morphStart().has_value());
    EXPECT_FALSE(mark.isAnimating());
    EXPECT_EQ(mark.displayedPose(), StrandPose::make(OruActivityForm::web, std::nullopt, StrandPose::kStillTime));
}

TEST_F(StrandsMarkWidget, DoneStopsOnceItsMorphIsOver) {
    mark.setForm(OruActivityForm::done);
    mark.show(); // appears with a form: grows out of the resting bars
    ASSERT_TRUE(mark.morphStart().has_value());
    EXPECT_EQ(*mark.morphStart(), StrandPose::make(std::nullopt, std::nullopt, 0));
    EXPECT_TRUE(mark.isAnimating());
    clock += 0.3;
    mark.frame();
    EXPECT_TRUE(mark.isAnimating());
    clock += 0.25;
    mark.frame();
    EXPECT_FALSE(mark.morphStart().has_value());
    EXPECT_FALSE(mark.isAnimating());
}

TEST_F(StrandsMarkWidget, SecondChangeMorphsFromTheHalfFinishedShape) {
    mark.show();
    mark.setForm(OruActivityForm::crm);
    clock += 0.2;
    const StrandPose halfway = mark.pose(clock);
    EXPECT_NE(halfway, StrandPose::make(OruActivityForm::crm, std::nullopt, clock));
    mark.setForm(OruActivityForm::web);
    ASSERT_TRUE(mark.morphStart().has_value());
    EXPECT_EQ(*mark.morphStart(), halfway);
    EXPECT_EQ(mark.morphStartedAt(), clock);
    // The first change's clearing no longer applies: 0.3 s later the second morph still runs.
    clock += 0.3;
    mark.frame();
    EXPECT_TRUE(mark.morphStart().has_value());
}

TEST(StrandsMarkDrawing, StrokeAndShading) {
    EXPECT_EQ(OruStrandsMark::strokeWidth(2, 0.5), 1.0);
    EXPECT_NEAR(OruStrandsMark::strokeWidth(24, 1.0), 0.1335714285714286 * 24, 1e-12);

    // The middle resting bar at the centre of a 48 px mark: foreground colour unless exactly five
    // palette colours are given.
    auto centrePixel = [](const QList<QColor>& palette) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OruStrandsMark::Style style;
        style.radius = 24;
        style.palette = palette;
        style.foreground = Qt::red;
        OruStrandsMark::draw(painter, QPointF(24, 24), StrandPose::make(std::nullopt, std::nullopt, 0), style);
        painter.end();
        return image.pixelColor(24, 24);
    };
    const QList<QColor> five{Qt::blue, Qt::blue, Qt::blue, Qt::blue, Qt::blue};
    EXPECT_EQ(centrePixel({Qt::blue, Qt::blue, Qt::blue, Qt::blue}), QColor(Qt::red));
    EXPECT_EQ(centrePixel(five + QList<QColor>{Qt::blue}), QColor(Qt::red));
    EXPECT_EQ(centrePixel(five), QColor(Qt::blue));
}

} // namespace
} // namespace pemmo

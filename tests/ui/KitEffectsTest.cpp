// The decorative and transitional views: the confetti's geometry and its short life, the
// placeholders, the empty-state card's button rule, the aurora's circles, the reveal of new
// content and the rolling digits; each with its still form under Reduce Motion.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "support/TestSupport.h"
#include "ui/AuroraWash.h"
#include "ui/ConfettiBurst.h"
#include "ui/EmptyStateCard.h"
#include "ui/FrameClock.h"
#include "ui/OruReveal.h"
#include "ui/PaintCache.h"
#include "ui/PemmoButton.h"
#include "ui/PulseDot.h"
#include "ui/RollingNumber.h"
#include "ui/Skeleton.h"
#include "ui/SolidLineEdit.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// What a widget paints, on a transparent image without its window background.
QImage effectsPainted(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool effectsBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// A widget with its own environment, so a test can turn Reduce Motion on for it alone.
class KitEffectsTest : public ::testing::Test {
protected:
    void TearDown() override { FrameClock::release(); }
    template <typename W>
    W* adopt(W* widget) {
        ViewEnvironment::setFor(widget, &environment);
        holder.emplace_back(widget);
        return widget;
    }
    // A window filled with `color`, held by the test.
    QWidget* filledWindow(const QColor& color, QSize size) {
        auto* window = adopt(new QWidget);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, color);
        window->setPalette(palette);
        window->resize(size);
        return window;
    }
    ViewEnvironment environment;
    std::vector<std::unique_ptr<QWidget>> holder;
};

TEST_F(KitEffectsTest, ConfettiPiecesFollowTheirIndex) {
    EXPECT_DOUBLE_EQ(ConfettiBurst::direction(0, 12), 0.0);
    EXPECT_DOUBLE_EQ(ConfettiBurst::reach(0, 40), 22.0);
    EXPECT_DOUBLE_EQ(ConfettiBurst::side(0), 3.5);

    const auto start = ConfettiBurst::piecesAt(0, QSizeF(200, 100), 12, 40, 5);
    ASSERT_EQ(start.size(), 12u);
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(start[i].centre, QPointF(100, 50)) << i;
        EXPECT_DOUBLE_EQ(start[i].opacity, 1.0);
        EXPECT_DOUBLE_EQ(start[i].rotation, double(i));
        EXPECT_EQ(start[i].colorIndex, int(i % 5));
    }
    // Half-way piece 0 has flown 7/8 of its reach to the right and dropped 5.5 points.
    const auto half = ConfettiBurst::piecesAt(0.5, QSizeF(200, 100), 12, 40, 5);
    EXPECT_NEAR(half[0].centre.x(), 100 + 22 * 0.875, 1e-9);
    EXPECT_NEAR(half[0].centre.y(), 50 + 5.5, 1e-9);
    EXPECT_NEAR(half[0].opacity, 0.75, 1e-9);

    for (double p : {-0.01, 1.0, 1.5, std::nan("")})
        EXPECT_TRUE(ConfettiBurst::piecesAt(p, QSizeF(200, 100), 12, 40, 5).empty()) << p;
    EXPECT_TRUE(ConfettiBurst::piecesAt(0.2, QSizeF(200, 100), 0, 40, 5).empty());
    EXPECT_TRUE(ConfettiBurst::piecesAt(0.2, QSizeF(200, 100), 12, 40, 0).empty());
}

TEST_F(KitEffectsTest, ConfettiStopsAfterItsBurstAndStaysEmpty) {
    auto* burst = adopt(new ConfettiBurst);
    burst->resize(120, 120);
    burst->show();
    EXPECT_TRUE(burst->isTicking());
    EXPECT_FALSE(effectsBlank(effectsPainted(*burst)));

    burst->setStart(FrameClock::now() - 0.6); // the burst is over
    EXPECT_FALSE(burst->isTicking());
    EXPECT_TRUE(effectsBlank(effectsPainted(*burst)));
    // And the timer, once running, stops by itself when the burst ends.
    burst->setStart(FrameClock::now() - 0.55);
    EXPECT_TRUE(burst->isTicking());
    EXPECT_TRUE(test::waitUntil([&] { return !burst->isTicking(); }));
    EXPECT_TRUE(effectsBlank(effectsPainted(*burst)));
    EXPECT_TRUE(burst->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(KitEffectsTest, ConfettiDrawsNothingUnderReduceMotionOrWithNoPieces) {
    FrameClock::fix(10);
    auto* still = adopt(new ConfettiBurst);
    still->setStart(9.8);
    still->resize(120, 120);
    environment.setReduceMotion(true);
    still->show();
    EXPECT_FALSE(still->isTicking());
    EXPECT_TRUE(effectsBlank(effectsPainted(*still)));

    environment.setReduceMotion(false);
    EXPECT_FALSE(effectsBlank(effectsPainted(*still)));
    still->count = 0;
    EXPECT_TRUE(effectsBlank(effectsPainted(*still)));
}

TEST_F(KitEffectsTest, SkeletonSizesSweepsAndStandsStill) {
    auto* fixed = adopt(new Skeleton(120, 10, 5));
    auto* wide = adopt(new Skeleton(std::nullopt, 12, 6));
    EXPECT_EQ(fixed->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(fixed->width(), 120);
    EXPECT_EQ(wide->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    EXPECT_DOUBLE_EQ(Skeleton::bandOffset(0), -0.6);
    EXPECT_DOUBLE_EQ(Skeleton::bandOffset(0.9), 0.2);
    EXPECT_DOUBLE_EQ(Skeleton::bandOffset(1.8), -0.6); // jumps back, never reverses

    EXPECT_FALSE(fixed->isSweeping()); // not yet on screen
    fixed->show();
    EXPECT_TRUE(fixed->isSweeping());
    environment.setReduceMotion(true);
    EXPECT_FALSE(fixed->isSweeping());
}

TEST_F(KitEffectsTest, SkeletonRowsAlternateAndKeepTheirLabel) {
    EXPECT_EQ(SkeletonRows::lineWidths(0), std::make_pair(qreal(190), qreal(110)));
    EXPECT_EQ(SkeletonRows::lineWidths(1), std::make_pair(qreal(150), qreal(130)));
    EXPECT_EQ(SkeletonRows::lineWidths(2), std::make_pair(qreal(190), qreal(110)));

    auto* empty = adopt(new SkeletonRows(0, QStringLiteral("Loading tasks")));
    EXPECT_EQ(empty->accessibleName(), QStringLiteral("Loading tasks"));
    EXPECT_TRUE(empty->findChildren<Skeleton*>().isEmpty());
    auto* negative = adopt(new SkeletonRows(-2, QStringLiteral("Loading")));
    EXPECT_EQ(negative->rowCount(), 0);

    auto* three = adopt(new SkeletonRows(3, QStringLiteral("Loading")));
    const auto blocks = three->findChildren<Skeleton*>();
    ASSERT_EQ(blocks.size(), 9);
    QList<int> widths;
    for (Skeleton* s : blocks) widths << int(s->fixedWidth().value_or(-1));
    EXPECT_EQ(widths, (QList<int>{24, 190, 110, 24, 150, 130, 24, 190, 110}));
}

TEST_F(KitEffectsTest, EmptyStateCardShowsItsButtonOnlyWithTitleAndAction) {
    int runs = 0;
    const std::function<void()> action = [&] { ++runs; };
    struct Case {
        std::optional<QString> actionTitle;
        bool withAction;
        bool button;
    };
    for (const Case& c : {Case{QStringLiteral("Add task"), true, true}, Case{QStringLiteral("Add task"), false, false},
                          Case{std::nullopt, true, false}, Case{std::nullopt, false, false}}) {
        auto* card = adopt(new EmptyStateCard(QStringLiteral("checklist"), QStringLiteral("No tasks"), std::nullopt,
                                              c.actionTitle, c.withAction ? action : std::function<void()>{}));
        EXPECT_EQ(card->actionButton() != nullptr, c.button) << c.actionTitle.value_or("-").toStdString() << c.withAction;
    }
    auto* full = adopt(new EmptyStateCard(QStringLiteral("checklist"), QStringLiteral("No tasks"),
                                          QStringLiteral("You're all caught up."), QStringLiteral("Add task"), action));
    ASSERT_TRUE(full->messageLabel());
    EXPECT_EQ(full->messageLabel()->text(), QStringLiteral("You're all caught up."));
    EXPECT_TRUE(full->accessibleName().contains(QStringLiteral("No tasks")));
    full->resize(300, 200);
    full->show();
    QTest::mouseClick(full->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    auto* bare = adopt(new EmptyStateCard(QStringLiteral("tray"), QStringLiteral("Nothing here")));
    EXPECT_EQ(bare->messageLabel(), nullptr);
    EXPECT_EQ(bare->titleLabel()->text(), QStringLiteral("Nothing here"));
}

TEST_F(KitEffectsTest, AuroraCirclesFollowIntensityAppearanceAndPhase) {
    const QSizeF size(400, 600);
    const auto light = AuroraWash::blobs(size, 0, 1, Appearance::Light);
    const auto dark = AuroraWash::blobs(size, 0, 1, Appearance::Dark);
    const auto off = AuroraWash::blobs(size, 0, 0, Appearance::Dark);
    const double base[] = {0.20, 0.14, 0.09, 0.06};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(light[i].opacity, base[i], 1e-12);
        EXPECT_NEAR(dark[i].opacity, 1.25 * base[i], 1e-12);
        EXPECT_EQ(off[i].opacity, 0);
        EXPECT_DOUBLE_EQ(light[i].diameter, 0.62 * 400);
    }
    // Phase 0: circle 0 sits 14 points right of its relative position.
    EXPECT_NEAR(light[0].centre.x(), 0.18 * 400 + 14, 1e-9);
    EXPECT_NEAR(light[0].centre.y(), 0.16 * 600, 1e-9);
    EXPECT_EQ(light[2].color, Color::fromHex(0x6672E0));
    EXPECT_EQ(dark[2].color, Color::fromHex(0x98A4FF));

    // 18 s after the reference date the phase is 1: the same positions as at 0.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(AuroraWash::phaseAt(reference.addSecs(18)), 1.0);

    auto* wash = adopt(new AuroraWash(1));
    wash->setDateSource([&] { return reference.addSecs(4); });
    EXPECT_NE(wash->currentPhase(), 0);
    environment.setReduceMotion(true);
    EXPECT_EQ(wash->currentPhase(), 0);
    wash->resize(100, 100);
    wash->show();
    EXPECT_FALSE(wash->isTicking());
    EXPECT_TRUE(wash->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(KitEffectsTest, RevealShowsOldContentAtOnceAndNewContentOnce) {
    FrameClock::fix(100);
    auto* old = adopt(new QLabel(QStringLiteral("Earlier reply")));
    OruReveal* settled = OruReveal::apply(old, false);
    old->show();
    EXPECT_TRUE(settled->isSettled());
    EXPECT_EQ(settled->progress(), 1);
    EXPECT_FALSE(effectsBlank(effectsPainted(*old)));

    auto* fresh = adopt(new QLabel(QStringLiteral("New reply")));
    fresh->resize(160, 40);
    OruReveal* reveal = OruReveal::apply(fresh, true);
    EXPECT_FALSE(reveal->isShown());
    EXPECT_EQ(reveal->progress(), 0);
    fresh->show(); // comes on screen: the reveal starts now
    EXPECT_TRUE(reveal->isShown());
    EXPECT_TRUE(effectsBlank(effectsPainted(*fresh)));
    FrameClock::fix(100 + 0.31);
    EXPECT_GT(reveal->progress(), 0.5); // the curve is front-loaded
    EXPECT_LT(reveal->progress(), 1);
    EXPECT_FALSE(reveal->isSettled());
    FrameClock::fix(100 + 0.62);
    EXPECT_TRUE(reveal->isSettled());
    // Shown once: hiding and showing again does not replay it.
    fresh->hide();
    FrameClock::fix(200);
    fresh->show();
    EXPECT_TRUE(reveal->isSettled());

    environment.setReduceMotion(true);
    auto* still = adopt(new QLabel(QStringLiteral("Reply")));
    OruReveal* stillReveal = OruReveal::apply(still, true);
    still->show();
    EXPECT_TRUE(stillReveal->isSettled());
    EXPECT_FALSE(effectsBlank(effectsPainted(*still)));
}

TEST_F(KitEffectsTest, RollingNumberRollsOnlyChangedDigits) {
    struct Case {
        QString from, to;
        std::vector<bool> changed;
    };
    for (const Case& c : {Case{"12", "13", {false, true}}, Case{"9", "10", {true, true}},
                          Case{"199", "200", {true, true, true}}, Case{"1,204", "1,205", {false, false, false, false, true}},
                          Case{"100", "99", {true, true}}, Case{"", "5", {true}}})
        EXPECT_EQ(RollingNumber::changedPositions(c.from, c.to), c.changed) << c.from.toStdString() << "→" << c.to.toStdString();

    FrameClock::fix(50);
    auto* number = adopt(new RollingNumber(QStringLiteral("12"), Font::brand(20, FontWeight::Semibold), Color::ink()));
    number->show();
    number->setText(QStringLiteral("13"));
    EXPECT_TRUE(number->isRolling());
    EXPECT_EQ(number->rollProgress(), 0);
    FrameClock::fix(50 + 0.19);
    EXPECT_FALSE(number->isRolling());

    environment.setReduceMotion(true);
    number->setText(QStringLiteral("14"));
    EXPECT_FALSE(number->isRolling());
    EXPECT_EQ(number->text(), QStringLiteral("14"));
}

// Counts the paints of the widgets it filters.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) paints += 1;
        return false;
    }
};

// A plain widget that counts its paints, under a pulsing dot.
class CountingBackdrop final : public QWidget {
public:
    int paints = 0;
    QColor color{200, 30, 30};

protected:
    void paintEvent(QPaintEvent*) override {
        paints += 1;
        QPainter(this).fillRect(rect(), color);
    }
};

// A pulsing dot at (20, 10) in `parent` that keeps a copy of its backdrop.
PulseDot* stillDot(QWidget* parent) {
    auto* dot = new PulseDot(Color::success(), 6, true, parent);
    dot->move(20, 10);
    dot->resize(dot->sizeHint());
    dot->setStillBackdrop(true);
    return dot;
}

TEST_F(KitEffectsTest, PulseOnAStillBackdropRedrawsTheDotAlone) {
    auto* backdrop = adopt(new CountingBackdrop);
    backdrop->resize(60, 40);
    PulseDot* dot = stillDot(backdrop);
    PaintCounter dotPaints;
    dot->installEventFilter(&dotPaints);
    backdrop->show();
    // Two pulses and more: the widget under the dot painted when shown and when the dot took its
    // copy, once; every step after the first pulse is a picture drawn once.
    ASSERT_TRUE(test::waitUntil([&] { return dotPaints.paints >= 2 * PulseDot::stepsPerPulse(6) + 2; }));
    EXPECT_LE(backdrop->paints, 3);
    EXPECT_EQ(dot->backdropCopies(), 1);
    EXPECT_LE(dot->framesDrawn(), PulseDot::stepsPerPulse(6));
    // The dot's corner, outside its halo, still shows the backdrop.
    const QImage picture = backdrop->grab().toImage();
    EXPECT_EQ(picture.pixelColor(21, 11), QColor(200, 30, 30));
}

// A still dot shows exactly what a see-through one shows: the same steps over the same pixels.
TEST_F(KitEffectsTest, PulseFromItsBackdropCopyLooksLikeASeeThroughDot) {
    const auto build = [&](bool still) {
        QWidget* window = filledWindow(QColor(245, 240, 232), QSize(80, 40));
        auto* dot = new PulseDot(Color::success(), 6, true, window);
        dot->move(30, 12);
        dot->resize(dot->sizeHint());
        dot->setStillBackdrop(still);
        window->show();
        return dot;
    };
    PulseDot* still = build(true);
    PulseDot* seeThrough = build(false);
    ASSERT_TRUE(test::waitUntil([&] { return still->backdropCopies() == 1 && still->testAttribute(Qt::WA_OpaquePaintEvent); }));
    for (int step = 0; step < PulseDot::stepsPerPulse(6); ++step) {
        SCOPED_TRACE(step);
        // A moment inside the step (the steps are equal parts of the eased course).
        double t = 0;
        while (PulseDot::stepAt(t, 6) < step) t += 0.002;
        FrameClock::fix(t + 0.001);
        const QRect area(still->pos(), still->size());
        EXPECT_EQ(still->window()->grab().toImage().copy(area), seeThrough->window()->grab().toImage().copy(area));
    }
}

// What changes under a still dot shows on it once the widget under it has painted the change.
TEST_F(KitEffectsTest, PulseTakesItsBackdropAgainWhenWhatIsUnderItChanges) {
    auto* backdrop = adopt(new CountingBackdrop);
    backdrop->resize(60, 40);
    PulseDot* dot = stillDot(backdrop);
    backdrop->show();
    ASSERT_TRUE(test::waitUntil([&] { return dot->backdropCopies() == 1; }));
    // What the window shows (a grab would paint it all again, the dot too).
    const auto corner = [&] { return backdrop->screen()->grabWindow(backdrop->winId()).toImage().pixelColor(21, 11); };
    ASSERT_EQ(corner(), QColor(200, 30, 30));
    backdrop->color = QColor(30, 120, 60);
    backdrop->update();
    ASSERT_TRUE(test::waitUntil([&] { return corner() == QColor(30, 120, 60); }));
    EXPECT_EQ(dot->backdropCopies(), 2);
    // A change away from the dot leaves the copy alone (a copy would be taken in the turn of the
    // event loop after the paint).
    const int painted = backdrop->paints;
    backdrop->update(QRect(50, 0, 10, 10));
    ASSERT_TRUE(test::waitUntil([&] { return backdrop->paints > painted; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dot->backdropCopies(), 2);
}

// The copy is what the window shows under the dot: the window's own fill, a see-through container
// the dot sits in, and a sibling stacked below the dot covering its left half.
TEST_F(KitEffectsTest, PulseBackdropCopyShowsWhatLiesBelowTheDot) {
    QWidget* window = filledWindow(QColor(20, 90, 200), QSize(120, 80));
    auto* middle = new QWidget(window); // see-through
    middle->setGeometry(10, 10, 100, 60);
    auto* below = new CountingBackdrop;
    below->setParent(middle);
    below->setGeometry(0, 0, 31, 60);
    PulseDot* dot = stillDot(middle); // its left half over `below`
    PaintCounter dotPaints;
    dot->installEventFilter(&dotPaints);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return dotPaints.paints >= 3; }));
    ASSERT_TRUE(dot->testAttribute(Qt::WA_OpaquePaintEvent)); // it paints from its copy
    const QImage picture = window->grab().toImage();
    const QPoint corner = dot->mapTo(window, QPoint());
    EXPECT_EQ(picture.pixelColor(corner + QPoint(1, 1)), QColor(200, 30, 30));
    EXPECT_EQ(picture.pixelColor(corner + QPoint(dot->width() - 2, 1)), QColor(20, 90, 200));
    EXPECT_EQ(picture.pixelColor(corner + QPoint(dot->width() - 2, dot->height() - 2)), QColor(20, 90, 200));
}

// A dot scrolled out of sight asks for no more steps (its timer stops once a step it asked for
// went unpainted), and pulses again once it is scrolled back into sight.
TEST_F(KitEffectsTest, PulseOutOfSightStopsUntilItIsPaintedAgain) {
    auto* scroller = adopt(new QScrollArea);
    scroller->resize(120, 60);
    auto* column = new QWidget;
    column->resize(100, 600);
    auto* dot = new PulseDot(Color::success(), 6, true, column);
    dot->move(20, 500);
    dot->resize(dot->sizeHint());
    scroller->setWidget(column);
    PaintCounter dotPaints;
    dot->installEventFilter(&dotPaints);
    auto* timer = dot->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    scroller->show();
    ASSERT_TRUE(timer->isActive());
    ASSERT_TRUE(test::waitUntil([&] { return !timer->isActive(); }));
    EXPECT_EQ(dotPaints.paints, 0);
    scroller->verticalScrollBar()->setValue(480);
    ASSERT_TRUE(test::waitUntil([&] { return dotPaints.paints >= 3; })); // in sight: its steps paint
    EXPECT_TRUE(timer->isActive());
}

// A caret's blink updates the caret's rectangle only: on an opaque fill the edit repaints it alone,
// on a see-through one the widget under it paints that rectangle again too.
TEST_F(KitEffectsTest, CaretBlinksOnASolidFillRepaintTheEditAlone) {
    struct Case {
        QColor fill;
        bool backdropRepaints;
    };
    for (const Case& c : {Case{QColor(250, 250, 250), false}, Case{QColor(250, 250, 250, 120), true}}) {
        SCOPED_TRACE(c.fill.alpha());
        auto* backdrop = adopt(new CountingBackdrop);
        backdrop->resize(200, 40);
        auto* edit = new SolidLineEdit([fill = c.fill](const QWidget*) { return fill; }, backdrop);
        edit->setGeometry(20, 5, 160, 30);
        edit->setText(QStringLiteral("+1 555"));
        PaintCounter editPaints;
        edit->installEventFilter(&editPaints);
        backdrop->show();
        ASSERT_TRUE(test::waitUntil([&] { return editPaints.paints >= 1 && backdrop->paints >= 1; }));
        const int backdropBefore = backdrop->paints;
        const int editBefore = editPaints.paints;
        edit->update(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect()); // what the blink asks for
        ASSERT_TRUE(test::waitUntil([&] { return editPaints.paints > editBefore; }));
        EXPECT_EQ(backdrop->paints > backdropBefore, c.backdropRepaints);
        // Beside its text the edit shows its fill; see-through, the backdrop alone.
        const QColor shown = backdrop->grab().toImage().pixelColor(176, 7);
        if (c.fill.alpha() == 255) EXPECT_EQ(shown, c.fill);
        else EXPECT_EQ(shown, QColor(200, 30, 30));
    }
}

// A picture is painted anew only when what it shows changed, at the pixel ratio it is drawn at.
TEST(PaintCache, PaintsAnewOnlyWhenItsKeySizeOrPixelRatioChange) {
    PaintCache<QRgb> cache;
    const auto drawInto = [&](QSize size, qreal ratio, QColor color) {
        QImage target((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
        QPainter p(&target);
        cache.draw(p, size, color.rgba(), [&](QPainter& picture) {
            picture.setRenderHint(QPainter::Antialiasing);
            picture.setPen(Qt::NoPen);
            picture.setBrush(color);
            picture.drawEllipse(QRectF(0, 0, size.width(), size.height()));
        });
        p.end();
        return target;
    };
    struct Step {
        QSize size;
        qreal ratio;
        QColor color;
        int draws;
    };
    const QColor blue(30, 60, 200);
    const std::vector<Step> steps{
        {{20, 10}, 1, blue, 1},
        {{20, 10}, 1, blue, 1},                 // nothing changed: copied
        {{20, 10}, 1, QColor(200, 60, 30), 2},  // another key
        {{24, 10}, 1, QColor(200, 60, 30), 3},  // another size
        {{24, 10}, 2, QColor(200, 60, 30), 4},  // another pixel ratio
        {{24, 10}, 2, QColor(200, 60, 30), 4},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        const QImage drawn = drawInto(step.size, step.ratio, step.color);
        EXPECT_EQ(cache.draws(), step.draws);
        // At full resolution: the centre is the shape's colour, the corner is clear.
        EXPECT_EQ(drawn.size(), (QSizeF(step.size) * step.ratio).toSize());
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), step.color);
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    }
}

} // namespace
} // namespace pemmo

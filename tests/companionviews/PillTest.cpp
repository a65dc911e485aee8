// The floating pill: its decisions as tables (lane, notice, tints, clock label, spoken units,
// sizes), its lanes' text fitting and hold-to-talk, and the pill built offscreen on a manual
// clock (pin notice, armed eye, shortcuts only while the capture buttons show), and its
// cross-fades driven frame by frame through their animations.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeLine>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <memory>

#include "bench/support/PaintCounter.h"
#include "companion/CompanionActivity.h"
#include "companionviews/CompanionCapsule.h"
#include "companionviews/PillLanes.h"
#include "companionviews/PillRules.h"
#include "foundation/L10n.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/FrameBeat.h"
#include "ui/Glass.h"
#include "ui/IconButton.h"
#include "ui/PinToggle.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Kind = CompanionActivity::Kind;
using Phase = CompanionActivity::Phase;
using Glance = HUDPrefs::GlanceMode;

CompanionActivity activity(Kind kind, Phase phase, std::optional<qint64> seconds = 75) {
    return CompanionActivity(QStringLiteral("a"), kind, phase, QStringLiteral("Northwind renewal"),
                             QStringLiteral("Recording"), QStringLiteral("waveform"), seconds);
}

TEST(PillRules, LaneChoiceFollowsItsOrder) {
    const CompanionActivity meeting = activity(Kind::Meeting, Phase::Live);
    const CompanionActivity warning = activity(Kind::Meeting, Phase::Warning);
    const CompanionActivity callWarning = activity(Kind::Call, Phase::Warning);
    struct Case {
        const char* name;
        const CompanionActivity* activity;
        LaneFacts facts;
        PillPrefs prefs;
        CapsuleLane lane;
    };
    const PillPrefs coaching{Glance::coaching, false};
    const PillPrefs privateCoaching{Glance::coaching, true};
    const PillPrefs captions{Glance::captions, false};
    const QString note = QStringLiteral("Bookmarked");
    const std::vector<Case> cases{
        {"warning beats everything", &warning, {nullptr, true, true, note, true, true}, privateCoaching, CapsuleLane::warning},
        {"warning only on a meeting", &callWarning, {nullptr, false, false, std::nullopt, false, false}, captions, CapsuleLane::status},
        {"whisper", &meeting, {nullptr, true, false, note, true, true}, coaching, CapsuleLane::whisper},
        {"whisper skipped in private mode", &meeting, {nullptr, true, false, note, false, false}, {Glance::coaching, true}, CapsuleLane::bookmark},
        {"armed reveal outranks bookmark and cue", &meeting, {nullptr, false, true, note, true, false}, privateCoaching, CapsuleLane::reveal},
        {"armed eye without private mode is no reveal", &meeting, {nullptr, false, true, std::nullopt, false, false}, captions, CapsuleLane::status},
        {"cue while coaching", &meeting, {nullptr, false, false, std::nullopt, true, true}, coaching, CapsuleLane::cue},
        {"cue skipped with captions", &meeting, {nullptr, false, false, std::nullopt, true, true}, captions, CapsuleLane::caption},
        {"cue skipped with captions, no caption lane", &meeting, {nullptr, false, false, std::nullopt, true, false}, captions, CapsuleLane::status},
        {"no caption while coaching", &meeting, {nullptr, false, false, std::nullopt, false, true}, coaching, CapsuleLane::status},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.facts.activity = c.activity;
        EXPECT_EQ(PillRules::lane(c.facts, c.prefs), c.lane);
    }
    EXPECT_EQ(PillRules::laneKey(false, &meeting, CapsuleLane::cue, QStringLiteral("c9")), "cue:c9");
    EXPECT_EQ(PillRules::laneKey(true, &meeting, CapsuleLane::cue, QStringLiteral("c9")), "none");
    EXPECT_EQ(PillRules::laneKey(false, nullptr, CapsuleLane::status, {}), "none");
}

TEST(PillRules, LaneNoticesTintsAndClock) {
    L10n::setLanguage(QStringLiteral("en"));
    const PillPrefs coaching{Glance::coaching, false};
    const PillRules::CueFacts important{QStringLiteral("Pricing"), QStringLiteral("Ask about budget"), true};
    const PillRules::CueFacts plain{QStringLiteral("Tip"), QStringLiteral("Summarise"), false};

    const auto warning = PillRules::laneNotice(activity(Kind::Meeting, Phase::Warning), true, QStringLiteral("b"),
                                               important, 2, coaching);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->kind, PillNoticeKind::warning);
    EXPECT_EQ(warning->text, "Recording");
    EXPECT_EQ(warning->tint, PillTint::amber);
    EXPECT_EQ(warning->help, "Review capture status");

    const auto cue = PillRules::laneNotice(activity(Kind::Meeting, Phase::Live), false, std::nullopt, important, 3, coaching);
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->symbol, "exclamationmark.circle.fill");
    EXPECT_EQ(cue->label, "Pricing");
    EXPECT_EQ(cue->tint, PillTint::amber);
    EXPECT_EQ(cue->count, 3);
    EXPECT_EQ(PillRules::laneNotice(activity(Kind::Meeting, Phase::Live), false, std::nullopt, plain, 0, coaching)->symbol,
              "sparkles");
    // Another kind of activity takes only the reveal and bookmark rows.
    EXPECT_FALSE(PillRules::laneNotice(activity(Kind::Call, Phase::Warning), false, std::nullopt, important, 1, coaching));
    EXPECT_EQ(PillRules::laneNotice(activity(Kind::Call, Phase::Live), false, QStringLiteral("Saved"), important, 1, coaching)->kind,
              PillNoticeKind::bookmark);

    struct TintCase {
        const char* name;
        CompanionActivity activity;
        bool overtime;
        bool paused;
        bool expanded;
        PillTint symbol;
        PillTint clock;
        const char* label;
    };
    const std::vector<TintCase> tints{
        {"live meeting", activity(Kind::Meeting, Phase::Live), false, false, false, PillTint::red, PillTint::plain, "Elapsed"},
        {"paused meeting", activity(Kind::Meeting, Phase::Paused), false, true, true, PillTint::amber, PillTint::amber, "Paused at"},
        {"paused past its end", activity(Kind::Meeting, Phase::Paused), true, true, false, PillTint::amber, PillTint::red, "Over the scheduled time"},
        {"overtime call keeps its colour", activity(Kind::Call, Phase::Live), true, false, true, PillTint::whiteOrAccent, PillTint::dockWhite, "Elapsed"},
        {"warning focus", activity(Kind::Focus, Phase::Warning), false, false, false, PillTint::amber, PillTint::plain, "Elapsed"},
    };
    for (const TintCase& c : tints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PillRules::symbolTint(c.activity), c.symbol);
        const PillRules::ClockLook look = PillRules::clockLook(c.activity, c.overtime, c.paused, c.expanded);
        EXPECT_EQ(look.tint, c.clock);
        EXPECT_EQ(look.label, c.label);
    }
    EXPECT_EQ(PillRules::statusTint(activity(Kind::Meeting, Phase::Paused), true), PillTint::accent);
    EXPECT_EQ(PillRules::statusTint(activity(Kind::Meeting, Phase::Paused), false), PillTint::amber);
    EXPECT_EQ(PillRules::statusTint(activity(Kind::Meeting, Phase::Live), false), PillTint::muted);
}

TEST(PillRules, SpokenDurationsCountsAndSizes) {
    L10n::setLanguage(QStringLiteral("en"));
    const std::vector<std::pair<qint64, const char*>> spoken{
        {-5, "0 seconds"}, {1, "1 second"}, {59, "59 seconds"}, {60, "1 minute"}, {3599, "59 minutes"},
        {3600, "1 hour"}, {3660, "1 hour, 1 minute"}, {7325, "2 hours, 2 minutes"}};
    for (const auto& [seconds, text] : spoken) EXPECT_EQ(PillRules::spokenDuration(seconds), text) << seconds;
    EXPECT_EQ(PillRules::cueCountLabel(1), "1 new cue");
    EXPECT_EQ(PillRules::cueCountLabel(12), "12 new cues");

    struct SizeCase {
        HUDPrefs::Size size;
        int title;
        int status;
        double clock;
        int lane;
    };
    for (const SizeCase& c : std::vector<SizeCase>{{HUDPrefs::Size::compact, 12, 11, 13, 11},
                                                   {HUDPrefs::Size::regular, 14, 13, 14, 12},
                                                   {HUDPrefs::Size::large, 19, 18, 18.9, 16}}) {
        EXPECT_EQ(PillRules::titleSize(c.size), c.title);
        EXPECT_EQ(PillRules::statusSize(c.size), c.status);
        EXPECT_DOUBLE_EQ(PillRules::clockSize(c.size), c.clock);
        EXPECT_EQ(PillRules::laneBaseSize(PillRules::scale(c.size)), c.lane);
    }
}

TEST(PillLanes, NoticeTextFitsThenShrinksThenCuts) {
    QFont font;
    font.setPixelSize(12);
    const QString shortText = QStringLiteral("Bookmarked");
    EXPECT_EQ(FittedText::fit(shortText, font, 300, 2), (FittedText::Fit{1, false, 1}));
    // A text that needs three lines at full size but two at 85 % shrinks instead of being cut.
    QString grow = QStringLiteral("word");
    FittedText::Fit shape;
    while (true) {
        shape = FittedText::fit(grow, font, 120, 2);
        if (shape.scale < 1) break;
        grow += QStringLiteral(" word");
    }
    EXPECT_FALSE(shape.elided);
    const QString longText = QString(QStringLiteral("many words here ")).repeated(40);
    EXPECT_TRUE(FittedText::fit(longText, font, 120, 2).elided);

    PillNotice notice;
    notice.label = QString();
    notice.text = QStringLiteral("Ask about budget");
    EXPECT_EQ(notice.leadIn(), "");
    EXPECT_EQ(notice.accessibleLabel(), "Ask about budget");
    notice.label = QStringLiteral("Pricing");
    EXPECT_EQ(notice.leadIn(), "Pricing · ");
    EXPECT_EQ(notice.accessibleLabel(), "Pricing. Ask about budget");
    notice.actionTitle = QStringLiteral("Reconnect");
    EXPECT_FALSE(notice.showsAction());
    notice.onAction = [] {};
    EXPECT_TRUE(notice.showsAction());
    notice.actionTitle.reset();
    EXPECT_FALSE(notice.showsAction());
}

TEST(PillLanes, NoticeOpensOnlyWithAnActionAndHoldToTalkEndsWherever) {
    PillNoticeLane lane;
    lane.resize(300, 30);
    int opened = 0;
    PillNotice notice;
    notice.text = QStringLiteral("Saved");
    notice.count = 0;
    notice.help = QStringLiteral("Open");
    lane.setNotice(notice, false, 1);
    lane.show();
    QTest::mouseClick(lane.body(), Qt::LeftButton);
    EXPECT_TRUE(lane.body()->toolTip().isEmpty());
    EXPECT_TRUE(lane.badge()->isHidden());
    notice.onOpen = [&] { ++opened; };
    notice.count = 99;
    lane.setNotice(notice, false, 1);
    QTest::mouseClick(lane.body(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(lane.body()->toolTip(), "Open");
    EXPECT_EQ(lane.badge()->text(), "99");
    EXPECT_TRUE(lane.actionButton()->isHidden());

    HoldToTalkButton button;
    std::vector<bool> changes;
    button.setInputs(false, Qt::gray, Qt::green, [&](bool pressed) { changes.push_back(pressed); });
    button.show();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(14, 14));
    QTest::mouseMove(&button, QPoint(80, 80));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(80, 80)); // released outside
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(14, 14));
    button.hide(); // the press taken away
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
}

// The meter's bars follow a new level linearly over 0.12 s from where they were; the first levels,
// and every change under Reduce Motion, show at once.
TEST(PillLanes, LevelMeterBarsFollowANewLevelUnlessMotionIsReduced) {
    for (const bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "reduce motion" : "motion");
        ViewEnvironment environment;
        environment.setReduceMotion(calm);
        QWidget host;
        ViewEnvironment::setFor(&host, &environment);
        auto* meter = new PillLevelMeter(&host);
        host.show();
        meter->setLevels(0.95f, 0.3f, false);
        EXPECT_FALSE(meter->isMoving());
        EXPECT_EQ(meter->shownMic(), 5);
        EXPECT_EQ(meter->shownMeeting(), 2);

        meter->setLevels(0.1f, 0.3f, false);
        if (calm) {
            EXPECT_FALSE(meter->isMoving());
            EXPECT_EQ(meter->shownMic(), 1);
        } else {
            ASSERT_TRUE(meter->isMoving());
            // On the frame beat, not the animation driver that ticks at the screen's rate: two
            // steps on consecutive beats, the middle of the course and its end, and only the
            // microphone row moves.
            BeatTimer* steps = meter->stepTimer();
            EXPECT_EQ(PillLevelMeter::kDurationMs, 120);
            EXPECT_EQ(PillLevelMeter::kDurationMs / PillLevelMeter::kSteps, BeatTimer::kIntervalMs);
            EXPECT_EQ(meter->shownMic(), 5);
            QSignalSpy stepped(steps, &BeatTimer::timeout);
            const qint64 firstBeat = steps->beat();
            ASSERT_TRUE(stepped.wait(60000));
            EXPECT_TRUE(meter->isMoving());
            EXPECT_DOUBLE_EQ(meter->shownMic(), 3);
            EXPECT_EQ(meter->shownMeeting(), 2);
            EXPECT_GT(steps->beat(), firstBeat);
            ASSERT_TRUE(stepped.wait(60000));
            EXPECT_FALSE(meter->isMoving());
            EXPECT_EQ(meter->shownMic(), 1);
            EXPECT_EQ(meter->shownMeeting(), 2);
        }
        ViewEnvironment::setFor(&host, nullptr);
    }
}

// On see-through glass a step of the meter paints the meter alone, over its kept picture of the
// glass: nothing beneath it is asked to paint, and what shows is what the glass and the bars make.
TEST(PillLanes, LevelMeterStepsPaintOnlyTheMeterOverItsGlass) {
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(80, 60);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
    HUDPrefs prefs(defaults);
    prefs.setOpacity(0.5);
    auto* holder = new QWidget;
    auto* meter = new PillLevelMeter(holder);
    meter->setGeometry(20, 10, 18, 22);
    auto* plate = new GlassPlate(holder, 12, 0, std::nullopt, prefs, &window);
    plate->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    meter->setLevels(0.1f, 0.1f, false);
    meter->repaint();
    const QImage quiet = window.grab().toImage();

    // Paints of the window's widgets other than the meter.
    struct Others final : QObject {
        QWidget* window;
        QWidget* meter;
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched != meter && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == window)
                ++count;
            return false;
        }
    } others;
    others.window = &window;
    others.meter = meter;
    qApp->installEventFilter(&others);
    meter->setLevels(0.95f, 0.95f, false);
    ASSERT_TRUE(meter->isMoving());
    QSignalSpy steps(meter->stepTimer(), &BeatTimer::timeout);
    ASSERT_TRUE(test::waitUntil([&] { return !meter->isMoving(); }));
    ASSERT_TRUE(test::flushPosted());
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&others);
    EXPECT_EQ(steps.count(), PillLevelMeter::kSteps);
    EXPECT_EQ(others.count, 0);
    EXPECT_EQ(meter->backdropRenders(), 1);

    // Back to the quiet levels, the window shows what it showed before, glass and all.
    meter->setLevels(0.1f, 0.1f, false);
    ASSERT_TRUE(test::waitUntil([&] { return !meter->isMoving(); }));
    EXPECT_EQ(window.grab().toImage(), quiet);
}

// Each state's picture is drawn once and kept: a kept picture still shows the bars and colours of
// the state it stands for.
TEST(PillLanes, LevelMeterPicturesFollowTheBarsAndTheSurface) {
    ViewEnvironment environment;
    environment.setReduceMotion(true);
    QWidget host;
    ViewEnvironment::setFor(&host, &environment);
    auto* meter = new PillLevelMeter(&host);
    host.show();
    const auto picture = [&] { return meter->grab().toImage(); };
    meter->setLevels(0.95f, 0.3f, false);
    const QImage loud = picture();
    meter->setLevels(0.95f, 0.3f, true);
    const QImage loudOnDark = picture();
    EXPECT_NE(loudOnDark, loud);
    meter->setLevels(0.1f, 0.3f, false);
    const QImage quiet = picture();
    EXPECT_NE(loud, quiet);
    meter->setLevels(0.95f, 0.3f, false);
    EXPECT_EQ(picture(), loud);
    meter->setLevels(0.95f, 0.3f, true);
    EXPECT_EQ(picture(), loudOnDark);
    meter->setLevels(0.1f, 0.3f, false);
    EXPECT_EQ(picture(), quiet);
    ViewEnvironment::setFor(&host, nullptr);
}

class CapsuleTest : public ::testing::Test {
protected:
    CapsuleTest() {
        L10n::setLanguage(QStringLiteral("en"));
        capsule = std::make_unique<CompanionCapsule>(prefs, clock);
        capsule->resize(520, 60);
        capsule->show();
    }
    CompanionCapsule::Inputs meetingInputs(bool expanded) {
        CompanionCapsule::Inputs in;
        in.activity = activity(Kind::Meeting, Phase::Live);
        in.expanded = expanded;
        in.canCapture = true;
        in.onPause = [this] { ++pauses; };
        in.onExpand = [this] { ++expands; };
        return in;
    }
    // What the clock's advance woke has run by its end; what it posted runs here.
    void settle() { ASSERT_TRUE(test::flushPosted()); }

    test::TempDefaults defaults;
    HUDPrefs prefs{*defaults};
    test::ManualClock clock;
    std::unique_ptr<CompanionCapsule> capsule;
    int pauses = 0;
    int expands = 0;
};

// Levels alone reach only the meter, and the meter repaints only when the bars it lights change;
// a pill that shows no levels keeps none.
TEST_F(CapsuleTest, LevelsAloneMoveOnlyTheMeterAndOnlyWhenItsBarsChange) {
    auto in = meetingInputs(false);
    in.micLevel = 0.95f;
    in.meetingLevel = 0.3f;
    capsule->setInputs(in);
    QCoreApplication::processEvents();
    // The meter has no meta-object of its own, so findChild cannot tell it from other widgets.
    const auto findMeter = [&]() -> PillLevelMeter* {
        for (QWidget* w : capsule->findChildren<QWidget*>())
            if (auto* m = dynamic_cast<PillLevelMeter*>(w)) return m;
        return nullptr;
    };
    PillLevelMeter* meter = findMeter();
    ASSERT_TRUE(meter);
    bench::PaintCounter paints(capsule.get());

    capsule->setLevels(0.96f, 0.31f); // the same bars lit
    QCoreApplication::processEvents();
    EXPECT_EQ(meter->mic(), 0.96f);
    EXPECT_EQ(capsule->inputs().micLevel, 0.96f);
    EXPECT_FALSE(meter->isMoving());
    EXPECT_EQ(paints.otherPaints, 0);

    capsule->setLevels(0.1f, 0.31f);
    EXPECT_EQ(meter->mic(), 0.1f);
    EXPECT_EQ(capsule->inputs().meetingLevel, 0.31f);
    EXPECT_TRUE(meter->isMoving() || meter->shownMic() == 1);

    capsule->setInputs(meetingInputs(true)); // expanded: the symbol, no meter
    capsule->setLevels(0.5f, 0.5f);
    EXPECT_FALSE(capsule->inputs().micLevel.has_value());
    EXPECT_EQ(findMeter(), nullptr);
}

// The host hands every input over at each of its changes and clock ticks, with new closures each
// time: inputs that show nothing new rebuild and paint nothing, a clock tick repaints only where
// the clock is, and a changed environment is picked up even with the same inputs.
TEST_F(CapsuleTest, InputsThatShowNothingNewRebuildAndPaintNothing) {
    int laneUpdates = 0;
    capsule->setCaptionLane(new QLabel(QStringLiteral("words")),
                            [&](const CompanionCapsule::Inputs&, double) { ++laneUpdates; });
    CompanionCapsule::Inputs in = meetingInputs(false);
    in.captionLane = true;
    capsule->setInputs(in);
    settle();
    QCoreApplication::processEvents(); // the repaints, posted at low priority
    ASSERT_EQ(capsule->lane(), CapsuleLane::caption);
    bench::PaintCounter paints(capsule.get(), {capsule->clockLabel()});
    const int built = laneUpdates;

    in.onPause = [] {};
    capsule->setInputs(in);
    settle();
    QCoreApplication::processEvents(); // the repaints, posted at low priority
    EXPECT_EQ(laneUpdates, built);
    EXPECT_EQ(paints.expectedPaints + paints.otherPaints, 0);

    in.activity = activity(Kind::Meeting, Phase::Live, 76);
    capsule->setInputs(in);
    settle();
    QCoreApplication::processEvents(); // the repaints, posted at low priority
    EXPECT_EQ(capsule->clockLabel()->text(), "1:16");
    EXPECT_EQ(paints.otherPaints, 0);

    ViewEnvironment environment;
    ViewEnvironment::setFor(capsule.get(), &environment);
    capsule->setInputs(in);
    const int before = laneUpdates;
    environment.setIncreaseContrast(true);
    capsule->setInputs(in);
    EXPECT_GT(laneUpdates, before);
    ViewEnvironment::setFor(capsule.get(), nullptr);
}

// Each layout of the pill is a layout of every layer of its see-through window: a second of the
// clock, or a refresh that changes no size (the clock turning to its overtime tint), lays nothing
// out. The clock's digits sit in equal cells, so only a digit more widens it.
TEST_F(CapsuleTest, TheClockAndARefreshThatMovesNothingLayNothingOut) {
    struct LayoutRequests final : QObject {
        explicit LayoutRequests(QWidget* root) : root(root) { qApp->installEventFilter(this); }
        ~LayoutRequests() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
                (watched == root || root->isAncestorOf(static_cast<QWidget*>(watched))))
                ++count;
            return false;
        }
        QWidget* root;
        int count = 0;
    };
    auto in = meetingInputs(false);
    capsule->setInputs(in);
    settle();
    QCoreApplication::processEvents();
    QLabel* clock = capsule->clockLabel();
    const int width = clock->width();
    LayoutRequests layouts(capsule.get());
    const auto show = [&] {
        capsule->setInputs(in);
        settle();
        QCoreApplication::processEvents();
    };
    for (qint64 second : {76, 77, 81}) {
        in.activity = activity(Kind::Meeting, Phase::Live, second);
        show();
    }
    EXPECT_EQ(clock->text(), "1:21");
    EXPECT_EQ(clock->width(), width);
    const int refreshes = capsule->refreshes();
    const QColor tint = clock->palette().color(QPalette::WindowText);
    in.overtime = true;
    show();
    EXPECT_GT(capsule->refreshes(), refreshes);
    EXPECT_NE(clock->palette().color(QPalette::WindowText), tint);
    EXPECT_EQ(layouts.count, 0);

    in.activity = activity(Kind::Meeting, Phase::Live, 600);
    show();
    EXPECT_EQ(clock->text(), "10:00");
    EXPECT_GT(clock->width(), width);
    EXPECT_GE(layouts.count, 1);
}

TEST_F(CapsuleTest, PinNoticeLastsItsTimeAndGoesWithTheExpandedPill) {
    capsule->setInputs(meetingInputs(true));
    EXPECT_EQ(capsule->statusLabel()->text(), "Recording");
    capsule->pinToggle()->click();
    EXPECT_TRUE(prefs.pinned());
    EXPECT_EQ(capsule->statusLabel()->text(), "Pinned · stays open while you work elsewhere");
    clock.advance(2000ms);
    // A second pin within the time starts a fresh one.
    capsule->pinToggle()->click();
    EXPECT_FALSE(prefs.pinned());
    clock.advance(1000ms);
    settle();
    EXPECT_EQ(capsule->pinNotice(), "Unpinned · closes when you click elsewhere");
    clock.advance(1700ms);
    ASSERT_TRUE(test::waitUntil([&] { return !capsule->pinNotice(); }));
    EXPECT_EQ(capsule->statusLabel()->text(), "Recording");

    capsule->pinToggle()->click();
    capsule->setInputs(meetingInputs(false));
    EXPECT_FALSE(capsule->pinNotice());
}

TEST_F(CapsuleTest, TheEyeArmsForFourSecondsThenConfirms) {
    prefs.setPrivateMode(true);
    capsule->setInputs(meetingInputs(false));
    EXPECT_EQ(capsule->chevron()->toolTip(), "Private details are hidden. Click to show them.");
    capsule->chevron()->click();
    EXPECT_TRUE(capsule->revealArmed());
    EXPECT_EQ(expands, 0);
    EXPECT_EQ(capsule->lane(), CapsuleLane::reveal);
    clock.advance(4s);
    ASSERT_TRUE(test::waitUntil([&] { return !capsule->revealArmed(); }));
    // Too late: the next click arms again.
    capsule->chevron()->click();
    EXPECT_TRUE(prefs.privateMode());
    capsule->chevron()->click();
    EXPECT_FALSE(prefs.privateMode());
    EXPECT_FALSE(capsule->revealArmed());
    EXPECT_EQ(capsule->chevron()->toolTip(), "Show details");
    capsule->chevron()->click();
    EXPECT_EQ(expands, 1);

    // Private mode turned on elsewhere while armed disarms.
    prefs.setPrivateMode(true);
    capsule->chevron()->click();
    prefs.setPrivateMode(false);
    EXPECT_FALSE(capsule->revealArmed());
}

TEST_F(CapsuleTest, CaptureButtonsAndShortcutsOnlyWhileExpandedOnACapture) {
    capsule->setInputs(meetingInputs(false));
    EXPECT_FALSE(capsule->pauseShortcut()->isEnabled());
    EXPECT_TRUE(capsule->pauseButton()->isHidden());
    EXPECT_EQ(capsule->laneStatusLabel()->text(), "Recording");
    EXPECT_EQ(capsule->spokenValue(), "1 minute");

    CompanionCapsule::Inputs in = meetingInputs(true);
    in.paused = true;
    in.changingCapture = true;
    capsule->setInputs(in);
    EXPECT_TRUE(capsule->pauseShortcut()->isEnabled());
    EXPECT_TRUE(capsule->bookmarkShortcut()->isEnabled());
    EXPECT_EQ(capsule->pauseButton()->toolTip(), "Resume capture");
    EXPECT_FALSE(capsule->pauseButton()->isEnabled());
    EXPECT_EQ(capsule->clockLabel()->text(), "1:15");
    EXPECT_EQ(capsule->clockLabel()->palette().color(QPalette::WindowText), Color::warning().resolve(capsule.get()));

    in.canCapture = false;
    capsule->setInputs(in);
    EXPECT_FALSE(capsule->pauseShortcut()->isEnabled());

    // Without an activity only the chevron (and the pin when expanded) remain.
    CompanionCapsule::Inputs none;
    none.expanded = true;
    capsule->setInputs(none);
    EXPECT_FALSE(capsule->titleLabel()->isVisible());
    EXPECT_TRUE(capsule->pinToggle()->isVisible());
    EXPECT_TRUE(capsule->chevron()->isVisible());
}

// The cue count is a capsule fitted to its number (3 above and below the text, 7 beside it),
// centred in the taller row, not a box as tall as the row.
TEST_F(CapsuleTest, TheCueCountIsACapsuleFittedToItsNumber) {
    for (const bool expanded : {true, false}) {
        CompanionCapsule::Inputs in = meetingInputs(expanded);
        in.cuesWaiting = 3;
        in.onHoldToTalk = [](bool) {};
        capsule->setInputs(in);
        settle();
        QLabel* badge = capsule->cueBadge();
        if (!badge->isVisible()) continue; // the collapsed pill shows no cue row
        const QFontMetrics metrics(badge->font());
        EXPECT_EQ(badge->height(), metrics.height() + 2 * 3 + 2) << expanded;
        EXPECT_EQ(badge->width(), std::max(badge->height(), metrics.horizontalAdvance(QStringLiteral("3")) + 2 * 7 + 2));
        const QWidget* row = badge->parentWidget();
        EXPECT_LT(badge->height(), row->height());
        EXPECT_LE(std::abs(badge->geometry().center().y() - row->rect().center().y()), 1);
    }
}

TEST_F(CapsuleTest, CueOpensTheTranscriptOrExpandsAndTheCueRowCounts) {
    prefs.setGlanceMode(Glance::coaching);
    int transcripts = 0;
    CompanionCapsule::Inputs in = meetingInputs(false);
    in.cuePreview = CompanionCapsule::CuePreview{QStringLiteral("c1"), QStringLiteral("Pricing"), QStringLiteral("Ask"), false};
    in.cuesWaiting = 1;
    in.onOpenTranscript = [&] { ++transcripts; };
    capsule->setInputs(in);
    EXPECT_EQ(capsule->laneKey(), "cue:c1");
    EXPECT_EQ(capsule->cueBadge()->toolTip(), "1 new cue");
    EXPECT_TRUE(capsule->holdToTalk()->isHidden());
    capsule->noticeLane()->body()->click();
    EXPECT_EQ(transcripts, 1);
    in.canCapture = false;
    capsule->setInputs(in);
    capsule->noticeLane()->body()->click();
    EXPECT_EQ(expands, 1);
}

// A new lane cross-fades the collapsed row and a pin notice the status line: the new content is in
// place at once, fading in on the quick ease-out while the picture of the old one fades out over it
// in its old place; a change that keeps the lane does not fade. Under Reduce Motion both switch at
// once with nothing drawn over them.
TEST_F(CapsuleTest, LaneAndPinNoticeChangesCrossFadeUnlessMotionIsReduced) {
    const AnimationCurve& quick = Animation::quick();
    struct Step {
        const char* name;
        std::function<void()> setup;
        std::function<void()> change;
        PillCrossFade* fading;
        PillCrossFade* still;
        QWidget* target;
        std::function<bool()> switched;
    };
    for (const bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "reduce motion" : "motion");
        ViewEnvironment environment;
        environment.setReduceMotion(calm);
        ViewEnvironment::setFor(capsule.get(), &environment);
        if (prefs.pinned()) prefs.setPinned(false);
        capsule->setInputs(meetingInputs(false));
        // Leave no fade running from the setup.
        for (PillCrossFade* fade : {capsule->rowFade(), capsule->statusFade()})
            if (fade->isFading()) fade->timeLine()->setCurrentTime(quick.durationMs);
        ASSERT_EQ(capsule->lane(), CapsuleLane::status);

        CompanionCapsule::Inputs bookmarked = meetingInputs(false);
        bookmarked.bookmarkNote = QStringLiteral("Bookmarked");
        CompanionCapsule::Inputs ticked = bookmarked;
        ticked.activity = activity(Kind::Meeting, Phase::Live, 76);
        const std::vector<Step> steps{
            {"status to bookmark", [] {}, [&] { capsule->setInputs(bookmarked); }, capsule->rowFade(), capsule->statusFade(),
             capsule->activityRow(), [&] { return capsule->noticeLane()->isVisible() && capsule->laneStatusLabel()->isHidden(); }},
            {"expanded, pinned",
             [&] {
                 capsule->setInputs(meetingInputs(true));
                 if (capsule->rowFade()->isFading()) capsule->rowFade()->timeLine()->setCurrentTime(quick.durationMs);
             },
             [&] { capsule->pinToggle()->click(); },
             capsule->statusFade(), capsule->rowFade(), capsule->statusLabel(),
             [&] { return capsule->statusLabel()->text() == "Pinned · stays open while you work elsewhere"; }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.setup();
            capsule->layout()->activate();
            const QRect before = step.target->geometry();
            step.change();
            EXPECT_TRUE(step.switched());
            EXPECT_FALSE(step.still->isFading());
            if (calm) {
                EXPECT_FALSE(step.fading->isFading());
                EXPECT_FALSE(step.target->graphicsEffect());
                EXPECT_FALSE(step.fading->isVisible());
                continue;
            }
            ASSERT_TRUE(step.fading->isFading());
            QTimeLine* motion = step.fading->timeLine();
            motion->setPaused(true);
            EXPECT_EQ(motion->duration(), 180);
            // A few steps on a slow timer, never the screen's rate: each step renders the target anew.
            EXPECT_GE(motion->updateInterval(), 40);
            EXPECT_TRUE(step.fading->isVisible());
            EXPECT_EQ(step.fading->geometry(), before);
            EXPECT_FALSE(step.fading->outgoing().isNull());
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(step.target->graphicsEffect());
            ASSERT_TRUE(effect);
            EXPECT_DOUBLE_EQ(effect->opacity(), 0);

            motion->setCurrentTime(90);
            const qreal half = quick.easing.valueForProgress(0.5);
            EXPECT_GT(half, 0.5) << "eases out";
            EXPECT_DOUBLE_EQ(step.fading->progress(), half);
            EXPECT_DOUBLE_EQ(effect->opacity(), half);

            motion->setCurrentTime(quick.durationMs);
            EXPECT_FALSE(step.fading->isFading());
            EXPECT_FALSE(step.fading->isVisible());
            EXPECT_TRUE(step.fading->outgoing().isNull());
            EXPECT_FALSE(step.target->graphicsEffect());
            EXPECT_DOUBLE_EQ(step.fading->progress(), 1);
        }

        // The clock moving on keeps the lane: no fade.
        capsule->setInputs(bookmarked);
        if (capsule->rowFade()->isFading()) capsule->rowFade()->timeLine()->setCurrentTime(quick.durationMs);
        capsule->setInputs(ticked);
        EXPECT_EQ(capsule->clockLabel()->text(), "1:16");
        EXPECT_FALSE(capsule->rowFade()->isFading());
        ViewEnvironment::setFor(capsule.get(), nullptr);
    }
}

} // namespace
} // namespace pemmo

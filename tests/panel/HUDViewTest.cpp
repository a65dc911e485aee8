// The meeting panel's root view: its rules as tables, then the view the controller hosts, offscreen,
// against a real coordinator, view model and controller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QScrollArea>
#include <cmath>

#include "bench/support/PaintCounter.h"
#include "companionviews/CompanionActivityDetail.h"
#include "foundation/Formatting.h"
#include <QTest>
#include <QPointer>
#include "ui/ArmedButton.h"
#include "panel/HUDHeaderControls.h"
#include "panel/HUDControllerRig.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDSectionTabs.h"
#include "panel/HUDView.h"
#include "panel/LiveCaptionLane.h"
#include "panel/TailTicker.h"
#include "support/TestSupport.h"
#include <QJsonObject>
#include "ui/IconButton.h"
#include "ui/AccentButton.h"
#include "ui/CompanionDockShape.h"
#include "ui/Glass.h"
#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {
namespace {

using Kind = RecordingCoordinator::Phase::Kind;
using Section = HUDViewModel::Section;
using Size = HUDPrefs::Size;
using Host = HUDView::Host;
using Form = HUDView::Form;

// ---- Rules.

TEST(HUDViewRules, TextSizesFollowThePanelSizeWithTheirFloors) {
    struct Case {
        qreal base, floor;
        int compact, regular, large;
    };
    for (const Case& c : {Case{13, 11, 11, 13, 18}, Case{14, 12, 12, 14, 19}, Case{11, 11, 11, 11, 15},
                          Case{12, 11, 11, 12, 16}}) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(HUDView::textSize(c.base, c.floor, Size::compact), c.compact);
        EXPECT_EQ(HUDView::textSize(c.base, c.floor, Size::regular), c.regular);
        EXPECT_EQ(HUDView::textSize(c.base, c.floor, Size::large), c.large);
    }
    EXPECT_DOUBLE_EQ(HUDView::textScale(Size::compact), 0.82);
    EXPECT_DOUBLE_EQ(HUDView::textScale(Size::large), 1.35);
}

TEST(HUDViewRules, AGoalCountsAsAddressedOnlyForTrueNonZeroOrAYesText) {
    JSONValue::Object progress{{"0", JSONValue(true)},           {"1", JSONValue(2.0)},
                               {"2", JSONValue(QString("1"))},   {"3", JSONValue(QString("YES"))},
                               {"4", JSONValue(QString("True"))}, {"5", JSONValue(false)},
                               {"6", JSONValue(0.0)},            {"7", JSONValue(QString("no"))},
                               {"8", JSONValue()},               {"9", JSONValue(JSONValue::Object{{"a", JSONValue(true)}})}};
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(HUDView::isGoalAddressed(progress, i)) << i;
    for (int i = 5; i <= 10; ++i) EXPECT_FALSE(HUDView::isGoalAddressed(progress, i)) << i;
    EXPECT_FALSE(HUDView::isGoalAddressed(progress, -1));
    // An entry beyond the last goal counts for nothing.
    EXPECT_EQ(HUDView::goalsAddressed(progress, 2), 2);
    EXPECT_EQ(HUDView::goalsAddressed(JSONValue::Object{{"7", JSONValue(true)}}, 3), 0);
}

TEST(HUDViewRules, TheSectionAndPhaseChooseTheHost) {
    struct Case {
        Section section;
        Kind phase;
        Host host;
    };
    for (const Case& c : {Case{Section::oru, Kind::live, Host::assistant}, Case{Section::oru, Kind::idle, Host::assistant},
                          Case{Section::oru, Kind::stopping, Host::scroll}, Case{Section::oru, Kind::finalizing, Host::scroll},
                          Case{Section::oru, Kind::done, Host::scroll}, Case{Section::transcript, Kind::live, Host::transcript},
                          Case{Section::transcript, Kind::done, Host::transcript}, Case{Section::now, Kind::live, Host::scroll},
                          Case{Section::summary, Kind::done, Host::scroll}, Case{Section::details, Kind::live, Host::scroll}}) {
        EXPECT_EQ(HUDView::contentHost(c.section, c.phase), c.host)
            << HUDViewModel::rawValue(c.section).toStdString() << " " << int(c.phase);
    }
    // After the meeting the now section is the review; the details follow the capture method.
    using Page = HUDSectionContent::Page;
    EXPECT_EQ(HUDSectionContent::pageFor(Section::now, true, CaptureMethod::mac), Page::review);
    EXPECT_EQ(HUDSectionContent::pageFor(Section::now, false, CaptureMethod::mac), Page::now);
    EXPECT_EQ(HUDSectionContent::pageFor(Section::details, false, CaptureMethod::notetaker), Page::notetakerDetails);
    EXPECT_EQ(HUDSectionContent::pageFor(Section::details, false, CaptureMethod::mac), Page::captureDetails);
}

TEST(HUDViewRules, TheActivityPhaseAndMethodChooseTheForm) {
    using A = CompanionActivity::Kind;
    struct Case {
        std::optional<A> activity;
        Kind phase;
        CaptureMethod method;
        Form form;
    };
    for (const Case& c : {Case{A::Upcoming, Kind::idle, CaptureMethod::mac, Form::activityDetail},
                          Case{A::Focus, Kind::live, CaptureMethod::mac, Form::activityDetail},
                          Case{A::Call, Kind::waiting, CaptureMethod::notetaker, Form::activityDetail},
                          Case{A::Meeting, Kind::waiting, CaptureMethod::mac, Form::notetaker},
                          Case{A::Meeting, Kind::preparing, CaptureMethod::notetaker, Form::notetaker},
                          Case{A::Meeting, Kind::preparing, CaptureMethod::mac, Form::meeting},
                          Case{std::nullopt, Kind::waiting, CaptureMethod::notetaker, Form::notetaker},
                          Case{A::Meeting, Kind::live, CaptureMethod::notetaker, Form::meeting},
                          Case{A::Meeting, Kind::done, CaptureMethod::mac, Form::meeting}}) {
        EXPECT_EQ(HUDView::form(c.activity, c.phase, c.method), c.form) << int(c.phase);
    }
}

TEST(HUDViewRules, OvertimeAndWaitingLongStartAfterTheirLimits) {
    EXPECT_FALSE(HUDView::overtime(std::nullopt, 99999));
    EXPECT_FALSE(HUDView::overtime(1800, 1800));
    EXPECT_TRUE(HUDView::overtime(1800, 1801));
    EXPECT_FALSE(HUDView::overtime(1800, 12));

    const QDateTime now(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    EXPECT_FALSE(HUDView::waitingLong(std::nullopt, now));
    EXPECT_FALSE(HUDView::waitingLong(now.addSecs(-90), now));
    EXPECT_TRUE(HUDView::waitingLong(now.addSecs(-91), now));
}

TEST(HUDViewRules, TheCapsuleTapOpensDetailsThenCuesElseToggles) {
    using Tap = HUDView::CapsuleTap;
    EXPECT_EQ(HUDView::capsuleTap(false, true, 3), Tap::details);
    EXPECT_EQ(HUDView::capsuleTap(false, false, 3), Tap::cues);
    EXPECT_EQ(HUDView::capsuleTap(false, false, 0), Tap::toggle);
    // Open, a tap always closes.
    EXPECT_EQ(HUDView::capsuleTap(true, true, 3), Tap::toggle);

    EXPECT_TRUE(HUDView::canReconnect(true, true));
    EXPECT_FALSE(HUDView::canReconnect(true, false));
    EXPECT_FALSE(HUDView::canReconnect(false, true));
}

TEST(HUDViewRules, TabsBadgeDotAndStrip) {
    EXPECT_EQ(HUDView::liveTabs(), (QList<Section>{Section::now, Section::transcript, Section::people, Section::oru}));
    EXPECT_EQ(HUDView::reviewTabs(), (QList<Section>{Section::summary, Section::transcript}));
    EXPECT_EQ(HUDView::nowBadge(0), std::nullopt);
    EXPECT_EQ(HUDView::nowBadge(1), 1);
    EXPECT_TRUE(HUDView::peopleDot(0, 1));
    EXPECT_TRUE(HUDView::peopleDot(2, 0));
    EXPECT_FALSE(HUDView::peopleDot(0, 0));
    EXPECT_TRUE(HUDView::showsMeetingStrip(false, false, 1));
    EXPECT_TRUE(HUDView::showsMeetingStrip(true, false, 0));
    EXPECT_FALSE(HUDView::showsMeetingStrip(false, false, 0));
}

TEST(HUDViewRules, CapsuleInputsByPhaseMethodPrivacyAndPause) {
    HUDView::CapsuleFacts base;
    base.activity = CompanionActivity(QStringLiteral("meeting:e1"), CompanionActivity::Kind::Meeting,
                                      CompanionActivity::Phase::Live, QStringLiteral("Acme"));
    base.captionLane = true;
    base.caption = LiveCaption{QStringLiteral("Dana"), QStringLiteral("spk_1"), false, QStringLiteral("Hi"), false, {}};
    base.capsuleStatus = QStringLiteral("Recording · Zoom");
    base.micLevel = 0.4f;
    base.meetingLevel = 0.2f;
    base.cuesWhileCollapsed = 2;
    base.bookmarks = 3;
    base.cuePreview = HUDViewModel::CueFlash{QStringLiteral("nudge:1"), QStringLiteral("Oru"), QStringLiteral("Ask"), false};
    base.goalCounts = JSONValue::Object{{"0", JSONValue(true)}, {"1", JSONValue(false)}};
    base.goalsTotal = 2;
    base.scheduledDuration = 60;
    base.elapsed = 61;

    struct Case {
        Kind phase;
        CaptureMethod method;
        bool privateMode;
        bool paused;
        bool canCapture, levels, counts, status, cue;
    };
    const Case cases[] = {
        {Kind::live, CaptureMethod::mac, false, false, true, true, true, true, true},
        {Kind::live, CaptureMethod::mac, false, true, true, false, true, true, true},
        {Kind::live, CaptureMethod::mac, true, false, true, false, true, true, false},
        {Kind::live, CaptureMethod::notetaker, false, false, true, false, true, true, true},
        {Kind::preparing, CaptureMethod::mac, false, false, false, false, false, false, true},
        {Kind::connecting, CaptureMethod::mac, false, false, false, false, false, false, true},
        {Kind::waiting, CaptureMethod::notetaker, false, false, false, false, false, false, true},
        {Kind::stopping, CaptureMethod::mac, false, false, false, false, false, false, true},
        {Kind::done, CaptureMethod::mac, true, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.phase) << " " << int(c.method) << " " << c.privateMode << " " << c.paused);
        HUDView::CapsuleFacts f = base;
        f.phase = c.phase;
        f.method = c.method;
        f.privateMode = c.privateMode;
        f.paused = c.paused;
        const CompanionCapsule::Inputs in = HUDView::capsuleInputs(f);
        EXPECT_EQ(in.canCapture, c.canCapture);
        EXPECT_EQ(in.micLevel.has_value(), c.levels);
        EXPECT_EQ(in.meetingLevel.has_value(), c.levels);
        EXPECT_EQ(in.cuesWaiting, c.counts ? 2 : 0);
        EXPECT_EQ(in.bookmarks, c.counts ? 3 : 0);
        EXPECT_EQ(in.expandedStatus.has_value(), c.status);
        EXPECT_EQ(in.cuePreview.has_value(), c.cue);
        EXPECT_EQ(in.goalsAddressed, 1);
        EXPECT_EQ(in.goalsTotal, 2);
        EXPECT_TRUE(in.overtime);
    }
    // No caption without the caption lane; reconnect only when nothing else is wrong.
    HUDView::CapsuleFacts f = base;
    f.captionLane = false;
    f.degraded = f.reconnectExhausted = true;
    EXPECT_FALSE(HUDView::capsuleInputs(f).caption.has_value());
    EXPECT_TRUE(HUDView::capsuleInputs(f).canReconnect);
    f.hasStatusLine = true;
    EXPECT_FALSE(HUDView::capsuleInputs(f).canReconnect);
}

TEST(HUDViewRules, TranscriptInputsSizeBookmarkOnlyLiveOpenOnlySaved) {
    EXPECT_EQ(HUDView::transcriptInputs(Kind::live, false, Size::compact, 1).textSize, 12);
    EXPECT_EQ(HUDView::transcriptInputs(Kind::live, false, Size::regular, 1).textSize, 14);
    EXPECT_EQ(HUDView::transcriptInputs(Kind::live, false, Size::large, 1).textSize, 19);
    struct Case {
        Kind phase;
        bool saved;
        bool bookmark, openAt;
    };
    for (const Case& c : {Case{Kind::live, false, true, false}, Case{Kind::connecting, false, false, false},
                          Case{Kind::stopping, false, false, false}, Case{Kind::done, false, false, false},
                          Case{Kind::done, true, false, true}, Case{Kind::finalizing, true, false, false}}) {
        const auto inputs = HUDView::transcriptInputs(c.phase, c.saved, Size::regular, 0.8);
        EXPECT_EQ(inputs.canBookmark, c.bookmark) << int(c.phase);
        EXPECT_EQ(inputs.canOpenAt, c.openAt) << int(c.phase);
        EXPECT_EQ(inputs.bottomID, "transcript-bottom");
        EXPECT_EQ(inputs.scrollSpace, "transcript-scroll");
        EXPECT_DOUBLE_EQ(inputs.panelOpacity, 0.8);
    }
}

TEST(HUDViewRules, TheDockOutlineKeepsTwentyFourPointsBesideTheNeck) {
    // A housing wider than the panel allows: the neck is W − 48; a short panel: radius H / 2.
    const QPainterPath path = CompanionDockShape(400).path(QRectF(0, 0, 300, 40));
    ASSERT_GE(path.elementCount(), 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(24, 0));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(276, 0));
    // The right shoulder leaves the neck straight down (a quadratic stored as a cubic: its first
    // control point lies two thirds of the way to (e, 12)) and meets the body's top edge at W − r.
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(276, 8));
    EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(280, 12));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 300, 40));
    // A narrow housing keeps its width.
    const QPainterPath wide = CompanionDockShape(180).path(QRectF(0, 0, 440, 120));
    EXPECT_EQ(QPointF(wide.elementAt(0)), QPointF(130, 0));
    EXPECT_EQ(QPointF(wide.elementAt(4)), QPointF(416, 12));
    // Without a housing the outline is a plain rounded shape: its top edge runs straight across
    // where the notch's shoulders would dip.
    const QPainterPath plain = CompanionDockShape(0).path(QRectF(0, 0, 440, 120));
    EXPECT_EQ(plain.boundingRect(), QRectF(0, 0, 440, 120));
    for (const QPointF inside : {QPointF(60, 2), QPointF(220, 2), QPointF(380, 2)}) EXPECT_TRUE(plain.contains(inside));
    EXPECT_FALSE(plain.contains(QPointF(1, 1)));
    EXPECT_FALSE(wide.contains(QPointF(60, 2)));
}

// ---- The hosted view.

struct ViewRig {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    HUDView& view() { return *c.view(); }
    RecordingCoordinator& recorder() { return rig.lives.coordinator(); }
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    void meetingLive() {
        recorder().setPhase(RecordingCoordinator::Phase::of(Kind::live));
        rig.publish(HUDControllerRig::activity("meeting", "e1"));
        ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    }
};

TEST(HUDViewHosted, TheControllerHostsTheRootViewWithTheCapsule) {
    ViewRig r;
    ASSERT_NE(r.c.view(), nullptr);
    r.meetingLive();
    HUDView& view = r.view();
    EXPECT_EQ(view.capsule()->titleLabel()->text(), "Acme meeting e1");
    EXPECT_FALSE(view.currentForm().has_value());
    EXPECT_DOUBLE_EQ(view.appliedTextScale(), 1.0);
    r.rig.prefs.setSize(Size::large);
    ASSERT_TRUE(r.rig.settle([&] { return view.appliedTextScale() == 1.35; }));

    // A tap on the chevron opens the meeting form, with the live tabs; Esc closes it.
    view.capsule()->chevron()->click();
    EXPECT_TRUE(r.c.expanded());
    r.settle();
    EXPECT_EQ(view.currentForm(), Form::meeting);
    EXPECT_EQ(view.currentHost(), Host::scroll);
    ASSERT_NE(view.sectionTabs(), nullptr);
    EXPECT_FALSE(view.sectionTabs()->showsReview());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(r.c.expanded());
    EXPECT_FALSE(view.currentForm().has_value());
    // Esc while collapsed leaves it collapsed.
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(r.c.expanded());
}

TEST(HUDViewHosted, PrivateModeShowsOnlyTheCollapsedCapsule) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    const qreal collapsed = view.capsuleHeight();
    r.c.setExpanded(true);
    r.settle();
    EXPECT_TRUE(view.isOpen());
    EXPECT_LT(collapsed, view.capsuleHeight());
    EXPECT_EQ(view.capsuleCornerRadius(), 24);

    r.rig.prefs.setPrivateMode(true);
    r.settle();
    r.c.setExpanded(true); // the controller closes on private mode; the view must hold even if asked
    r.settle();
    EXPECT_FALSE(view.isOpen());
    EXPECT_FALSE(view.currentForm().has_value());
    EXPECT_FALSE(view.meetingForm() && view.meetingForm()->isVisibleTo(&view));
    EXPECT_DOUBLE_EQ(view.capsuleHeight(), collapsed);
    EXPECT_EQ(view.capsulePlate()->maximumHeight(), int(std::lround(collapsed)));
    EXPECT_EQ(view.capsuleCornerRadius(), 28);
    EXPECT_FALSE(view.capsule()->inputs().expanded);
    EXPECT_FALSE(view.capsule()->inputs().captionLane);
}

TEST(HUDViewHosted, TheMeasuredHeightSizesThePanelAndSmallChangesDoNothing) {
    ViewRig r;
    r.meetingLive();
    r.c.setExpanded(true);
    ASSERT_TRUE(r.rig.settle([&] { return r.c.contentHeight() == r.view().measuredHeight(); }));
    const qreal height = r.c.contentHeight();
    EXPECT_GT(height, r.c.readingHeight());
    for (qreal report : {0.0, -4.0, height + 0.5, height - 0.4}) {
        r.c.setContentHeight(report);
        EXPECT_EQ(r.c.contentHeight(), height) << report;
    }
    r.c.setContentHeight(height + 0.6);
    EXPECT_EQ(r.c.contentHeight(), height + 0.6);
}

TEST(HUDViewHosted, BookmarkFeedbackLastsOneAndAHalfSecondsPerBookmark) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    HUDViewModel& model = r.c.viewModel();
    model.markBookmarkTaken();
    r.settle();
    EXPECT_TRUE(view.bookmarkFeedback());
    EXPECT_TRUE(view.capsule()->inputs().bookmarkFeedback);
    r.rig.lives.clock.advance(std::chrono::milliseconds(1000));
    r.settle();
    model.markBookmarkTaken(); // the first one's reset still comes at its own time
    r.settle();
    r.rig.lives.clock.advance(std::chrono::milliseconds(499));
    r.settle();
    EXPECT_TRUE(view.bookmarkFeedback());
    r.rig.lives.clock.advance(std::chrono::milliseconds(2));
    ASSERT_TRUE(r.rig.settle([&] { return !view.bookmarkFeedback(); }));
    EXPECT_FALSE(view.capsule()->inputs().bookmarkFeedback);
}

TEST(HUDViewHosted, ASectionChangeOrCollapseClosesTheOpacityFlag) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    r.c.setExpanded(true);
    r.settle();
    view.setShowingOpacity(true);
    r.c.viewModel().setSection(Section::people);
    r.settle();
    EXPECT_FALSE(view.showingOpacity());
    view.setShowingOpacity(true);
    r.c.setExpanded(false);
    r.settle();
    EXPECT_FALSE(view.showingOpacity());
}

TEST(HUDViewHosted, TabsChooseSectionsAndTheCurrentTabStillExpands) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    r.c.setExpanded(true);
    r.settle();
    HUDViewModel& model = r.c.viewModel();
    int expands = 0;
    auto previous = model.onExpand;
    model.onExpand = [&] {
        expands += 1;
        previous();
    };
    HUDSectionTabs& tabs = *view.sectionTabs();
    tabs.tab(Section::now)->click();
    EXPECT_EQ(expands, 1);
    EXPECT_EQ(model.section(), Section::now);
    tabs.tab(Section::transcript)->click();
    r.settle();
    EXPECT_EQ(model.section(), Section::transcript);
    EXPECT_EQ(view.currentHost(), Host::transcript);
    EXPECT_TRUE(tabs.tab(Section::transcript)->isSelectedTab());
    EXPECT_FALSE(tabs.tab(Section::now)->isSelectedTab());
    tabs.tab(Section::oru)->click();
    r.settle();
    EXPECT_EQ(view.currentHost(), Host::assistant);
    EXPECT_EQ(expands, 3);

    // The selection fill slides to a newly chosen tab, and moves at once with Reduce Motion.
    tabs.tab(Section::people)->click();
    EXPECT_TRUE(tabs.isSliding());
    ViewEnvironment still;
    still.setReduceMotion(true);
    ViewEnvironment::setFor(&view, &still);
    tabs.tab(Section::now)->click();
    EXPECT_FALSE(tabs.isSliding());
    const HUDSectionTab* now = tabs.tab(Section::now);
    EXPECT_EQ(tabs.selectionRect(), QRectF(now->rect()).translated(now->mapTo(&tabs, QPoint(0, 0))));
    ViewEnvironment::setFor(&view, nullptr);

    // After the meeting the review tabs replace the strip, and the assistant moves into the scroll host.
    r.recorder().setPhase(RecordingCoordinator::Phase::of(Kind::stopping));
    r.settle();
    EXPECT_TRUE(tabs.showsReview());
    model.setSection(Section::oru);
    r.settle();
    EXPECT_EQ(view.currentHost(), Host::scroll);
    EXPECT_EQ(view.sectionContent()->page(), HUDSectionContent::Page::assistant);
}

// The first click on "End & review" shows "End now?" at once, and it stays while the meeting
// ticks on (a new activity value each second) until its three seconds are over.
TEST(HUDViewHosted, TheArmedEndButtonSurvivesTheMeetingsTicks) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    r.c.setExpanded(true);
    r.settle();
    ASSERT_EQ(view.currentForm(), Form::meeting);
    HUDHeaderControls* controls = view.headerControls();
    ASSERT_TRUE(controls);
    QPointer<ArmedButton> end = controls->endButton();
    ASSERT_TRUE(end && end->isVisible());
    QTest::mouseClick(end, Qt::LeftButton, {}, end->rect().center());
    EXPECT_TRUE(end->isArmed());
    EXPECT_EQ(end->currentTitle(), QStringLiteral("End now?"));
    for (qint64 tick = 1; tick <= 2; ++tick) {
        r.rig.publish(HUDControllerRig::activity("meeting", "e1", tick));
        r.settle();
        r.settle();
        ASSERT_TRUE(end);
        EXPECT_TRUE(end->isVisible()) << tick;
        EXPECT_TRUE(end->isArmed()) << tick;
    }
    EXPECT_EQ(view.headerControls()->endButton(), end.data());
}

// The activity's clock makes a new value every second: it reaches the capsule's clock, and nothing
// else of the view is brought up to date for it; a change beyond the clock still is.
TEST(HUDViewHosted, TheActivitysClockReachesOnlyTheCapsule) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    r.c.setExpanded(true);
    r.settle();
    auto* clock = view.capsule()->findChild<QLabel*>(QStringLiteral("capsuleClock"));
    ASSERT_TRUE(clock);
    int syncs = 0;
    QObject::connect(&view, &HUDView::updated, [&] { ++syncs; });
    const int capsuleSyncs = view.capsuleSyncs();
    for (qint64 tick = 61; tick <= 63; ++tick) {
        r.rig.publish(HUDControllerRig::activity("meeting", "e1", tick));
        Q_EMIT r.recorder().elapsedChanged(); // the recording's own tick, short of any scheduled end
        r.settle();
        EXPECT_EQ(clock->text(), formatDuration(tick)) << tick;
    }
    EXPECT_EQ(syncs, 0);
    // Neither tick gathers the capsule's other inputs (caption, goals, status) again, and the
    // capsule writes only the time again.
    EXPECT_EQ(view.capsuleSyncs(), capsuleSyncs);
    EXPECT_EQ(view.capsule()->clockRefreshes(), 3);
    EXPECT_EQ(view.currentForm(), Form::meeting);

    auto renamed = HUDControllerRig::activity("meeting", "e1", 64);
    renamed->title = QStringLiteral("Acme renewal");
    r.rig.publish(renamed);
    r.settle();
    EXPECT_GE(syncs, 1);
    EXPECT_EQ(view.capsule()->titleLabel()->text(), "Acme renewal");
}

// Which widgets of a window were asked to paint, and how often.
class PaintsByWidget final : public QObject {
public:
    explicit PaintsByWidget(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintsByWidget() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_)
            painted[static_cast<QWidget*>(watched)] += 1;
        return false;
    }
    // The painted widgets that are neither `allowed` nor inside one of them.
    QList<QWidget*> beyond(const QList<QWidget*>& allowed) const {
        QList<QWidget*> others;
        for (auto it = painted.begin(); it != painted.end(); ++it) {
            const bool inside = std::any_of(allowed.begin(), allowed.end(), [&](QWidget* w) {
                return it.key() == w || w->isAncestorOf(it.key());
            });
            if (!inside) others.append(it.key());
        }
        return others;
    }
    QHash<QWidget*, int> painted;

private:
    QWidget* window_;
};

// While people talk the collapsed panel shows a new line about once a second and its clock ticks:
// each repaints only the pixels it changes (the words, the speaker's tag, the time). The see-through
// layers under them (the glass, the dock's outline, the attention mark) are copied from what they
// drew before, not drawn again, the capsule writes only what moved, and the line's push paints
// nothing but the line.
TEST(HUDViewHosted, ACollapsedLineOrTickRepaintsOnlyWhatItChanges) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r.c.panel(), 60000));
    auto* lane = view.findChild<LiveCaptionLane*>();
    ASSERT_TRUE(lane);
    int line = 0;
    const auto say = [&](const QString& speaker, const QString& text) {
        ++line;
        r.recorder().live().handleMessage(JSONValue::fromAny(QJsonObject{
            {"type", "live_transcript"}, {"result_id", QStringLiteral("u%1").arg(line)}, {"speaker", speaker},
            {"text", text}, {"start_ms", line * 1000}, {"end_ms", line * 1000 + 900}}));
        EXPECT_TRUE(waitUntil([&] { return lane->ticker()->text() == text && !lane->ticker()->isMoving(); }));
        EXPECT_TRUE(flushPosted());
        QCoreApplication::processEvents(); // the repaints, posted at low priority
    };
    say(QStringLiteral("spk_1"), QStringLiteral("Line 1 of the conversation about the renewal and the pricing"));
    ASSERT_EQ(lane->shows(), LiveCaptionLane::Shows::caption);
    const int surfaceDraws = view.surfaceDraws();
    const int plateDraws = view.capsulePlate()->draws();
    const int shapings = lane->ticker()->shapings();
    bench::PaintCounter paints(&view, {lane->ticker(), lane->speakerTag()});

    say(QStringLiteral("spk_2"), QStringLiteral("Line 2 of the conversation about the renewal and the rollout"));
    EXPECT_GT(paints.expectedPaints, 0);
    EXPECT_EQ(paints.otherPaints, 0);
    // The line was shaped once, however many steps its push took.
    EXPECT_EQ(lane->ticker()->shapings(), shapings + 1);

    paints.reset();
    paints.setExpected({view.capsule()->clockLabel()});
    const int refreshes = view.capsule()->refreshes();
    r.rig.publish(HUDControllerRig::activity("meeting", "e1", 75));
    r.settle();
    EXPECT_TRUE(flushPosted());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.capsule()->clockLabel()->text(), formatDuration(75));
    EXPECT_EQ(paints.otherPaints, 0);
    EXPECT_EQ(view.capsule()->refreshes(), refreshes); // the tick wrote only the time
    EXPECT_EQ(view.surfaceDraws(), surfaceDraws);
    EXPECT_EQ(view.capsulePlate()->draws(), plateDraws);

    // The same speaker goes on: the push paints the line alone, and nothing under it is asked to
    // paint (the line lays its kept picture of the glass under what it draws).
    PaintsByWidget alone(&r.c.panel());
    const int backdrops = lane->ticker()->backdropRenders();
    say(QStringLiteral("spk_2"), QStringLiteral("Line 2 of the conversation about the renewal and the rollout in March"));
    EXPECT_GT(alone.painted.value(lane->ticker()), 0);
    for (QWidget* w : alone.beyond({lane->ticker()})) ADD_FAILURE() << w->metaObject()->className() << " painted";
    EXPECT_EQ(lane->ticker()->backdropRenders(), backdrops);
}

// Capture levels change several times a second while recording: they must not cost a panel
// update, and nothing but the capsule's meter may repaint for them. A capture change beyond the
// levels (a pause) still updates the panel.
TEST(HUDViewHosted, CaptureLevelsReachOnlyTheCapsulesMeter) {
    ViewRig r;
    r.meetingLive();
    HUDView& view = r.view();
    r.settle();
    CaptureEngine& capture = r.recorder().capture();
    Q_EMIT capture.changed(); // the model's first look at the capture counts as a change
    r.settle();
    int syncs = 0, modelChanges = 0, levelChanges = 0;
    QObject::connect(&view, &HUDView::updated, [&] { ++syncs; });
    QObject::connect(&view.model(), &HUDViewModel::changed, [&] { ++modelChanges; });
    QObject::connect(&view.model(), &HUDViewModel::levelsChanged, [&] { ++levelChanges; });
    bench::PaintCounter paints(&view); // the levels stay where they were: nothing at all repaints
    for (int chunk = 0; chunk < 3; ++chunk) Q_EMIT capture.changed();
    r.settle();
    EXPECT_EQ(levelChanges, 3);
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(modelChanges, 0);
    EXPECT_EQ(paints.otherPaints, 0);

    capture.setPaused(true);
    r.settle();
    EXPECT_EQ(modelChanges, 1);
    EXPECT_GE(syncs, 1);
    EXPECT_EQ(levelChanges, 3);
    capture.setPaused(false);
}

TEST(HUDViewHosted, NotetakerAndActivityDetailForms) {
    ViewRig r;
    r.recorder().setStateForTesting(CaptureMethod::notetaker, std::nullopt, std::nullopt,
                                    r.rig.lives.clock.now().addSecs(-120));
    r.recorder().setPhase(RecordingCoordinator::Phase::of(Kind::waiting));
    r.rig.publish(HUDControllerRig::activity("meeting", "e1"));
    ASSERT_TRUE(r.rig.settle([&] { return r.c.isVisible(); }));
    r.c.setExpanded(true);
    r.settle();
    EXPECT_EQ(r.view().currentForm(), Form::notetaker);
    ASSERT_NE(r.view().notetakerForm(), nullptr);
    EXPECT_TRUE(r.view().notetakerForm()->isVisibleTo(&r.view()));

    // An upcoming meeting opens on its detail, which offers joining.
    r.recorder().setPhase(RecordingCoordinator::Phase::idle());
    r.rig.publish(HUDControllerRig::activity("upcoming", "e2"));
    r.settle(); // the controller hears of the new activity (and closes) before it is opened again
    ASSERT_EQ(r.c.activityStore().current()->kind, CompanionActivity::Kind::Upcoming);
    r.c.setExpanded(true);
    r.settle();
    EXPECT_EQ(r.view().currentForm(), Form::activityDetail);
    auto* detail = r.view().activityDetail() ? r.view().activityDetail()->findChild<CompanionActivityDetail*>()
                                             : nullptr;
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(detail->primaryButton(), nullptr);
    EXPECT_TRUE(detail->primaryButton()->isVisibleTo(detail));
}

TEST(HUDViewHosted, ReconnectDoesNothingUnlessTheSessionGaveUp) {
    ViewRig r;
    r.meetingLive();
    // Live and connected: neither degraded nor exhausted, so nothing may happen.
    EXPECT_FALSE(r.recorder().live().reconnectExhausted());
    const auto status = r.recorder().live().status();
    r.view().reconnect();
    EXPECT_EQ(r.recorder().live().status(), status);
    EXPECT_FALSE(r.view().capsule()->inputs().canReconnect);
}

} // namespace
} // namespace pemmo::test

// The Meetings tab's column, next steps, header and recent meetings built offscreen over real
// services on the development service with a manual clock; the application's operations are
// recorded by the rig.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "MenuBarRig.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MeetingsSlots.h"
#include "popover/MeetingRow.h"
#include "popover/MeetingsTabColumn.h"
#include "popover/MenuBarHeader.h"
#include "popover/NextStepsCard.h"
#include "popover/RecentMeetingsList.h"
#include "companionviews/StatusMenu.h"
#include "foundation/Formatting.h"
#include "glance/GlanceService.h"
#include "meetings/CalendarService.h"
#include "meetings/CaptureMethod.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "ui/AccentButton.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

using test::popovercolumn::MenuBarRig;
using Kind = RecordingCoordinator::Phase::Kind;

// The named button of a slot, or null.
PemmoButton* slotButton(QWidget* slot, const QString& name) {
    return slot->findChild<PemmoButton*>(name);
}

bool press(QWidget* slot, const QString& name) {
    PemmoButton* button = slotButton(slot, name);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
}

// The today list's row of an event: a click on it opens the brief, or the review once recorded.
QAbstractButton* todayRow(QWidget* slot, const QString& eventId) {
    for (MeetingRow* row : slot->findChildren<MeetingRow*>())
        if (row->input().event.eventId == eventId) return row->findChild<QAbstractButton*>(QStringLiteral("meetingRowMain"));
    return nullptr;
}

class MeetingsColumnTest : public ::testing::Test {
protected:
    MeetingsColumnTest() {
        rig.defaults().set(QStringLiteral("pemmo.menuBarWelcomeDismissed"), true);
        rig.defaults().set(QStringLiteral("pemmo.notificationsPrompt.dismissed"), true);
    }
    void build() {
        column = std::make_unique<MeetingsTabColumn>(*rig.context, nullptr);
        column->resize(372, 900);
    }
    // The shown card slots, top to bottom, by object name.
    QStringList shownSlots() const {
        QStringList names;
        for (MeetingsSlot* slot : {column->welcomeSlot(), column->notificationsPromptSlot(), column->permissionsSlot(),
                                   column->nowSlot(), column->focusSlot(), column->todaySlot()})
            if (slot->isVisibleTo(column.get())) names << slot->objectName();
        return names;
    }

    MenuBarRig rig;
    std::unique_ptr<MeetingsTabColumn> column;
};

TEST_F(MeetingsColumnTest, FirstLaunchWalksFromWelcomeToTheNotificationsPromptToNothing) {
    rig.defaults().remove(QStringLiteral("pemmo.menuBarWelcomeDismissed"));
    rig.defaults().remove(QStringLiteral("pemmo.notificationsPrompt.dismissed"));
    rig.setPermissions(Permissions::Status::NotDetermined, Permissions::Status::NotDetermined, Permissions::Status::NotDetermined);
    build();
    EXPECT_EQ(shownSlots(), (QStringList{"welcomeSlot", "todaySlot"}));

    ASSERT_TRUE(press(column->welcomeSlot(), "welcomeAsk"));
    ASSERT_TRUE(press(column->welcomeSlot(), "welcomeExplore"));
    EXPECT_EQ(rig.defaults().boolean("pemmo.menuBarWelcomeDismissed"), true);
    EXPECT_EQ(shownSlots(), (QStringList{"notificationsPromptSlot", "todaySlot"}));

    ASSERT_TRUE(press(column->notificationsPromptSlot(), "onOpenSettings"));
    ASSERT_TRUE(press(column->notificationsPromptSlot(), "onDismiss"));
    EXPECT_EQ(shownSlots(), (QStringList{"todaySlot"}));
    EXPECT_EQ(rig.calls, (QStringList{"showCommandBar:0:0", "openSettings:notifications"}));

    // The footer's sample tour brings the welcome back until its own dismiss.
    column->startTour();
    EXPECT_EQ(shownSlots(), (QStringList{"welcomeSlot", "todaySlot"}));
    ASSERT_TRUE(press(column->welcomeSlot(), "welcomeClose"));
    EXPECT_FALSE(column->showsTour());
    EXPECT_EQ(shownSlots(), (QStringList{"todaySlot"}));
}

TEST_F(MeetingsColumnTest, SetupRequestShowsThePermissionsCardAndItsDismissAlsoDismissesTheWelcome) {
    rig.defaults().remove(QStringLiteral("pemmo.menuBarWelcomeDismissed"));
    rig.setCaptureReady(false);
    build();
    EXPECT_EQ(column->setupCard(), nullptr);

    // The welcome's set-up chooses this computer and asks for set-up: permissions are missing.
    ASSERT_TRUE(press(column->welcomeSlot(), "welcomeFirst"));
    EXPECT_EQ(rig.defaults().string(QString::fromLatin1(CaptureMethods::storageKey)), "mac");
    EXPECT_EQ(shownSlots(), (QStringList{"setup", "todaySlot"}));
    ASSERT_NE(column->setupCard(), nullptr);
    EXPECT_EQ(column->setupCard()->objectName(), "setup");

    ASSERT_TRUE(press(column->permissionsSlot(), "permissionsClose"));
    EXPECT_FALSE(rig.setupRequested);
    EXPECT_EQ(rig.defaults().boolean("pemmo.menuBarWelcomeDismissed"), true);
    EXPECT_EQ(shownSlots(), (QStringList{"todaySlot"}));

    // Once capture is ready a request shows no permissions card.
    rig.setCaptureReady(true);
    rig.setSetupRequested(true);
    EXPECT_EQ(column->setupCard(), nullptr);
}

TEST_F(MeetingsColumnTest, FocusCardOffersTheNextUnrecordedMeetingWithItsActions) {
    ASSERT_TRUE(rig.showEvents({MenuBarRig::event("e-next", "Acme sync", 5), MenuBarRig::event("e-later", "Globex demo", 120)}));
    build();
    EXPECT_EQ(shownSlots(), (QStringList{"focusSlot", "todaySlot"}));
    MeetingsSlot* focus = column->focusSlot();
    ASSERT_TRUE(press(focus, "focusCapture"));
    // Choosing the notetaker (stored) turns the one capture button into sending it.
    rig.defaults().set(QString::fromLatin1(CaptureMethods::storageKey), QStringLiteral("notetaker"));
    ASSERT_TRUE(press(focus, "focusCapture"));
    ASSERT_TRUE(press(focus, "focusOpen"));
    ASSERT_TRUE(press(focus, "focusAsk"));
    EXPECT_EQ(rig.calls, (QStringList{"setCaptureMethod:e-next:mac", "setCaptureMethod:e-next:notetaker",
                                      "openEventInWorkspace:e-next", "askAboutMeeting:e-next"}));

    // Recorded already: the focus moves on to the next one, and the today list opens its review.
    rig.addRecent("s1", "e-next", true);
    EXPECT_EQ(slotButton(focus, "focusOpen") != nullptr, true);
    rig.calls.clear();
    ASSERT_TRUE(press(focus, "focusOpen"));
    ASSERT_TRUE(todayRow(column->todaySlot(), "e-next"));
    todayRow(column->todaySlot(), "e-next")->click();
    EXPECT_EQ(rig.calls, (QStringList{"openEventInWorkspace:e-later", "openMeeting:e-next:review"}));

    // Students have no assistant to ask; all recorded: no focus card, the list still lists them.
    rig.workspace->injectStudent(true);
    EXPECT_EQ(slotButton(focus, "focusAsk"), nullptr);
    rig.addRecent("s2", "e-later", true);
    EXPECT_EQ(shownSlots(), (QStringList{"todaySlot"}));
    EXPECT_NE(todayRow(column->todaySlot(), "e-later"), nullptr);
}

TEST_F(MeetingsColumnTest, ATickWithNothingChangedRebuildsNoCardAndTheTourIsAnnounced) {
    ASSERT_TRUE(rig.showEvents({MenuBarRig::event("e-next", "Acme sync", 5)}));
    build();
    const QList<QWidget*> before = column->findChildren<QWidget*>();
    column->refresh();
    EXPECT_EQ(column->findChildren<QWidget*>(), before);

    QSignalSpy tour(column.get(), &MeetingsTabColumn::showTourChanged);
    column->startTour();
    column->startTour();
    ASSERT_EQ(tour.count(), 1);
    EXPECT_TRUE(tour[0][0].toBool());
    EXPECT_TRUE(column->welcomeSlot()->isVisibleTo(column.get()));
}

TEST_F(MeetingsColumnTest, NowSlotShowsTheDetectedMeetingAndOnlyTheLiveCardWhileRecording) {
    ASSERT_TRUE(rig.showEvents({MenuBarRig::event("e-next", "Acme sync", 5)}));
    build();
    rig.detectZoom(true);
    ASSERT_TRUE(rig.detector->detected());
    EXPECT_EQ(shownSlots(), (QStringList{"nowSlot", "focusSlot", "todaySlot"}));
    MeetingsSlot* now = column->nowSlot();
    ASSERT_TRUE(press(now, "onListen"));
    ASSERT_TRUE(press(now, "onSendNotetaker"));
    EXPECT_EQ(rig.calls, (QStringList{"recordDetectedMeeting:e-next", "joinMeeting:e-next:stay"}));
    ASSERT_TRUE(press(now, "onDismiss"));
    EXPECT_FALSE(rig.detector->detected());
    EXPECT_EQ(shownSlots(), (QStringList{"focusSlot", "todaySlot"}));

    // Recording (and once finished): the live card, and no focus card.
    rig.recorder().setPhase(RecordingCoordinator::Phase::of(Kind::live));
    EXPECT_EQ(shownSlots(), (QStringList{"nowSlot", "todaySlot"}));
    rig.calls.clear();
    ASSERT_TRUE(press(now, "onOpenCockpit"));
    RecordingSummary summary;
    summary.id = QStringLiteral("s1");
    summary.eventId = QStringLiteral("e-next");
    summary.title = QStringLiteral("Acme sync");
    summary.recordingId = QStringLiteral("rec-1");
    rig.recorder().setPhase(RecordingCoordinator::Phase::done(summary));
    EXPECT_EQ(shownSlots(), (QStringList{"nowSlot", "todaySlot"}));
    ASSERT_TRUE(press(now, "onOpenReview"));
    EXPECT_EQ(rig.calls, (QStringList{"openMainWindow", "openMeeting:e-next:review"}));
    // Done closes the finished recording, and the slot goes with it.
    ASSERT_TRUE(press(now, "onDone"));
    EXPECT_EQ(rig.recorder().phase().kind(), Kind::idle);
    EXPECT_FALSE(shownSlots().contains("nowSlot"));
}

TEST_F(MeetingsColumnTest, DetectedMeetingWithoutAnEventCannotSendTheNotetaker) {
    build();
    rig.detectZoom(true);
    ASSERT_TRUE(rig.detector->detected());
    ASSERT_FALSE(rig.detector->detected()->event);
    EXPECT_EQ(slotButton(column->nowSlot(), "onSendNotetaker"), nullptr);
    ASSERT_TRUE(press(column->nowSlot(), "onListen"));
    EXPECT_EQ(rig.calls, (QStringList{"recordDetectedMeeting:-"}));
}

TEST_F(MeetingsColumnTest, MoreFromYourDayIsBuiltOnFirstOpenWithoutTheGlanceBlockForStudents) {
    build();
    EXPECT_EQ(column->dayContent(), nullptr);
    column->dayToggle()->click();
    ASSERT_NE(column->dayContent(), nullptr);
    EXPECT_TRUE(column->dayContent()->isVisibleTo(column.get()));
    // Nothing to glance at yet (no quota, deals, signals or whisper): the block takes no room.
    EXPECT_FALSE(column->glanceBlock()->isVisibleTo(column.get()));
    GlanceService::Sample sample;
    sample.signalCount = 2;
    rig.glance->showSample(sample);
    EXPECT_TRUE(column->glanceBlock()->isVisibleTo(column.get()));
    rig.workspace->injectStudent(true);
    EXPECT_FALSE(column->glanceBlock()->isVisibleTo(column.get()));
    column->dayToggle()->click();
    EXPECT_FALSE(column->dayContent()->isVisibleTo(column.get()));

    column->openTodayButton()->click();
    EXPECT_EQ(rig.calls, (QStringList{"openPage:/dashboard:0"}));
}

TEST_F(MeetingsColumnTest, NextStepsListsTheUsersTasksOpensThemAndTheDecisions) {
    const QString me = rig.userId();
    const auto task = [&](const QString& id, const QString& assignee, const QString& due) {
        QJsonObject object{{"task_id", id}, {"title", QStringLiteral("Task %1").arg(id)}, {"assignee", assignee}, {"due_date", due}};
        rig.tasks->upsert(*PemmoTask::fromJson(JSONValue::fromAny(object)));
    };
    build();
    NextStepsCard* card = column->nextSteps();
    ASSERT_NE(card->emptyLabel(), nullptr);
    EXPECT_TRUE(card->rows().isEmpty());

    task("t-today", me, "2026-01-05");
    task("t-old", me, "2026-01-01");
    task("t-theirs", "someone-else", "2026-01-05");
    ASSERT_EQ(card->rows().size(), 2);
    EXPECT_EQ(card->emptyLabel(), nullptr);
    EXPECT_EQ(card->rows()[0]->objectName(), "t-old");
    card->rows()[1]->click();
    EXPECT_EQ(rig.calls, (QStringList{"openTasks:t-today"}));

    rig.workspace->setTab(QStringLiteral("Meetings"));
    card->allTasksButton()->click();
    EXPECT_EQ(rig.workspace->tab(), "Tasks");
    EXPECT_FALSE(rig.workspace->pane());

    // Two decisions wait in the assistant's queue.
    PulseService::Preview preview;
    preview.work = parseJSON(QByteArray(R"({"items": [
        {"work_id": "d1", "revision": "1", "title": "Send the pricing", "kind": "proposal", "state": "needs_you", "status": "pending"},
        {"work_id": "d2", "revision": "1", "title": "Call Globex", "kind": "proposal", "state": "needs_you", "status": "pending"},
        {"work_id": "w1", "revision": "1", "title": "Research", "kind": "agent", "state": "working", "status": "running"}]})"))
                       .value();
    rig.pulse->showPreview(preview);
    ASSERT_EQ(rig.pulse->decisionsWaiting(), 2);
    ASSERT_NE(card->decisionsButton(), nullptr);
    EXPECT_EQ(card->decisionsButton()->text(), "Review 2 decisions from Oru");
    rig.pulse->setShowsUpdates(true);
    rig.pulse->setNativeFilter(QStringLiteral("all"));
    card->decisionsButton()->click();
    EXPECT_EQ(rig.workspace->tab(), "Oru");
    EXPECT_FALSE(rig.pulse->showsUpdates());
    EXPECT_EQ(rig.pulse->nativeFilter(), "needs_you");

    rig.workspace->injectStudent(true);
    EXPECT_EQ(card->decisionsButton(), nullptr);
}

// Hidden (a closed popover, another tab) the card follows nothing; it is right as soon as it shows.
TEST_F(MeetingsColumnTest, NextStepsHiddenFollowNothingAndCatchUpWhenShown) {
    build();
    column->show();
    NextStepsCard* card = column->nextSteps();
    ASSERT_TRUE(card->isVisible());
    column->hide();
    QJsonObject object{{"task_id", "t-1"}, {"title", "Task 1"}, {"assignee", rig.userId()}, {"due_date", "2026-01-05"}};
    rig.tasks->upsert(*PemmoTask::fromJson(JSONValue::fromAny(object)));
    EXPECT_TRUE(card->rows().isEmpty());
    ASSERT_NE(card->emptyLabel(), nullptr);
    column->show();
    ASSERT_EQ(card->rows().size(), 1);
    EXPECT_EQ(card->rows()[0]->objectName(), "t-1");
    EXPECT_EQ(card->emptyLabel(), nullptr);
}

class MenuBarHeaderTest : public ::testing::Test {
protected:
    void build() {
        header = std::make_unique<MenuBarHeader>(*rig.context, nullptr);
        header->resize(372, 60);
    }
    bool shown(QWidget* part) const { return part->isVisibleTo(header.get()); }

    MenuBarRig rig;
    std::unique_ptr<MenuBarHeader> header;
};

TEST_F(MenuBarHeaderTest, AMeetingTenMinutesAwayIsOfferedOneElevenMinutesAwayIsNot) {
    ASSERT_TRUE(rig.showEvents({MenuBarRig::event("e-soon", "Acme sync", 10)}));
    build();
    EXPECT_EQ(header->titleLabel()->text(), "Starts " + formatRelativeTime(rig.clock().now().addSecs(600), rig.clock().now()));
    EXPECT_FALSE(shown(header->dateLabel()));
    EXPECT_FALSE(shown(header->separator()));
    EXPECT_EQ(header->listenButton()->title(), "Listen to Acme sync");
    header->listenButton()->click();
    EXPECT_EQ(rig.calls, (QStringList{"listenToEvent:e-soon"}));

    ASSERT_TRUE(rig.showEvents({MenuBarRig::event("e-later", "Acme sync", 11)}));
    EXPECT_TRUE(header->titleLabel()->text().startsWith("Good morning, "));
    EXPECT_TRUE(shown(header->dateLabel()));
    EXPECT_EQ(header->dateLabel()->text(), formatWeekdayDate(rig.clock().now()));
    EXPECT_TRUE(shown(header->separator()));
    EXPECT_TRUE(shown(header->statusMenu()));
    EXPECT_EQ(header->listenButton()->title(), "Listen");
    EXPECT_EQ(header->listenButton()->toolTip(), "Start a quick recording of whatever call is on");
}

TEST_F(MenuBarHeaderTest, ListenWithoutPermissionsAsksForSetUpAndMovesToTheMeetingsTab) {
    rig.setCaptureReady(false);
    build();
    EXPECT_TRUE(shown(header->listenButton()));
    EXPECT_EQ(header->listenButton()->toolTip(), "Grant microphone access first");
    rig.workspace->setTab(QStringLiteral("Tasks"));
    // The application asks for set-up instead of starting while permissions are missing.
    rig.context->actions.listenToEvent = [this](const std::optional<CalendarEvent>&) { rig.setupRequested = true; };
    header->listenButton()->click();
    EXPECT_EQ(rig.workspace->tab(), "Meetings");
    EXPECT_FALSE(rig.workspace->pane());
}

TEST_F(MenuBarHeaderTest, NoListenWhileRecordingAndNoStatusMenuForStudents) {
    build();
    for (Kind kind : {Kind::preparing, Kind::live, Kind::finalizing}) {
        rig.recorder().setPhase(RecordingCoordinator::Phase::of(kind));
        EXPECT_FALSE(shown(header->listenButton())) << int(kind);
    }
    rig.recorder().setPhase(RecordingCoordinator::Phase::idle());
    EXPECT_TRUE(shown(header->listenButton()));

    rig.workspace->injectStudent(true);
    EXPECT_TRUE(shown(header->dateLabel()));
    EXPECT_FALSE(shown(header->separator()));
    EXPECT_FALSE(shown(header->statusMenu()));
}

// The header refreshes each second while shown; in the see-through popover every layout or
// repaint it asks for draws the window under it again, so a refresh that changes nothing asks
// for neither (offered meeting or greeting alike).
TEST_F(MenuBarHeaderTest, ARefreshThatChangesNothingLaysOutAndRepaintsNothing) {
    struct Asks : QObject {
        int layouts = 0;
        int repaints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) ++layouts;
            if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) ++repaints;
            return false;
        }
    };
    for (int minutes : {10, 40}) {
        ASSERT_TRUE(rig.showEvents({MenuBarRig::event("e-soon", "Acme sync", minutes)}));
        build();
        header->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(header.get()));
        // What showing it asked for is done first (a layout pass may post one more).
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents();
        Asks asks;
        qApp->installEventFilter(&asks);
        for (int tick = 0; tick < 3; ++tick) QMetaObject::invokeMethod(header.get(), "refresh");
        QCoreApplication::sendPostedEvents();
        qApp->removeEventFilter(&asks);
        EXPECT_EQ(asks.layouts, 0) << minutes;
        EXPECT_EQ(asks.repaints, 0) << minutes;
    }
}

TEST_F(MeetingsColumnTest, RecentMeetingsReviewOpensTheReviewAndUnsavedOnesComeFirst) {
    QWidget host;
    auto& list = *new RecentMeetingsList(rig.recorder(), rig.context->actions, &host);
    EXPECT_FALSE(list.isVisibleTo(&host));
    rig.addRecent("s1", "e-1", true);
    rig.addRecent("u1", "e-2", false);
    ASSERT_TRUE(list.isVisibleTo(&host));
    ASSERT_EQ(list.rows().size(), 2);
    EXPECT_EQ(list.rows()[0].id, "u1");
    EXPECT_EQ(list.row("u1")->findChild<QLabel*>("saveState")->text(), "Save needs attention");
    EXPECT_EQ(list.row("u1")->findChild<QLabel*>("saveState")->toolTip(), "The upload stopped.") << "why, on the row";
    EXPECT_EQ(list.row("s1")->findChild<QLabel*>("saveState")->text(), "Ready to review");
    // No upload is held for either: no retry.
    EXPECT_EQ(list.row("u1")->findChild<PemmoButton*>("retrySave"), nullptr);

    list.row("s1")->findChild<PemmoButton*>("review")->click();
    std::unique_ptr<QMenu> menu(list.contextMenu(list.rows()[0]));
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    EXPECT_EQ(items, (QStringList{"Review"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(rig.calls, (QStringList{"openMeeting:e-1:review", "openMeeting:e-2:review"}));
}

} // namespace
} // namespace pemmo

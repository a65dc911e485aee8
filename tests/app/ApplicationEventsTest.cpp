// What reaches the application from outside: each row of the notification-answer table reaches
// its routing operation, URLs are routed in order, and sleep stops only a capture on this
// computer.
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "app/ApplicationEvents.h"
#include "app/MeetingDetection.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Notifications.h"

namespace pemmo {
namespace {

using EventsPhase = RecordingCoordinator::Phase::Kind;

NotificationResponse eventsAnswer(const QString& action, QMap<QString, QString> info) {
    return NotificationResponse{QStringLiteral("req-1"), action, std::move(info)};
}

TEST(ApplicationEvents, EachAnswerReachesItsOperation) {
    struct Row {
        const char* name;
        QString action;
        QMap<QString, QString> info;
        QStringList expected;
        bool popoverShown = false;
    };
    const QString click = Notifications::defaultActionIdentifier;
    const std::vector<Row> rows{
        {"no kind", click, {{"event_id", "e1"}}, {}},
        {"unknown kind", click, {{"kind", "party"}}, {}},
        // Nothing detected and no such event today: a capture without an event.
        {"detected, listen", "listen", {{"kind", "detected"}, {"event_id", "gone"}}, {"start none com.microsoft.teams"}},
        {"detected, notetaker without an event", "send_notetaker", {{"kind", "detected"}, {"event_id", "gone"}}, {}},
        {"detected, not this without a detection", "not_this", {{"kind", "detected"}}, {}},
        {"notetaker", click, {{"kind", "notetaker"}}, {"dismiss bar at once", "panel"}},
        {"done", click, {{"kind", "done"}, {"event_id", "e1"}}, {"dismiss bar", "workspace /calendar?embedded=mac&event=e1&debrief=1"}},
        {"done with an empty event id", click, {{"kind", "done"}, {"event_id", ""}}, {}},
        {"inbox, mark read", "mark_read", {{"kind", "inbox"}, {"notification_id", "n1"}}, {"read n1"}},
        {"inbox, open without url", click, {{"kind", "inbox"}, {"notification_id", "n1"}}, {"open n1 "}},
        {"inbox, open", "open", {{"kind", "inbox"}, {"notification_id", "n1"}, {"url", "/inbox/n1"}}, {"open n1 /inbox/n1"}},
        {"inbox without id", click, {{"kind", "inbox"}}, {}},
        {"huddle, join", "join", {{"kind", "huddle"}, {"conversation_id", "c1"}}, {"huddle c1"}},
        {"huddle without id", "join", {{"kind", "huddle"}}, {}},
        {"reminder, dismiss", "dismiss", {{"kind", "reminder"}, {"event_id", "e1"}}, {}},
        {"reminder, click", click, {{"kind", "reminder"}, {"event_id", "e1"}},
         {"dismiss bar", "workspace /calendar?embedded=mac&event=e1&debrief=1"}},
        {"reminder, click without event", click, {{"kind", "reminder"}, {"event_id", ""}}, {}, true},
        {"reminder, listen without event", "listen", {{"kind", "reminder"}}, {}},
        {"call", "open", {{"kind", "call"}}, {"dismiss bar", "phone"}},
        {"recap", click, {{"kind", "recap"}}, {"dismiss bar", "workspace /dashboard?embedded=mac&recap=1"}},
        {"signed out", click, {{"kind", "signed_out"}}, {}, true},
        {"save failed", click, {{"kind", "save_failed"}}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ShellHarness shell;
        shell.state->events().didReceive(eventsAnswer(row.action, row.info));
        EXPECT_EQ(shell.take(), row.expected);
        EXPECT_EQ(shell.item->isPopoverShown(), row.popoverShown);
    }
}

TEST(ApplicationEvents, ACaptureNoticeWithoutAMeetingPanelShowsThePopover) {
    test::ShellHarness shell;
    shell.hasActivity = false;
    shell.state->events().didReceive(eventsAnswer(Notifications::defaultActionIdentifier, {{"kind", "notetaker"}}));
    EXPECT_EQ(shell.take(), QStringList());
    EXPECT_TRUE(shell.item->isPopoverShown());
}

TEST(ApplicationEvents, ASaveFailureLeavesThePopoverShownAndDropsItsPendingAction) {
    test::ShellHarness shell;
    int ran = 0;
    shell.item->showPopover();
    shell.item->setAfterClose([&ran] { ++ran; });
    shell.state->events().didReceive(eventsAnswer(Notifications::defaultActionIdentifier, {{"kind", "save_failed"}}));
    EXPECT_TRUE(shell.item->isPopoverShown());
    shell.item->closePopover();
    EXPECT_EQ(ran, 0);
}

TEST(ApplicationEvents, TheDetectedAnswerActsOnTheAnnouncedMeeting) {
    using Kind = DetectedAnswer::Kind;
    MeetingDetector::Detected bare;
    bare.platform = MeetingLink::Platform::zoom;
    MeetingDetector::Detected withEvent = bare;
    withEvent.event = test::shellZoomEvent(QStringLiteral("det"));
    const std::optional<CalendarEvent> today = test::shellZoomEvent(QStringLiteral("today"));
    struct Case {
        const char* action;
        std::optional<MeetingDetector::Detected> detection;
        std::optional<CalendarEvent> today;
        Kind kind;
        QString event;
    };
    const Case cases[] = {
        {"not_this", withEvent, today, Kind::decline, {}},
        {"not_this", std::nullopt, today, Kind::nothing, {}},
        {"send_notetaker", withEvent, today, Kind::joinMeeting, "det"},
        {"send_notetaker", bare, today, Kind::joinMeeting, "today"},
        {"send_notetaker", bare, std::nullopt, Kind::nothing, {}},
        {"listen", bare, today, Kind::recordDetected, {}},
        {"default", withEvent, std::nullopt, Kind::recordDetected, {}},
        {"default", std::nullopt, today, Kind::listen, "today"},
        {"listen", std::nullopt, std::nullopt, Kind::listen, {}},
    };
    for (const Case& c : cases) {
        const DetectedAnswer answer = DetectedAnswer::decide(QString::fromLatin1(c.action), c.detection, c.today);
        EXPECT_EQ(answer.kind, c.kind) << c.action;
        EXPECT_EQ(answer.event ? answer.event->eventId : QString(), c.event) << c.action;
        if (c.kind == Kind::decline || c.kind == Kind::recordDetected) { EXPECT_EQ(answer.detection, c.detection); }
    }
}

TEST(ApplicationEvents, URLsAreRoutedInOrderAndTextThatIsNoURLIsDropped) {
    test::ShellHarness shell;
    test::runTask(shell.state->whenLaunched());
    shell.state->events().openURLs({QUrl(QStringLiteral("tel:1")), QUrl(QStringLiteral("tel:2"))});
    EXPECT_EQ(shell.state->routing().pendingLink(), QUrl(QStringLiteral("tel:2")));
    shell.state->events().openURLText(QStringLiteral("tel:3 4"));
    shell.state->events().openURLText(QString());
    EXPECT_EQ(shell.state->routing().pendingLink(), QUrl(QStringLiteral("tel:2")));

    // A handed-over link names its destination in the letters it was written in.
    for (const char* text : {"pemmo://OPEN", "pemmo://Open/", "pemmo://%6Fpen", "pemmo://AUTH?code=1"}) {
        shell.state->events().openURLText(QString::fromLatin1(text));
        EXPECT_EQ(shell.state->routing().pendingLink(), QUrl(QStringLiteral("tel:2"))) << text;
    }
    shell.state->events().openURLText(QStringLiteral("pemmo://open"));
    EXPECT_EQ(shell.state->routing().pendingLink(), QUrl(QStringLiteral("pemmo://open")));
}

// Will-sleep stops a session that is live, preparing or connecting, a notetaker's as well as a
// capture on this computer; waiting, stopping and finalizing go on.
TEST(ApplicationEvents, SleepStopsALiveSessionWhateverItsMethod) {
    const struct {
        EventsPhase phase;
        CaptureMethod method;
        bool stopped;
    } cases[] = {
        {EventsPhase::live, CaptureMethod::mac, true},
        {EventsPhase::connecting, CaptureMethod::mac, true},
        {EventsPhase::preparing, CaptureMethod::mac, true},
        {EventsPhase::waiting, CaptureMethod::mac, false},
        {EventsPhase::stopping, CaptureMethod::mac, false},
        {EventsPhase::finalizing, CaptureMethod::mac, false},
        {EventsPhase::live, CaptureMethod::notetaker, true},
        {EventsPhase::waiting, CaptureMethod::notetaker, false},
    };
    for (const auto& c : cases) {
        test::ShellHarness shell;
        shell.method = c.method;
        RecordingCoordinator& recorder = shell.state->recording();
        recorder.setPhase(RecordingCoordinator::Phase::of(c.phase));
        shell.phases.clear();
        shell.state->events().willSleep();
        EXPECT_EQ(shell.phases.contains("stopping"), c.stopped) << shell.phases.join(u' ').toStdString();
    }
}

} // namespace
} // namespace pemmo

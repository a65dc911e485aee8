// Answers to the application's notifications through a real notification server (dunst on a
// session bus of this test's own, under the test environment's X display): each kind, answered
// by an action or a click, reaches its routing operation.
#include <gtest/gtest.h>

#include <QProcess>

#include "ShellTestSupport.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeChannels.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "meetings/MeetingDetector.h"
#include "notify/LocalNotificationContent.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatMessages.h"
#include "support/PrivateBus.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

NotificationRequest shellDesktopNotice(const QString& kind, const QString& title) {
    NotificationRequest request;
    request.identifier = kind + QStringLiteral("-e9");
    request.title = title;
    request.body = QStringLiteral("Acme renewal");
    request.userInfo = {{QStringLiteral("kind"), kind}, {QStringLiteral("event_id"), QStringLiteral("e9")}};
    return request;
}

// Set up before anything connects to the session bus.
[[maybe_unused]] const auto* const shellDesktopBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

TEST(ShellNotificationAnswers, EachKindReachesItsOperation) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    L10n::setLanguage(QStringLiteral("en"));
    test::NotificationServer server;
    ASSERT_TRUE(server.isRunning());
    test::ShellHarness shell;
    SystemNotificationPoster& poster = shell.state->realtime().poster();
    const auto payload = [](const char* json) { return parseJSON(QByteArray(json)).value(); };

    MeetingDetector::Detected detected;
    detected.platform = MeetingLink::Platform::zoom;
    detected.windowTitle = QStringLiteral("Zoom Meeting");
    detected.since = QDateTime::currentDateTimeUtc();
    const struct {
        NotificationRequest content;
        QString summary;
        QString action; // empty: a click
        QStringList expected;
        bool popover = false;
        // Posted as the recording coordinator posts its notices.
        bool recordingNotice = false;
    } rows[] = {
        // Not announced by the detector and nothing detected: a capture without an event.
        {MeetingDetector::notificationFor(detected, std::nullopt), {}, QStringLiteral("listen"), {"start none com.microsoft.teams"}},
        {LocalNotificationContent::inbox(QStringLiteral("n1"), payload(R"({"title":"Deal won"})"), false), "Deal won",
         QStringLiteral("mark_read"), {"read n1"}},
        {LocalNotificationContent::huddle(*HuddleInvite::parse(payload(R"({"conversation_id":"c1","started_by_name":"Bo"})"),
                                                               QDateTime::currentDateTimeUtc())),
         "Bo started a Meet", QStringLiteral("join"), {"huddle c1"}},
        {LocalNotificationContent::reminder(QStringLiteral("r1"), payload(R"({"title":"Standup","event_id":"e7"})")), "Standup",
         {}, {"dismiss bar", "workspace /calendar?embedded=mac&event=e7&debrief=1"}},
        {LocalNotificationContent::call(QStringLiteral("k1"), QStringLiteral("Cy"), QStringLiteral("+1 555")), "Incoming call",
         QStringLiteral("open"), {"dismiss bar", "phone"}},
        {LocalNotificationContent::signedOut(QStringLiteral("Bye")), "Pemmo signed out", {}, {}, true},
        {shellDesktopNotice(QStringLiteral("done"), QStringLiteral("Meeting saved")), {}, {},
         {"dismiss bar", "workspace /calendar?embedded=mac&event=e9&debrief=1"}, false, true},
        {shellDesktopNotice(QStringLiteral("save_failed"), QStringLiteral("Saving failed")), {}, {}, {}, true, true},
    };
    for (const auto& row : rows) {
        const QString summary = row.summary.isEmpty() ? row.content.title : row.summary;
        SCOPED_TRACE(summary.toStdString());
        shell.item->closePopover();
        shell.take();
        if (row.recordingNotice) shell.state->meetingDetection().post(row.content);
        else poster.post(row.content.identifier, row.content);
        const auto shown = server.waitForSummary(summary);
        ASSERT_TRUE(shown.has_value());
        ASSERT_TRUE(row.action.isEmpty() ? server.click() : server.pick(shown->id, row.action));
        if (row.popover) {
            EXPECT_TRUE(test::waitUntil([&] { return shell.item->isPopoverShown(); }));
        } else {
            EXPECT_TRUE(test::waitUntil([&] { return shell.log.size() >= row.expected.size(); }));
            EXPECT_EQ(shell.take(), row.expected);
        }
        // A click reaches the topmost notification: the answered ones go first.
        QProcess::execute(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    }
}

} // namespace
} // namespace pemmo

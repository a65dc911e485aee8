// The notetaker's waiting-room notice on a real notification server (dunst on the private session
// bus): it shows once, however long the notetaker keeps waiting.
#include <QDBusConnection>
#include <gtest/gtest.h>
#include <chrono>

#include "platform/Notifications.h"
#include "recording/NotetakerLives.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {
namespace {

TEST(RecordingNotetakerDesktop, TheWaitingRoomNoticeShowsOnce) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs an X display and a private session bus (scripts/test)";
    NotificationServer server;
    ASSERT_TRUE(server.isRunning());
    NotetakerLives t(false);
    ASSERT_TRUE(t.harness->signedIn());
    QList<QJsonObject> script;
    for (int i = 0; i < 30; ++i) script.append(t.step("in_waiting_room"));
    t.notetakers().sendScript = script;
    ASSERT_TRUE(t.send(t.makeEvent()));
    // 95 s and then as long again in the waiting room.
    for (int poll = 0; poll < 19; ++poll) ASSERT_TRUE(t.nextPoll());
    const auto shown = server.waitForSummary(QStringLiteral("Pemmo Notetaker"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body, QStringLiteral("Still in the waiting room — ask the meeting host to admit it."));
    for (int poll = 0; poll < 10; ++poll) ASSERT_TRUE(t.nextPoll());
    // A post of our own after the polls: posts on one bus connection reach the server in the
    // order they were made, so once it shows, a second notice from those polls would have too.
    Notifications marker;
    NotificationRequest after;
    after.identifier = QStringLiteral("after-the-polls");
    after.title = QStringLiteral("After the polls");
    runTask(marker.add(after));
    ASSERT_TRUE(server.waitForSummary(after.title));
    int waiting = 0;
    for (const auto& notice : server.shown())
        if (notice.summary == u"Pemmo Notetaker") ++waiting;
    EXPECT_EQ(waiting, 1);
}

} // namespace
} // namespace pemmo::test

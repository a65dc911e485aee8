// The calendar push client and the session watch: frames to events, and both on the real
// "/ws/calendar" and "/ws/session" channels of the development service.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/Realtime.h"
#include "foundation/RealtimeSocket.h"
#include "meetings/CalendarPushClient.h"
#include "meetings/SessionWatch.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Kind = CalendarPushClient::Event::Kind;
using Event = CalendarPushClient::Event;

TEST(CalendarPushFramesTest, FramesBecomeEventsAsTheTableSays) {
    struct Case {
        const char* frame;
        std::optional<Event> expected;
    } cases[] = {
        {R"({"type": "notes_ready", "data": {"event_id": "d"}})", Event(Kind::notesReady, "d")},
        {R"({"type": "notes_failed", "event_id": 5, "event": {"event_id": "e"}})", Event(Kind::notesFailed, "e")},
        {R"({"type": "transcription_complete", "event_id": "t", "data": {"event_id": "d"}, "event": {"event_id": "e"}})",
         Event(Kind::transcriptionComplete, "t")},
        {R"({"type": "transcription_failed", "data": {"event_id": "d"}, "event": {"event_id": "e"}})",
         Event(Kind::transcriptionFailed, "d")},
        {R"({"type": "prep_brief_ready", "event_id": null, "data": "x", "event": {"event_id": "e"}})",
         Event(Kind::prepBriefReady, "e")},
        {R"({"type": "notes_ready"})", std::nullopt},
        {R"({"type": "notes_ready", "event_id": ""})", std::nullopt},
        {R"({"type": "notes_ready", "event_id": "", "data": {"event_id": "d"}})", std::nullopt},
        {R"({"type": "event_created"})", Event(Kind::eventsChanged)},
        {R"({"type": "event_updated"})", Event(Kind::eventsChanged)},
        {R"({"type": "event_deleted", "event_id": "x"})", Event(Kind::eventsChanged)},
        {R"({"type": "live_cockpit_started"})", Event(Kind::liveCockpitChanged)},
        {R"({"type": "live_cockpit_ended", "event_id": "x"})", Event(Kind::liveCockpitChanged)},
        {R"({"type": "Event_Created"})", std::nullopt},
        {R"({"type": 3, "event_id": "x"})", std::nullopt},
        {R"({"type": "something_else", "event_id": "x"})", std::nullopt},
        {R"([{"type": "event_created"}])", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = CalendarPushClient::eventForFrame(*parseJSON(QByteArray(c.frame)));
        EXPECT_EQ(event, c.expected) << c.frame;
    }
}

class CalendarChannelsTest : public ::testing::Test {
protected:
    CalendarChannelsTest() {
        channels = dev::RealtimeChannels::of(dev.service());
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
    }

    std::unique_ptr<RealtimeSocket> socket(const QString& path) {
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        return std::make_unique<RealtimeSocket>(
            path, environment,
            [this]() -> std::optional<QString> {
                if (token.isEmpty()) return std::nullopt;
                return token;
            },
            [this]() -> QCoro::Task<SessionRefreshResult> {
                ++refreshes;
                co_return refreshAnswer;
            },
            clock);
    }

    // Connections ever opened on `path`.
    qsizetype opened(const QString& path) {
        qsizetype n = 0;
        for (const dev::ChannelRecord& record : dev->channelLog()) n += record.path == path ? 1 : 0;
        return n;
    }
    bool waitForOpened(const QString& path, qsizetype n) {
        return test::waitUntil([&] { return opened(path) >= n; });
    }

    dev::DevServiceTestHarness dev;
    dev::RealtimeChannels* channels = nullptr;
    test::ManualClock clock{QDateTime::currentDateTimeUtc()};
    QString token;
    int refreshes = 0;
    SessionRefreshResult refreshAnswer = SessionRefreshResult::Rejected;
};

TEST_F(CalendarChannelsTest, PushedFramesReachOnEventAndStartReopensWithoutLosingTheConnection) {
    CalendarPushClient client(socket(QStringLiteral("/ws/calendar")));
    QList<Event> events;
    client.onEvent = [&](const Event& event) { events.append(event); };
    QList<bool> connectedStates;
    QObject::connect(&client, &CalendarPushClient::changed, &client, [&] { connectedStates.append(client.isConnected()); });

    client.start();
    ASSERT_TRUE(test::waitUntil([&] { return client.isConnected(); }));
    for (int i = 0; i < 10; ++i) channels->push(QStringLiteral("/ws/calendar"), QJsonObject{{"type", "event_created"}});
    channels->push(QStringLiteral("/ws/calendar"), QJsonObject{{"type", "notes_ready"}, {"data", QJsonObject{{"event_id", "e7"}}}});
    channels->pushText(QStringLiteral("/ws/calendar"), QStringLiteral("not json"));
    channels->pushBinary(QStringLiteral("/ws/calendar"), QByteArray(R"({"type": "prep_brief_ready", "event_id": "e8"})"));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 12; }));
    EXPECT_EQ(events.count(Event(Kind::eventsChanged)), 10);
    EXPECT_EQ(events[10], Event(Kind::notesReady, "e7"));
    EXPECT_EQ(events[11], Event(Kind::prepBriefReady, "e8"));

    // Changes made in the development service's calendar push their frame.
    dev::CalendarModule::of(dev.service())->deleteEvent(QStringLiteral("dev-event-zoom"));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 13; }));

    client.start();
    ASSERT_TRUE(waitForOpened(QStringLiteral("/ws/calendar"), 2));
    ASSERT_TRUE(test::waitUntil([&] { return channels->openConnections(QStringLiteral("/ws/calendar")).size() == 1 &&
                                              channels->closedConnections().size() == 1; }));
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(connectedStates, QList<bool>{true});

    client.stop();
    EXPECT_FALSE(client.isConnected());
    ASSERT_TRUE(test::waitUntil([&] { return channels->closedConnections().size() == 2; }));
    EXPECT_EQ(channels->closedConnections().last().peerCloseCode, 1001);
}

TEST_F(CalendarChannelsTest, ARefusedSessionIsRevokedOnceAndNetworkDropsAreNot) {
    SessionWatch watch(socket(QStringLiteral("/ws/session")));
    int revoked = 0;
    watch.onRevoked = [&] { ++revoked; };
    watch.start();
    ASSERT_NE(dev.waitForConnection(QStringLiteral("/ws/session")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return channels->openConnections(QStringLiteral("/ws/session")).size() == 1; }));

    // A dropped network reconnects after the backoff and tells the watch nothing.
    channels->dropConnections(QStringLiteral("/ws/session"));
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() > 0; }));
    clock.advance(2s);
    ASSERT_TRUE(waitForOpened(QStringLiteral("/ws/session"), 2));
    EXPECT_EQ(revoked, 0);

    // 4001, a refresh that helps, then 4001 again: the session is over, reported once.
    refreshAnswer = SessionRefreshResult::Valid;
    channels->closeConnections(QStringLiteral("/ws/session"), 4001);
    ASSERT_TRUE(waitForOpened(QStringLiteral("/ws/session"), 3));
    ASSERT_TRUE(test::waitUntil([&] { return channels->openConnections(QStringLiteral("/ws/session")).size() == 1; }));
    channels->closeConnections(QStringLiteral("/ws/session"), 4001);
    ASSERT_TRUE(test::waitUntil([&] { return revoked > 0; }));
    clock.advance(120s); // wakes a reconnect, if one were left
    ASSERT_TRUE(test::flushPosted());
    EXPECT_EQ(revoked, 1);
    EXPECT_EQ(refreshes, 1);

    // Without a token (already signed out) the channel gives up quietly.
    token.clear();
    watch.start();
    ASSERT_TRUE(test::flushPosted());
    EXPECT_EQ(revoked, 1);
    watch.stop();
}

} // namespace
} // namespace pemmo

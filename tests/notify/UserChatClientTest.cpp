// The user-chat client: every inbound frame type as a table of cases, its published state, the
// status change on the channel or by PATCH, and the two chat resources against the development
// service.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <vector>

#include "foundation/APIClient.h"
#include "NotifyTestSupport.h"
#include "app/AppTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Chat.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/RealtimeSocket.h"
#include "foundation/auth/AuthTestSupport.h"
#include "notify/UserChatClient.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Kind = UserChatEvent::Kind;
using namespace std::chrono_literals;

JSONValue json(const char* text) {
    return parseJSON(QByteArray(text)).value_or(JSONValue());
}

class UserChatClientTest : public ::testing::Test {
protected:
    UserChatClientTest() {
        L10n::setLanguage(QStringLiteral("en"));
        client = std::make_unique<UserChatClient>(transport, auth.api(), clock);
        client->onEvent = [this](const UserChatEvent& event) { events.push_back(event); };
    }

    void signIn() { ASSERT_TRUE(test::signInThroughBrowser(auth)); }
    dev::ChatModule& chat() { return *dev::ChatModule::of(dev.service()); }

    dev::DevServiceTestHarness dev;
    MemorySecureStore store;
    test::ManualClock clock;
    AuthService auth{test::environmentFor(dev), store, clock};
    test::ScriptedTransport transport;
    std::unique_ptr<UserChatClient> client;
    std::vector<UserChatEvent> events;
};

struct FrameCase {
    const char* name;
    const char* frame;
    std::vector<UserChatEvent> events;
};

TEST_F(UserChatClientTest, EachFrameRaisesItsEvent) {
    const HuddleInvite invite = *HuddleInvite::parse(
        json(R"({"conversation_id":"c1","huddle_id":"h1","participant_count":"3","quiet":"yes"})"), clock.now());
    ChatStatus away;
    away.presence = QStringLiteral("away");
    const std::vector<FrameCase> cases{
        {"new item", R"({"type":"notification_new","notification":{"notification_id":"n1"}})",
         {UserChatEvent::withPayload(Kind::NotificationNew, json(R"({"notification_id":"n1"})"))}},
        {"new item without member: the whole frame", R"({"type":"notification_new","notification_id":"n1"})",
         {UserChatEvent::withPayload(Kind::NotificationNew, json(R"({"type":"notification_new","notification_id":"n1"})"))}},
        {"removed: neither member", R"({"type":"notification_removed"})", {UserChatEvent::notificationsRemoved({})}},
        {"removed: empty list falls back to the single id",
         R"({"type":"notification_removed","notification_ids":[],"notification_id":"n9"})",
         {UserChatEvent::notificationsRemoved({"n9"})}},
        {"removed: only the strings of the list, the single id not consulted",
         R"({"type":"notification_removed","notification_ids":["a",2,"b"],"notification_id":"n9"})",
         {UserChatEvent::notificationsRemoved({"a", "b"})}},
        {"count as a string", R"({"type":"notification_count_update","unread_count":"4"})", {UserChatEvent::unreadCount(4)}},
        {"count missing", R"({"type":"notification_count_update"})", {}},
        {"count not a number", R"({"type":"notification_count_update","unread_count":"four"})", {}},
        {"invite", R"({"type":"huddle_invite","conversation_id":"c1","huddle_id":"h1","participant_count":"3","quiet":"yes"})",
         {UserChatEvent::huddleInvite(invite)}},
        {"invite without conversation", R"({"type":"huddle_invite","conversation_id":""})", {}},
        {"ended", R"({"type":"huddle_ended","conversation_id":"c1"})", {UserChatEvent::withId(Kind::HuddleEnded, "c1")}},
        {"declined raises nothing", R"({"type":"huddle_declined","conversation_id":"c1"})", {}},
        {"reminder", R"({"type":"calendar_reminder","reminder":{"id":"r1"}})",
         {UserChatEvent::withPayload(Kind::CalendarReminder, json(R"({"id":"r1"})"))}},
        {"dismissed: a numeric reminder_id gives way to id",
         R"({"type":"calendar_reminder_dismissed","reminder_id":5,"id":"r2"})",
         {UserChatEvent::withId(Kind::ReminderDismissed, "r2")}},
        {"dismissed without any id", R"({"type":"calendar_reminder_dismissed"})", {}},
        {"pulse", R"({"type":"oru_pulse_update","x":1})",
         {UserChatEvent::withPayload(Kind::PulseUpdate, json(R"({"type":"oru_pulse_update","x":1})"))}},
        {"call", R"({"type":"oru_call","x":1})",
         {UserChatEvent::withPayload(Kind::OruCall, json(R"({"type":"oru_call","x":1})"))}},
        {"message", R"({"type":"new_message","x":1})",
         {UserChatEvent::withPayload(Kind::NewMessage, json(R"({"type":"new_message","x":1})"))}},
        {"status", R"({"type":"status_updated","status":{"presence":"away"}})", {UserChatEvent::statusUpdated(away)}},
        {"unknown type", R"({"type":"mystery"})", {}},
        {"type not a string", R"({"type":7})", {}},
        {"not an object", R"([1,2])", {}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        transport.deliver(c.frame);
        EXPECT_EQ(events, c.events);
    }
    EXPECT_EQ(client->status(), away);
}

TEST_F(UserChatClientTest, InvitesPresenceAndConnectionFollowTheFrames) {
    transport.deliver(R"({"type":"ready"})");
    EXPECT_TRUE(client->isConnected());

    transport.deliver(R"({"type":"huddle_invite","conversation_id":"c1","huddle_id":"h1"})");
    transport.deliver(R"({"type":"huddle_invite","conversation_id":"c2"})");
    transport.deliver(R"({"type":"huddle_invite","conversation_id":"c1","huddle_id":"h2"})");
    ASSERT_EQ(client->invites().size(), 2);
    EXPECT_EQ(client->invites()[0].conversationId, "c2");
    EXPECT_EQ(client->invites()[1].huddleId, "h2"); // the later one of c1, now last
    EXPECT_EQ(events.size(), 3u);

    // A state with someone still in keeps the invitation; an empty one ends it.
    transport.deliver(R"({"type":"huddle_state","conversation_id":"c1","participants":["u1"]})");
    transport.deliver(R"({"type":"huddle_state","conversation_id":"c1"})");
    EXPECT_EQ(client->invites().size(), 2);
    transport.deliver(R"({"type":"huddle_state","conversation_id":"c1","participants":[]})");
    EXPECT_EQ(client->invites().size(), 1);
    transport.deliver(R"({"type":"huddle_removed","conversation_id":"c2"})");
    EXPECT_TRUE(client->invites().isEmpty());

    transport.deliver(R"({"type":"presence","user_id":"u1","online":true})");
    EXPECT_EQ(client->presence().value("u1"), (PresenceEntry{true, ChatStatus{}}));
    transport.deliver(R"({"type":"presence","user_id":"u1","status":"busy"})");
    EXPECT_EQ(client->presence().value("u1"), (PresenceEntry{true, ChatStatus{}}));
    transport.deliver(R"({"type":"presence","user_id":"u1","status":{"presence":"away"}})");
    EXPECT_EQ(client->presence().value("u1").status.presence, "away");
    transport.deliver(R"({"type":"presence_snapshot","users":{"u2":{"online":true},"u3":"x"}})");
    EXPECT_EQ(client->presence().keys().size(), 2);
    EXPECT_TRUE(client->presence().value("u2").online);
    EXPECT_FALSE(client->presence().value("u3").online);
}

TEST_F(UserChatClientTest, ADeathDisconnectsAndOnlyUnauthorizedIsRaised) {
    transport.onOpen();
    EXPECT_TRUE(client->isConnected());
    transport.onDead(RealtimeDeath::SignedOut);
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(events.empty());
    transport.onOpen();
    transport.onDead(RealtimeDeath::Unauthorized);
    EXPECT_EQ(events, std::vector<UserChatEvent>{UserChatEvent::unauthorized()});
}

TEST_F(UserChatClientTest, StatusParsing) {
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        const char* value;
        QString presence;
        bool dndActive;
    };
    const std::vector<Case> cases{
        {"empty", "{}", "active", false},
        {"status a string", R"({"status":"away","presence":"away"})", "active", false},
        {"nested status", R"({"status":{"presence":"away"}})", "away", false},
        {"dnd presence", R"({"presence":"dnd"})", "dnd", true},
        {"end in the past", R"({"presence":"active","dnd_until":"2026-01-05T08:00:00Z"})", "active", false},
        {"end ahead", R"({"presence":"active","dnd_until":"2026-01-05T10:00:00.250Z"})", "active", true},
        {"explicit yes wins", R"({"presence":"active","dnd_active":"YES"})", "active", true},
        {"explicit false wins over dnd", R"({"presence":"dnd","dnd_active":false})", "dnd", false},
        {"not an object", "3", "active", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatStatus status = ChatStatus::parse(json(c.value), now);
        EXPECT_EQ(status.presence, c.presence);
        EXPECT_EQ(status.dndActive, c.dndActive);
    }
    const ChatStatus custom = ChatStatus::parse(json(R"({"custom_status":{"emoji":"🌴","text":7}})"), now);
    EXPECT_EQ(custom.customEmoji, QStringLiteral("🌴"));
    EXPECT_EQ(custom.customText, std::nullopt);
    EXPECT_EQ(UserChatClient::statusLabel(ChatStatus::parse(json(R"({"presence":"away"})"), now)), "Away");
    EXPECT_EQ(UserChatClient::statusLabel(ChatStatus::parse(json(R"({"presence":"away","dnd_active":1})"), now)),
              "Do not disturb");
}

TEST_F(UserChatClientTest, HuddleSummaries) {
    const auto summary = [&](const char* frame) { return HuddleInvite::parse(json(frame), clock.now())->summary(); };
    EXPECT_EQ(summary(R"({"conversation_id":"c","started_by_name":"Ann","conversation_type":"channel","conversation_name":"sales"})"),
              "Ann started a Meet in #sales");
    EXPECT_EQ(summary(R"({"conversation_id":"c","started_by_name":"Ann","conversation_type":"group","conversation_name":"Team"})"),
              "Ann started a Meet in Team");
    EXPECT_EQ(summary(R"({"conversation_id":"c","conversation_type":"channel"})"), "A teammate started a Meet");
}

TEST_F(UserChatClientTest, AStatusChangeIsPublishedAtOnceThenSentOnTheChannelOrPatched) {
    signIn();
    // Nothing given: nothing sent, nothing published.
    int changes = 0;
    QObject::connect(client.get(), &UserChatClient::changed, [&] { ++changes; });
    test::runTask(client->setStatus(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(changes, 0);

    transport.open = true;
    test::runTask(client->setStatus(QStringLiteral("dnd"), UserChatClient::changedTo(QStringLiteral("Lunch")),
                                    std::nullopt));
    EXPECT_TRUE(client->status().dndActive);
    EXPECT_EQ(client->status().customText, "Lunch");
    ASSERT_EQ(transport.sent.size(), 1);
    EXPECT_EQ(transport.sent[0], json(R"({"type":"status","presence":"dnd","custom_status":{"emoji":null,"text":"Lunch","expires_at":null}})"));
    EXPECT_TRUE(chat().patches().isEmpty());

    transport.open = false;
    const QDateTime until = clock.now().addSecs(3600);
    test::runTask(client->setStatus(QStringLiteral("active"), std::nullopt, UserChatClient::changedTo(until)));
    EXPECT_TRUE(client->status().dndActive); // the end is ahead
    test::runTask(client->setStatus(std::nullopt, std::nullopt, UserChatClient::cleared<QDateTime>()));
    EXPECT_EQ(client->status().dndUntil, std::nullopt);
    EXPECT_FALSE(client->status().dndActive);
    ASSERT_EQ(chat().patches().size(), 2);
    EXPECT_EQ(chat().patches()[0], (QJsonObject{{"presence", "active"}, {"dnd_until", "2026-01-05T10:00:00.000Z"}}));
    EXPECT_EQ(chat().patches()[1], (QJsonObject{{"dnd_until", QJsonValue()}}));
    EXPECT_EQ(transport.sent.size(), 1);
}

TEST_F(UserChatClientTest, ARefusedPatchPutsBackTheStatusUnlessANewerOneCame) {
    signIn();
    transport.open = false;
    test::runTask(client->setStatus(QStringLiteral("away"), UserChatClient::changedTo(QStringLiteral("Lunch")),
                                    std::nullopt));
    ASSERT_EQ(client->status().presence, "away");
    const ChatStatus accepted = client->status();

    // Refused: the change is shown at once, then undone.
    chat().patchFailWith = 500;
    QCoro::Task<void> refused = client->setStatus(QStringLiteral("dnd"), UserChatClient::cleared<QString>(), std::nullopt);
    EXPECT_EQ(client->status().presence, "dnd");
    EXPECT_EQ(client->status().customText, std::nullopt);
    test::runTask(std::move(refused));
    EXPECT_EQ(client->status(), accepted);

    // A refusal that a newer change overtook undoes nothing; the newer one's refusal puts back
    // what was shown just before it.
    QCoro::Task<void> first = client->setStatus(QStringLiteral("active"), std::nullopt, std::nullopt);
    QCoro::Task<void> second = client->setStatus(std::nullopt, UserChatClient::changedTo(QStringLiteral("Deep work")),
                                                 std::nullopt);
    EXPECT_EQ(client->status().customText, "Deep work");
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(client->status().presence, "active");
    EXPECT_EQ(client->status().customText, "Lunch");

    // A status from the service that lands meanwhile holds too.
    QCoro::Task<void> overtaken = client->setStatus(QStringLiteral("dnd"), std::nullopt, std::nullopt);
    transport.deliver(R"({"type":"status_updated","presence":"away"})");
    test::runTask(std::move(overtaken));
    EXPECT_EQ(client->status().presence, "away");
    EXPECT_EQ(chat().patches().size(), 5);
}

TEST_F(UserChatClientTest, TheChatResourcesAreReadLoosely) {
    signIn();
    client->start();
    EXPECT_EQ(transport.connects, 1);
    ASSERT_TRUE(test::waitUntil([&] { return chat().unreadRequests() == 1; }));

    struct StatusCase {
        const char* name;
        QJsonValue answer;
        QString presence;
    };
    const std::vector<StatusCase> statuses{
        {"effective null, status used", QJsonObject{{"effective", QJsonValue()}, {"status", QJsonObject{{"presence", "away"}}}}, "away"},
        {"effective wins", QJsonObject{{"effective", QJsonObject{{"presence", "dnd"}}}, {"status", QJsonObject{{"presence", "away"}}}}, "dnd"},
        {"bare status is not read", QJsonObject{{"presence", "away"}}, "active"},
        {"not an object", QJsonArray{1}, "active"},
    };
    for (const StatusCase& c : statuses) {
        SCOPED_TRACE(c.name);
        chat().statusAnswer = c.answer;
        test::runTask(client->refreshStatus());
        EXPECT_EQ(client->status().presence, c.presence);
    }
    // A failed load keeps what was published.
    chat().statusAnswer = QJsonObject{{"status", QJsonObject{{"presence", "away"}}}};
    test::runTask(client->refreshStatus());
    chat().failWith = 500;
    test::runTask(client->refreshStatus());
    EXPECT_EQ(client->status().presence, "away");
    chat().failWith.reset();

    struct UnreadCase {
        const char* name;
        QJsonValue answer;
        qint64 unread;
    };
    const std::vector<UnreadCase> unreads{
        {"count as a string", QJsonObject{{"count", "7"}}, 7},
        {"first readable key", QJsonObject{{"unread_count", QJsonValue()}, {"total_unread", 3}}, 3},
        {"none readable keeps", QJsonObject{{"unread_count", "x"}}, 3},
        {"negative as it is", QJsonObject{{"unread_count", -2}}, -2},
    };
    for (const UnreadCase& c : unreads) {
        SCOPED_TRACE(c.name);
        chat().unreadAnswer = c.answer;
        test::runTask(client->refreshUnread());
        EXPECT_EQ(client->unreadMessages(), c.unread);
    }

    // A second start while active does nothing.
    client->start();
    EXPECT_EQ(transport.connects, 1);
    client->stop();
    EXPECT_EQ(transport.stops, 1);
    EXPECT_EQ(client->unreadMessages(), 0);
    EXPECT_EQ(client->status(), ChatStatus{});
}

TEST_F(UserChatClientTest, ChatTrafficCausesOneUnreadLoadAfterAQuietSpell) {
    signIn();
    client->start();
    ASSERT_TRUE(test::waitUntil([&] { return chat().unreadRequests() == 1; }));
    test::roundTrip(auth.api());

    transport.deliver(R"({"type":"new_message"})");
    clock.advance(500ms);
    transport.deliver(R"({"type":"read_receipt"})");
    clock.advance(500ms);
    transport.deliver(R"({"type":"conversation_joined"})");
    clock.advance(700ms);
    test::roundTrip(auth.api());
    EXPECT_EQ(chat().unreadRequests(), 1);
    clock.advance(100ms);
    ASSERT_TRUE(test::waitUntil([&] { return chat().unreadRequests() == 2; }));

    // Stopped while one is pending: it finds the client inactive and asks nothing.
    transport.deliver(R"({"type":"new_message"})");
    client->stop();
    clock.advance(1s);
    test::roundTrip(auth.api());
    EXPECT_EQ(chat().unreadRequests(), 2);
}

// The client on a real socket to the development service's channel.
TEST_F(UserChatClientTest, OnTheServiceChannelReadyConnectsReconnectsKeepActiveAndStatusIsEchoed) {
    signIn();
    RealtimeSocket socket(QStringLiteral("/ws/user-chat"), test::environmentFor(dev),
                          [this]() -> std::optional<QString> {
                              return auth.session() ? std::optional<QString>(auth.session()->accessToken) : std::nullopt;
                          },
                          []() -> QCoro::Task<SessionRefreshResult> { co_return SessionRefreshResult::Rejected; });
    UserChatClient live(socket, auth.api(), Clock::system());
    std::vector<UserChatEvent> seen;
    live.onEvent = [&](const UserChatEvent& event) { seen.push_back(event); };
    auto& channels = *dev::RealtimeChannels::of(dev.service());
    live.start();
    ASSERT_TRUE(test::waitUntil([&] { return live.isConnected() && socket.isOpen(); }));

    channels.dropConnections("/ws/user-chat");
    ASSERT_TRUE(test::waitUntil([&] { return channels.openConnections("/ws/user-chat").size() == 1 && socket.isOpen(); }));
    EXPECT_TRUE(live.isActive());

    test::runTask(live.setStatus(QStringLiteral("away"), std::nullopt, std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.back().kind(), Kind::StatusUpdated);
    EXPECT_EQ(live.status().presence, "away");
    live.declineHuddle(QStringLiteral("c7"));
    ASSERT_TRUE(test::waitUntil([&] { return channels.userChatFrames().size() == 2; }));
    EXPECT_EQ(channels.userChatFrames()[1], (QJsonObject{{"type", "huddle_decline"}, {"conversation_id", "c7"}}));

    // Refused with the refresh refused: the channel dies unauthorized and the client says so.
    channels.closeConnections("/ws/user-chat", 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !live.isConnected(); }));
    EXPECT_EQ(seen.back(), UserChatEvent::unauthorized());
    EXPECT_TRUE(live.isActive());
    live.stop();
}

} // namespace
} // namespace pemmo

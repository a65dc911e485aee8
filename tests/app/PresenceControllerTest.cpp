// Automatic do-not-disturb with a real user-chat client: first on a channel the test drives (every
// edge of managing, restoring and stepping back), then in the whole application against the
// development service (a live capture on the channel, a closed channel through PATCH).
#include <gtest/gtest.h>

#include <QJsonObject>
#include <memory>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "app/PresenceController.h"
#include "app/RealtimeChannels.h"
#include "devservice/modules/Chat.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/Formatting.h"
#include "foundation/RealtimeSocket.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AlertPrefs.h"
#include "notify/NotifyTestSupport.h"
#include "notify/UserChatClient.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

class PresenceControllerTest : public ::testing::Test {
protected:
    PresenceControllerTest() {
        transport.open = true;
        presence = std::make_unique<PresenceController>(chat, nullptr, prefs, clock);
    }

    // The status as the service reports it (set elsewhere: by hand, another device).
    void serviceSays(const QString& presenceText, std::optional<QDateTime> until = std::nullopt) {
        const QString frame = QStringLiteral(R"({"type":"status_updated","presence":"%1","dnd_until":%2})")
                                  .arg(presenceText, until ? u'"' + formatISODateFractional(*until) + u'"' : QStringLiteral("null"));
        transport.deliver(frame.toUtf8().constData());
        transport.sent.clear();
    }
    void set(const QString& reason, bool active, std::optional<QDateTime> until = std::nullopt) {
        presence->setReason(reason, active, until);
        test::SignedInApp::settle();
    }
    // The status frames sent since the last look, as (presence, dnd_until or null).
    QList<std::pair<QString, JSONValue>> sent() {
        QList<std::pair<QString, JSONValue>> frames;
        for (const JSONValue& f : std::exchange(transport.sent, {}))
            frames.append({f["presence"].stringValue().value_or(QString()), f["dnd_until"]});
        return frames;
    }
    static JSONValue at(const QDateTime& t) { return JSONValue(formatISODateFractional(t)); }

    dev::DevServiceTestHarness dev;
    MemorySecureStore store;
    test::ManualClock clock;
    test::TempDefaults defaults;
    AlertPrefs prefs{*defaults};
    AuthService auth{test::environmentFor(dev), store, clock};
    test::ScriptedTransport transport;
    UserChatClient chat{transport, auth.api(), clock};
    std::unique_ptr<PresenceController> presence;
    const QString recording = PresenceController::recordingReason;
    const QString focus = PresenceController::focusReason;
    const QString meet = PresenceController::meetReason;
    const QString phone = PresenceController::phoneReason;
};

TEST_F(PresenceControllerTest, ManagesWithTheLatestEndAndRestoresTheEarlierStatus) {
    const QDateTime t0 = clock.now();
    const QDateTime ownEnd = t0.addSecs(600);
    serviceSays(QStringLiteral("away"), ownEnd.addSecs(-1200)); // an old, expired end
    const ChatStatus before = chat.status();

    set(recording, true);
    EXPECT_EQ(sent(), (QList<std::pair<QString, JSONValue>>{{"dnd", at(t0.addSecs(7200))}}));
    EXPECT_EQ(presence->restoreTo(), before);
    // A focus session ending in 30 minutes: the capture's later end still wins.
    clock.advance(10min);
    set(focus, true, clock.now().addSecs(1800));
    EXPECT_EQ(sent(), (QList<std::pair<QString, JSONValue>>{{"dnd", at(t0.addSecs(7200))}}));
    set(recording, false);
    EXPECT_EQ(sent(), (QList<std::pair<QString, JSONValue>>{{"dnd", at(t0.addSecs(600 + 1800))}}));
    set(focus, false);
    EXPECT_EQ(sent(), (QList<std::pair<QString, JSONValue>>{{"away", at(*before.dndUntil)}}));
    EXPECT_EQ(presence->restoreTo(), std::nullopt);
    EXPECT_EQ(presence->managedUntil(), std::nullopt);
    // Restoring a status without an end clears the end at the service.
    serviceSays(QStringLiteral("active"));
    set(meet, true);
    set(meet, false);
    EXPECT_EQ(sent().last(), (std::pair<QString, JSONValue>{"active", JSONValue()}));
}

TEST_F(PresenceControllerTest, AUserAlreadyInDoNotDisturbIsLeftAlone) {
    for (const bool byEnd : {false, true}) {
        SCOPED_TRACE(byEnd ? "an end still ahead" : "presence dnd");
        presence->reset();
        if (byEnd) serviceSays(QStringLiteral("active"), clock.now().addSecs(900));
        else serviceSays(QStringLiteral("dnd"));
        const ChatStatus before = chat.status();
        set(meet, true);
        set(meet, false);
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_EQ(chat.status(), before);
    }
}

TEST_F(PresenceControllerTest, AChangeByHandStopsManagingUntilEveryReasonHasEnded) {
    set(meet, true);
    ASSERT_EQ(sent().size(), 1);
    serviceSays(QStringLiteral("away"));
    set(phone, true);
    EXPECT_TRUE(presence->manualOverride());
    set(focus, true, clock.now().addSecs(60));
    set(meet, false);
    set(phone, false);
    EXPECT_TRUE(presence->manualOverride());
    set(focus, false);
    EXPECT_FALSE(presence->manualOverride());
    EXPECT_TRUE(sent().isEmpty()); // nothing restored, nothing set
    EXPECT_EQ(chat.status().presence, QStringLiteral("away"));
    // Once all reasons have ended, the next one manages again from the status then.
    set(meet, true);
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(presence->restoreTo()->presence, QStringLiteral("away"));
}

TEST_F(PresenceControllerTest, AnEndWithinOneSecondOfItsOwnStillCountsAsManaged) {
    struct Case {
        const char* name;
        qint64 driftMs;
        bool managed;
    };
    for (const Case& c : {Case{"0.8 s", 800, true}, Case{"1.5 s", 1500, false}}) {
        SCOPED_TRACE(c.name);
        presence->reset();
        serviceSays(QStringLiteral("active"));
        set(meet, true);
        serviceSays(QStringLiteral("dnd"), presence->managedUntil()->addMSecs(c.driftMs));
        set(phone, true);
        EXPECT_EQ(sent().size(), c.managed ? 1 : 0);
        EXPECT_EQ(presence->manualOverride(), !c.managed);
        set(meet, false);
        set(phone, false);
    }
}

TEST_F(PresenceControllerTest, OnlyARealChangeOfTheReasonsSendsAnything) {
    set(phone, false); // not active: nothing at all
    EXPECT_TRUE(sent().isEmpty());
    set(meet, true);
    ASSERT_EQ(sent().size(), 1);
    clock.advance(5min);
    set(meet, true); // again without an end: kept with its first end
    EXPECT_TRUE(sent().isEmpty());
    const QDateTime later = clock.now().addSecs(3 * 3600);
    set(meet, true, later); // a new end is stored and sent
    EXPECT_EQ(sent(), (QList<std::pair<QString, JSONValue>>{{"dnd", at(later)}}));
    // A burst of changes in one pass: one status change, with the last state.
    presence->setReason(phone, true, later.addSecs(60));
    presence->setReason(focus, true, later.addSecs(120));
    test::SignedInApp::settle();
    EXPECT_EQ(sent(), (QList<std::pair<QString, JSONValue>>{{"dnd", at(later.addSecs(120))}}));
}

TEST_F(PresenceControllerTest, SwitchedOffOrResetItLeavesTheStatusAsItIs) {
    prefs.setAutoDoNotDisturb(false);
    set(meet, true);
    EXPECT_TRUE(presence->reasons().isEmpty());
    EXPECT_TRUE(sent().isEmpty());

    prefs.setAutoDoNotDisturb(true);
    set(meet, true);
    ASSERT_EQ(sent().size(), 1);
    // Turned off while managing: do-not-disturb runs to its end, nothing is restored.
    prefs.setAutoDoNotDisturb(false);
    set(meet, false);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(chat.status().presence, QStringLiteral("dnd"));

    prefs.setAutoDoNotDisturb(true);
    presence->reset();
    serviceSays(QStringLiteral("active"));
    set(focus, true, clock.now().addSecs(60));
    ASSERT_EQ(sent().size(), 1);
    presence->reset();
    test::SignedInApp::settle();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(chat.status().presence, QStringLiteral("dnd"));
    EXPECT_EQ(presence->restoreTo(), std::nullopt);
}

// ---- In the application, on the development service.

class AppPresenceTest : public ::testing::Test, protected test::SignedInApp {};

TEST_F(AppPresenceTest, ALiveCaptureTurnsTheStatusToDoNotDisturbOnTheChannelAndBack) {
    chatModule().status = QJsonObject{{"presence", "away"}};
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(test::waitUntil([&] { return app->realtime().userChat().status().presence == QLatin1String("away"); }));
    const QDateTime start = clock.now();
    app->recording().setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::live));
    ASSERT_TRUE(test::waitUntil([&] { return statusFrames().size() == 1; }));
    EXPECT_EQ(statusFrames()[0].value("presence"), "dnd");
    EXPECT_EQ(parseISODate(statusFrames()[0].value("dnd_until").toString()), start.addSecs(7200));

    app->recording().setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::stopping));
    ASSERT_TRUE(test::waitUntil([&] { return statusFrames().size() == 2; }));
    EXPECT_EQ(statusFrames()[1], (QJsonObject{{"type", "status"}, {"presence", "away"}, {"dnd_until", QJsonValue::Null}}));
    EXPECT_TRUE(chatModule().patches().isEmpty());
}

TEST_F(AppPresenceTest, WithTheChannelClosedTheChangeGoesByPatch) {
    ASSERT_TRUE(signIn());
    channels().dropConnections(dev::RealtimeChannels::userChatPath);
    ASSERT_TRUE(test::waitUntil([&] { return !app->realtime().userChatSocket().isOpen(); }));
    app->presence()->setReason(PresenceController::meetReason, true);
    ASSERT_TRUE(test::waitUntil([&] { return chatModule().patches().size() == 1; }));
    EXPECT_EQ(chatModule().patches()[0].value("presence"), "dnd");
    EXPECT_TRUE(statusFrames().isEmpty());
}

} // namespace
} // namespace pemmo

// Local notifications on a real notification server: dunst on a session bus of this test's own
// (so that it never meets the detector's tests' server), under the test environment's X display.
// Each kind is posted and read back, answered through dunst's context menu and click, withdrawn;
// then the whole application against the development service: pushed inbox items, and the
// "Pemmo signed out" notification after the service ends the session.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "app/AppTestSupport.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeChannels.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/DayGlance.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/RealtimeSocket.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/MeetingDetector.h"
#include "notify/AlertPrefs.h"
#include "notify/LocalNotificationContent.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatClient.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/SecureStore.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

const QString kDesktopSessionEnded = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");

// A session bus for this executable alone, set up before anything connects to the session bus.
[[maybe_unused]] const auto* const desktopBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

QByteArray desktopRun(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return {};
    return process.readAllStandardOutput();
}

// What dunst keeps of closed notifications: summary, body and application name, newest first.
struct HistoryEntry {
    QString summary, body, appName;
};
QList<HistoryEntry> dunstHistory() {
    QList<HistoryEntry> out;
    const QJsonArray groups = QJsonDocument::fromJson(desktopRun("dunstctl", {"history"})).object().value("data").toArray();
    for (const QJsonValue& group : groups)
        for (const QJsonValue& entry : group.toArray()) {
            const QJsonObject o = entry.toObject();
            const auto field = [&](const char* key) { return o.value(key).toObject().value("data").toString(); };
            out.append({field("summary"), field("body"), field("appname")});
        }
    return out;
}

int dunstDisplayed() {
    return desktopRun("dunstctl", {"count", "displayed"}).trimmed().toInt();
}

class NotificationsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb) and dbus-daemon";
        L10n::setLanguage(QStringLiteral("en"));
        server = std::make_unique<test::NotificationServer>();
        ASSERT_TRUE(server->isRunning());
    }

    std::optional<test::NotificationServer::Shown> shownWith(const QString& summary) {
        return server->waitForSummary(summary);
    }

    std::unique_ptr<test::NotificationServer> server;
};

TEST_F(NotificationsDesktopTest, EachKindShowsWithItsActionsAnswersAndWithdraws) {
    Notifications notifications;
    MeetingDetector::registerNotificationCategories(notifications);
    SystemNotificationPoster poster(notifications);
    poster.registerCategories();
    // The detector's categories stay; ours are added.
    EXPECT_EQ(notifications.categories().size(), 6);
    std::vector<NotificationResponse> answers;
    notifications.onResponse = [&](const NotificationResponse& response) { answers.push_back(response); };

    const auto post = [&](const NotificationRequest& content) { poster.post(content.identifier, content); };
    post(LocalNotificationContent::inbox(
        "n1", parseJSON(R"({"title":"Deal won","description":"<b>Acme</b> & co","actor_name":"Ann"})").value(), true));
    post(LocalNotificationContent::huddle(
        *HuddleInvite::parse(parseJSON(R"({"conversation_id":"c1","started_by_name":"Bo","participant_count":3})").value(),
                             QDateTime::currentDateTimeUtc())));
    post(LocalNotificationContent::reminder("r1", parseJSON(R"({"title":"Standup","minutes_before":5})").value()));
    post(LocalNotificationContent::call("k1", QStringLiteral("Cy"), QStringLiteral("+1 555")));

    struct Expected {
        QString summary, body, urgency;
        QStringList actions;
    };
    const std::vector<Expected> expected{
        // The subtitle leads the body; markup from the service is shown as text.
        {"Deal won", "Ann\n&lt;b&gt;Acme&lt;/b&gt; &amp; co", "NORMAL", {"open", "mark_read", "default"}},
        {"Bo started a Meet", "3 people are in the Meet. Join from your computer.", "CRITICAL", {"join", "decline", "default"}},
        {"Standup", "Starts in 5 min", "CRITICAL", {"listen", "dismiss", "default"}},
        {"Incoming call", QStringLiteral("Cy \u00B7 +1 555"), "CRITICAL", {"open", "default"}},
    };
    std::vector<test::NotificationServer::Shown> shown;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.summary.toStdString());
        const auto s = shownWith(e.summary);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->urgency, e.urgency);
        QStringList actions = s->actions;
        std::sort(actions.begin(), actions.end());
        QStringList want = e.actions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(actions, want);
        shown.push_back(*s);
    }

    // "Mark read" from the context menu; a click on the topmost is the default action.
    ASSERT_TRUE(server->pick(shown[0].id, QStringLiteral("mark_read")));
    ASSERT_TRUE(test::waitUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].actionIdentifier, "mark_read");
    EXPECT_EQ(answers[0].userInfo, (QMap<QString, QString>{{"kind", "inbox"}, {"notification_id", "n1"}, {"url", ""}}));
    ASSERT_TRUE(server->click());
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].actionIdentifier, "default");

    // Withdrawing closes the three named (answering leaves a notification shown).
    const int before = dunstDisplayed();
    EXPECT_EQ(before, 4);
    poster.remove({QStringLiteral("reminder-r1"), QStringLiteral("huddle-c1"), QStringLiteral("call-k1"),
                   QStringLiteral("never-posted")});
    ASSERT_TRUE(test::waitUntil([&] { return dunstDisplayed() == 1; })) << "shown before: " << before;

    // Read back from the history: summary, body and our application's name.
    post(LocalNotificationContent::signedOut(kDesktopSessionEnded));
    ASSERT_TRUE(shownWith("Pemmo signed out").has_value());
    desktopRun("dunstctl", {"close-all"});
    ASSERT_TRUE(test::waitUntil([&] { return dunstDisplayed() == 0; }));
    const QList<HistoryEntry> history = dunstHistory();
    for (const Expected& e : expected) {
        const auto entry = std::find_if(history.begin(), history.end(), [&](const HistoryEntry& h) { return h.summary == e.summary; });
        ASSERT_NE(entry, history.end()) << e.summary.toStdString();
        EXPECT_EQ(entry->body, e.body);
        EXPECT_EQ(entry->appName, "Pemmo");
    }
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history[0].summary, "Pemmo signed out");
    EXPECT_EQ(history[0].body, kDesktopSessionEnded);
}

TEST_F(NotificationsDesktopTest, TheProbePostsAKindAndPrintsTheAnswer) {
    QProcess probe;
    probe.start(QStringLiteral(PEMMO_NOTIFICATION_PROBE),
                {"inbox", R"({"notification_id":"n7","title":"Probe item","action_url":"/inbox/n7"})"});
    ASSERT_TRUE(probe.waitForStarted(5000));
    const auto s = shownWith("Probe item");
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(server->pick(s->id, QStringLiteral("mark_read")));
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 0);
    const QJsonObject line = QJsonDocument::fromJson(probe.readAllStandardOutput().trimmed()).object();
    EXPECT_EQ(line.value("kind").toString(), "inbox");
    EXPECT_EQ(line.value("action").toString(), "mark_read");
    EXPECT_EQ(line.value("user_info").toObject(),
              (QJsonObject{{"kind", "inbox"}, {"notification_id", "n7"}, {"url", "/inbox/n7"}}));

    QProcess bad;
    bad.start(QStringLiteral(PEMMO_NOTIFICATION_PROBE), {"call", "{}"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
}

class AppNotificationsDesktopTest : public NotificationsDesktopTest {
protected:
    void SetUp() override {
        NotificationsDesktopTest::SetUp();
        if (IsSkipped()) return;
        // These tests count what the desktop shows: the day recap, which signing in announces on
        // the real clock after 16:00, would be one more.
        dev::DayGlanceModule::of(dev.service())->recapAvailable = false;
        app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    }
    void TearDown() override {
        app.reset();
        test::roundTripTo(dev);
    }

    void signInAndWaitForChat() {
        ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
        ASSERT_TRUE(test::waitUntil([&] {
            return app->realtime().userChat().isConnected() && channels().openConnections("/ws/user-chat").size() == 1;
        }));
    }

    int shownCount(const QString& summary) {
        int n = 0;
        for (const auto& s : server->shown()) n += s.summary == summary ? 1 : 0;
        return n;
    }

    dev::RealtimeChannels& channels() { return *dev::RealtimeChannels::of(dev.service()); }

    dev::DevServiceTestHarness dev;
    MemorySecureStore store;
    test::TempDefaults defaults;
    std::unique_ptr<AppState> app;
};

TEST_F(AppNotificationsDesktopTest, AnItemPushedTwiceThroughTheDevelopmentRouteShowsOnce) {
    signInAndWaitForChat();
    QNetworkAccessManager network;
    const QByteArray frame =
        R"({"type":"notification_new","notification":{"notification_id":"n1","title":"New lead","description":"Acme"}})";
    for (int i = 0; i < 2; ++i) {
        QNetworkRequest request(dev.restUrl(QStringLiteral("/dev/push/user-chat")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, frame));
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value("delivered").toInt(), 1);
    }
    const auto shown = server->waitForSummary(QStringLiteral("New lead"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->actions.size(), 3); // "Open", "Mark read" and the click
    // Pushed after both, so that the two are known to have been handled when it shows.
    channels().push("/ws/user-chat", QJsonObject{{"type", "notification_new"},
                                                 {"notification", QJsonObject{{"notification_id", "n2"}, {"title", "Marker"}}}});
    ASSERT_TRUE(server->waitForSummary(QStringLiteral("Marker")).has_value());
    EXPECT_EQ(shownCount(QStringLiteral("New lead")), 1);

    // Alert level off: the item reaches the notifier and shows nothing.
    app->realtime().alertPrefs().setLevel(AlertPrefs::Level::Off);
    int handled = 0;
    QObject::connect(&app->realtime(), &RealtimeChannels::userChatEvent, [&](const UserChatEvent& event) {
        handled += event.kind() == UserChatEvent::Kind::NotificationNew ? 1 : 0;
    });
    channels().push("/ws/user-chat", QJsonObject{{"type", "notification_new"},
                                                 {"notification", QJsonObject{{"notification_id", "n3"}, {"title", "Hidden"}}}});
    ASSERT_TRUE(test::waitUntil([&] { return handled == 1; }));
    app->realtime().postSignedOutNotification(QStringLiteral("marker")); // posts come out in order
    ASSERT_TRUE(server->waitForSummary(QStringLiteral("Pemmo signed out")).has_value());
    EXPECT_EQ(shownCount(QStringLiteral("Hidden")), 0);
}

TEST_F(AppNotificationsDesktopTest, TheServiceEndingTheSessionSignsOutWithOneNotification) {
    signInAndWaitForChat();
    dev::AuthModule::of(dev.service())->rejectRefreshStatus = 401;
    channels().closeConnections("/ws/user-chat", 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    EXPECT_EQ(app->auth().signedOutReason(), kDesktopSessionEnded);
    const auto shown = server->waitForSummary(QStringLiteral("Pemmo signed out"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->body, kDesktopSessionEnded);
    EXPECT_FALSE(app->realtime().userChat().isActive());
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections().isEmpty(); }));

    // Signed in again, the chat starts again; the session watch ends it this time.
    dev::AuthModule::of(dev.service())->rejectRefreshStatus.reset();
    signInAndWaitForChat();
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections("/ws/session").size() == 1; }));
    dev::AuthModule::of(dev.service())->rejectRefreshStatus = 401;
    channels().closeConnections("/ws/session", 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    // Posted again under the same identifier: it replaces the one shown. A marker posted after it
    // shows once that post has been answered.
    NotificationRequest marker;
    marker.title = QStringLiteral("Marker");
    app->realtime().poster().post(QStringLiteral("marker"), marker);
    ASSERT_TRUE(server->waitForSummary(QStringLiteral("Marker")).has_value());
    EXPECT_EQ(shownCount(QStringLiteral("Pemmo signed out")), 1);
    EXPECT_EQ(dunstDisplayed(), 2);
}

} // namespace
} // namespace pemmo

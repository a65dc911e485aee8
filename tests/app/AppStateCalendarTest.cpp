// The application state's meeting awareness against the development service: a real sign-in
// brings today's seeded meetings and both push channels; calendar pushes keep the day fresh; a
// session the service ends signs the user out, and a network drop does not.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "AppTestSupport.h"
#include "app/AppState.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/CalendarBinding.h"
#include "meetings/CalendarPushClient.h"
#include "meetings/CalendarService.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

const QString kSessionEnded = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");

QStringList idsOf(const QList<CalendarEvent>& events) {
    QStringList ids;
    for (const CalendarEvent& event : events) ids.append(event.eventId);
    return ids;
}

class AppStateCalendarTest : public ::testing::Test {
protected:
    AppStateCalendarTest() {
        L10n::setLanguage(QStringLiteral("en"));
        app = std::make_unique<AppState>(test::environmentFor(dev), store);
        QObject::connect(&app->auth(), &AuthService::changed, app.get(), [this] {
            if (app->auth().state().kind() == AuthState::Kind::SignedOut && wasSignedIn) ++signOuts;
            wasSignedIn = app->auth().state().isSignedIn();
        });
    }

    ~AppStateCalendarTest() override {
        app.reset();
        test::roundTripTo(dev);
    }

    void signIn() { ASSERT_TRUE(test::signInThroughBrowser(app->auth())); }

    qsizetype opened_(const QString& path) {
        qsizetype n = 0;
        for (const dev::ChannelRecord& record : dev->channelLog()) n += record.path == path ? 1 : 0;
        return n;
    }

    dev::RealtimeChannels& channels() { return *dev::RealtimeChannels::of(dev.service()); }
    dev::CalendarModule& calendarModule() { return *dev::CalendarModule::of(dev.service()); }

    dev::DevServiceTestHarness dev;
    MemorySecureStore store;
    std::unique_ptr<AppState> app;
    bool wasSignedIn = false;
    int signOuts = 0;
};

TEST_F(AppStateCalendarTest, NothingConnectsBeforeSignInThenTodayStaysFreshThroughPushes) {
    EXPECT_TRUE(app->calendar().today().isEmpty());
    EXPECT_FALSE(app->calendar().isAutoRefreshing());
    EXPECT_TRUE(dev->channelLog().isEmpty());

    signIn();
    CalendarService& calendar = app->calendar();
    ASSERT_TRUE(test::waitUntil([&] {
        return !calendar.today().isEmpty() && !calendar.isLoading() && app->calendarBinding().calendarPush().isConnected();
    }));
    EXPECT_TRUE(calendar.isAutoRefreshing());
    EXPECT_EQ(calendar.lastError(), std::nullopt);
    ASSERT_TRUE(calendar.readiness().has_value());

    // Today's seeded meetings, without the cancelled one, in start order.
    QStringList expected;
    for (const QJsonObject& event : calendarModule().events())
        if (event.value("status").toString() != "cancelled") expected.append(event.value("event_id").toString());
    QStringList ids = idsOf(calendar.today());
    EXPECT_FALSE(ids.contains("dev-event-cancelled"));
    EXPECT_TRUE(std::is_sorted(calendar.today().begin(), calendar.today().end(),
                               [](const CalendarEvent& a, const CalendarEvent& b) { return a.startTime < b.startTime; }));
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    const auto request = dev->request("GET", "/calendar/events");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->header("X-Pemmo-Workspace"), "dev-workspace-1");

    // A deletion in the service reaches the day through the push channel.
    ASSERT_TRUE(calendarModule().deleteEvent("dev-event-teams"));
    ASSERT_TRUE(test::waitUntil([&] { return !calendar.event("dev-event-teams") && !calendar.isLoading(); }));
    EXPECT_EQ(calendar.today().size(), expected.size() - 1);

    // A ready prep brief is not calendar news.
    const int loads = dev->requestCount("GET", "/calendar/events");
    channels().push("/ws/calendar", QJsonObject{{"type", "prep_brief_ready"}, {"event_id", "dev-event-meet"}});
    channels().push("/ws/calendar", QJsonObject{{"type", "notes_ready"}, {"event_id", "dev-event-meet"}});
    ASSERT_TRUE(dev.waitForRequest("GET", "/calendar/events", loads + 1).has_value());
    test::waitUntil([&] { return !calendar.isLoading(); });
    EXPECT_EQ(dev->requestCount("GET", "/calendar/events"), loads + 1);

    // The same signed-in state again asks both sockets to connect again.
    const qsizetype calendarOpens = opened_("/ws/calendar");
    const qsizetype sessionOpens = opened_("/ws/session");
    app->calendarBinding().applySignInState(app->auth().state());
    ASSERT_TRUE(test::waitUntil([&] {
        return opened_("/ws/calendar") > calendarOpens && opened_("/ws/session") > sessionOpens;
    }));

    // Signing out clears the day and closes both channels.
    app->confirmSignOut();
    EXPECT_TRUE(calendar.today().isEmpty());
    EXPECT_FALSE(calendar.isAutoRefreshing());
    EXPECT_FALSE(app->calendarBinding().calendarPush().isConnected());
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections().isEmpty(); }));
}

TEST_F(AppStateCalendarTest, ASessionTheServiceRefusesSignsOutOnceWithTheReason) {
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections("/ws/session").size() == 1; }));

    // A dropped network reconnects and signs out no one.
    channels().dropConnections("/ws/session");
    ASSERT_TRUE(test::waitUntil([&] { return opened_("/ws/session") == 2 && channels().openConnections("/ws/session").size() == 1; }));
    EXPECT_TRUE(app->auth().state().isSignedIn());

    // The service ends the session and refuses the refresh.
    dev::AuthModule::of(dev.service())->rejectRefreshStatus = 401;
    channels().closeConnections("/ws/session", 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    EXPECT_EQ(app->auth().signedOutReason(), kSessionEnded);
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections().isEmpty(); }));
    EXPECT_EQ(signOuts, 1);
    EXPECT_TRUE(app->calendar().today().isEmpty());
}

TEST_F(AppStateCalendarTest, ASecondRefusalAfterARefreshRevokesTheSessionThroughTheApplicationState) {
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections("/ws/session").size() == 1; }));
    const int refreshes = dev::AuthModule::of(dev.service())->refreshes();

    channels().closeConnections("/ws/session", 4001);
    ASSERT_TRUE(test::waitUntil([&] { return opened_("/ws/session") == 2 && channels().openConnections("/ws/session").size() == 1; }));
    EXPECT_TRUE(app->auth().state().isSignedIn());
    EXPECT_EQ(dev::AuthModule::of(dev.service())->refreshes(), refreshes + 1);

    channels().closeConnections("/ws/session", 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    EXPECT_EQ(app->auth().signedOutReason(), kSessionEnded);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(dev::AuthModule::of(dev.service())->refreshes(), refreshes + 1);
}

// A launch with a stored session that has expired, or that ends within the hours in which a
// launch refreshes it, refreshes it once, before anything else: no request and no realtime channel
// goes out with a token the service no longer takes (a refresh ends the token it replaces).
TEST_F(AppStateCalendarTest, ALaunchWithAStoredSessionRefreshesOnceBeforeTheFirstRequestAndChannel) {
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return channels().openConnections().size() == 3 && store.items.size() == 1; }));
    app.reset();
    test::roundTripTo(dev);
    dev::AuthModule& auth = *dev::AuthModule::of(dev.service());

    struct Case {
        const char* name;
        qint64 expiresIn; // seconds from now, as stored
        bool serviceExpired;
    };
    for (const Case& c : {Case{"expired an hour ago", -3600, true}, Case{"still valid for 50 minutes", 3000, false}}) {
        SCOPED_TRACE(c.name);
        if (app) {
            app.reset();
            test::roundTripTo(dev);
        }
        // The session the last run stored: its token is the one the service takes now.
        ASSERT_TRUE(test::waitUntil([&] { return store.items.size() == 1; }));
        QByteArray& item = store.items.begin().value();
        QJsonObject stored = QJsonDocument::fromJson(item).object();
        stored.insert("expires_at", QDateTime::currentDateTimeUtc().addSecs(c.expiresIn).toString(Qt::ISODate));
        item = QJsonDocument(stored).toJson(QJsonDocument::Compact);
        if (c.serviceExpired) auth.expireAllTokens();
        const int refreshes = auth.refreshes();
        dev->clearLog();
        const qsizetype closedBefore = channels().closedConnections().size();

        app = std::make_unique<AppState>(test::environmentFor(dev), store);
        ASSERT_TRUE(test::waitUntil([&] {
            return app->auth().state().isSignedIn() && channels().openConnections().size() == 3 &&
                   !app->calendar().today().isEmpty();
        }));
        EXPECT_EQ(auth.refreshes(), refreshes + 1);
        for (const auto& closed : channels().closedConnections().mid(closedBefore))
            EXPECT_FALSE(closed.refused) << closed.path.toStdString();
        EXPECT_EQ(dev->channelLog().size(), 3) << "each channel opened once";
        for (const dev::ChannelRecord& record : dev->channelLog())
            EXPECT_TRUE(auth.isValidToken(record.query.queryItemValue("token"))) << record.path.toStdString();
        for (const dev::Request& request : dev->requests()) {
            if (request.path == "/users/token/refresh" || request.header("Authorization").isEmpty()) continue;
            EXPECT_TRUE(auth.isValidToken(QString::fromLatin1(request.header("Authorization")))) << request.path.toStdString();
        }
    }
}

} // namespace
} // namespace pemmo

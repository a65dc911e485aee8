// Every routing operation, run on a signed-in application with its real windows and engines on
// the test display, reaches what it opens: none of them falls back to a line that only logs the
// request. The browser is the one thing replaced (a recorder), so nothing leaves the test.
#include <QGuiApplication>
#include <QMutex>
#include <QStringList>
#include <gtest/gtest.h>

#include "SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "workspace/CockpitDestination.h"
#include "records/CalendarEvent.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

QStringList* standInLog = nullptr;
QtMessageHandler standInPrevious = nullptr;

void standInCapture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (standInLog) standInLog->append(message);
    if (standInPrevious) standInPrevious(type, context, message);
}

TEST(RoutingDesktop, EveryRoutingOperationReachesWhatItOpens) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    test::SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppRouting& routing = signedIn.app->routing();
    QStringList browsed;
    routing.hooks.openInBrowser = [&](const QUrl& url) { browsed << url.toString(); };
    // No capture or notetaker starts from here: the coordinator's starts are recorded.
    routing.hooks.startRecording = [](const std::optional<CalendarEvent>&, const std::optional<RunningApplication>&) {};
    routing.hooks.startNotetaker = [](const CalendarEvent&) {};
    // The workspace window, what a busy state brings forward and the companion links have tests of
    // their own (a real web page, a modal question); here the routing is only seen to reach them.
    QStringList elsewhere;
    routing.hooks.showWorkspace = [&](const CockpitDestination& destination) { elsewhere << destination.path; };
    routing.hooks.revealBusy = [&] { elsewhere << QStringLiteral("busy"); };
    routing.hooks.openLink = [&](const QUrl& url) { elsewhere << url.toString(); };

    QStringList log;
    standInLog = &log;
    standInPrevious = qInstallMessageHandler(standInCapture);
    const CalendarEvent event = *CalendarEvent::fromJson(JSONValue::object(
        {{QStringLiteral("event_id"), QStringLiteral("E1")}, {QStringLiteral("title"), QStringLiteral("Northwind sync")},
         {QStringLiteral("start_time"), QStringLiteral("2026-03-05T15:00:00Z")},
         {QStringLiteral("end_time"), QStringLiteral("2026-03-05T15:30:00Z")},
         {QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/1234567890")}}));

    routing.openSettings();
    routing.openMainWindow();
    routing.openPage(QStringLiteral("/deals"));
    routing.openMeeting(QStringLiteral("E1"));
    routing.showMeetingPanel();
    routing.listenToEvent(event);
    routing.joinAndListen(event);
    routing.joinMeeting(event, false);
    routing.markNotificationRead(QStringLiteral("n1"));
    routing.openNotification(QStringLiteral("n1"), QStringLiteral("/deals/1"));
    routing.declineHuddle(QStringLiteral("c1"));
    routing.checkForUpdates();
    routing.handleURL(QUrl(QStringLiteral("pemmo://open?workspace=other")));
    routing.openDialer(QStringLiteral("+15550100"));
    routing.openPhone();
    routing.openMeet();
    routing.openPhone(QStringLiteral("+15550100"));
    // A dial is pending: these are refused and bring the phone forward.
    routing.joinHuddle(QStringLiteral("c1"));
    routing.revealBusy();
    test::SignedInApp::settle();

    qInstallMessageHandler(standInPrevious);
    standInLog = nullptr;
    const QStringList standIns = {
        QStringLiteral("workspace page in the browser"), QStringLiteral("busy: nothing to bring forward yet"),
        QStringLiteral("meeting panel requested"), QStringLiteral("phone window requested"),
        QStringLiteral("dial requested"), QStringLiteral("dial pad requested"), QStringLiteral("Meet window requested"),
        QStringLiteral("Meet requested"), QStringLiteral("URL not handled"),
    };
    for (const QString& line : log)
        for (const QString& standIn : standIns) EXPECT_FALSE(line.contains(standIn)) << line.toStdString();
    EXPECT_TRUE(elsewhere.contains(QStringLiteral("busy")));
    EXPECT_TRUE(elsewhere.contains(QStringLiteral("/deals")));
    EXPECT_TRUE(elsewhere.contains(QStringLiteral("pemmo://open?workspace=other")));
    signedIn.app.reset();
}

} // namespace
} // namespace pemmo

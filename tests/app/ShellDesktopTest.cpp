// Answers to the application's notifications through a real notification server (dunst on a
// session bus of this test's own, under the test environment's X display): each kind, answered
// by an action or a click, reaches its routing operation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include "ShellTestSupport.h"
#include "app/AppUpdater.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeChannels.h"
#include "devservice/DevService.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "meetings/MeetingDetector.h"
#include "notify/LocalNotificationContent.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatMessages.h"
#include "support/PrivateBus.h"
#include "x11/X11TestSupport.h"

namespace pemmo {

// The browser: records the pages it is asked to open. At file scope of the namespace for moc.
class ShellUpdateBrowser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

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

// The scheduled update check in the running application: the build's feed (served here by the
// development service) names a newer version, so a minute after start a notification offers it,
// and a click on it opens the new version's page, the page the menu's check offers too.
TEST(ShellUpdateOffer, ANewerVersionIsOfferedInANotificationThatOpensItsPage) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    L10n::setLanguage(QStringLiteral("en"));
    test::NotificationServer server;
    ASSERT_TRUE(server.isRunning());
    dev::DevService dev;
    ASSERT_TRUE(dev.start().has_value());
    const QString page = QStringLiteral("https://pemmo.app/download/99.0.0");
    dev.state().setValue({QStringLiteral("updates"), QStringLiteral("page")}, page);
    // The configured feed is https; the fetch reads the same feed from the service.
    QNetworkAccessManager network;
    QList<QUrl> fetched;
    AppUpdater::setApplicationConfigurationForTesting(
        AppUpdater::Configuration{QStringLiteral("https://updates.pemmo.app/feed.xml"), QStringLiteral("k3y")},
        [&](QUrl feed) -> QCoro::Task<QByteArray> {
            fetched.append(feed);
            QNetworkReply* reply = network.get(QNetworkRequest(dev.webUrl(QStringLiteral("/mac/updates.xml"))));
            if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            co_return body;
        });
    const auto restore = qScopeGuard([] { AppUpdater::setApplicationConfigurationForTesting(std::nullopt); });
    ShellUpdateBrowser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });

    test::ShellHarness shell;
    test::flushPosted();
    EXPECT_TRUE(fetched.isEmpty()) << "checked before the launch delay";
    shell.manualClock.advance(UpdateSchedule::kFirstDelay);
    const auto shown = server.waitForSummary(QStringLiteral("Pemmo 99.0.0 is available."));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->body, QStringLiteral("Open Download Page"));
    EXPECT_EQ(fetched, QList<QUrl>{QUrl(QStringLiteral("https://updates.pemmo.app/feed.xml"))});
    ASSERT_TRUE(server.click());
    ASSERT_TRUE(test::waitUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(page)});

    // The menu's check offers the same version and the same page.
    shell.state->checkForUpdates();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(w); found && found->isVisible()) box = found;
        return box != nullptr;
    }));
    EXPECT_EQ(box->text(), QStringLiteral("Pemmo 99.0.0 is available."));
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QLatin1String("Open Download Page")) open = button;
    ASSERT_TRUE(open);
    open->click();
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(page), QUrl(page)}));
}

} // namespace
} // namespace pemmo

using pemmo::ShellUpdateBrowser;

#include "ShellDesktopTest.moc"

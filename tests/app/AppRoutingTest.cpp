// The routing of windows, pages, captures and links: which request is refused by what is busy,
// what a refused request brings forward instead, the capture set-up request, the destinations of
// the workspace window and the handling of URLs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>

#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "app/AccountBinding.h"
#include "workspace/CockpitDestination.h"
#include "app/SettingsWindow.h"
#include "assistant/views/OruThreadActions.h"
#include "panel/HUDController.h"
#include "panel/HUDViewModel.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/LoginItem.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"

namespace pemmo {
namespace {

using RoutingPhase = RecordingCoordinator::Phase::Kind;

struct RoutingGateCase {
    const char* name;
    RoutingPhase phase;
    const char* call;
    bool nativeMeet, cockpitMeet, phonePending, ready;
    // What each request leads to (the hook lines, joined by "; ").
    const char* detected;
    const char* listen;
    const char* join;
    const char* dial;
    const char* huddle;
    const char* joinAndListen;
};

TEST(AppRouting, BusyActivitiesRefuseRequestsByBringingThemForward) {
    // The detection names no application: the routing finds the running Teams client for it.
    MeetingDetector::Detected teams;
    teams.platform = MeetingLink::Platform::teams;
    teams.event = test::shellZoomEvent(QStringLiteral("det"));
    const char* browser = "browser https://acme.zoom.us/j/123";
    const RoutingGateCase cases[] = {
        {"idle, ready", RoutingPhase::idle, "idle", false, false, false, true, "start det com.microsoft.teams", "start ev-1 no-app",
         "notetaker ev-1", "phone; dial +1 555", "huddle c-1", "{b}; start ev-1 no-app"},
        {"idle, permissions missing", RoutingPhase::idle, "idle", false, false, false, false, "setup", "setup", "notetaker ev-1",
         "phone; dial +1 555", "huddle c-1", "setup"},
        {"finished recording", RoutingPhase::done, "idle", false, false, false, true, "start det com.microsoft.teams",
         "start ev-1 no-app", "notetaker ev-1", "phone; dial +1 555", "huddle c-1", "{b}; start ev-1 no-app"},
        // The coordinator refuses a second start itself; the notetaker shows the panel instead.
        {"live", RoutingPhase::live, "idle", false, false, false, true, "start det com.microsoft.teams", "start ev-1 no-app",
         "panel", "reveal", "reveal", ""},
        {"waiting counts as recording", RoutingPhase::waiting, "idle", false, false, false, true,
         "start det com.microsoft.teams", "start ev-1 no-app", "panel", "reveal", "reveal", ""},
        {"ringing", RoutingPhase::idle, "ringing", false, false, false, true, "reveal", "reveal", "reveal", "reveal", "reveal",
         "{b}; reveal"},
        {"wrapping up is no call", RoutingPhase::idle, "wrapping_up", false, false, false, true, "start det com.microsoft.teams",
         "start ev-1 no-app", "notetaker ev-1", "phone; dial +1 555", "huddle c-1", "{b}; start ev-1 no-app"},
        // A Meet in its own window leaves joining another to the Meet itself.
        {"Meet window", RoutingPhase::idle, "idle", true, false, false, true, "reveal", "reveal", "reveal", "reveal", "huddle c-1",
         "{b}; reveal"},
        {"Meet in a page", RoutingPhase::idle, "idle", false, true, false, true, "reveal", "reveal", "reveal", "reveal", "reveal",
         "{b}; reveal"},
        {"dial pending", RoutingPhase::idle, "idle", false, false, true, true, "reveal", "reveal", "reveal", "reveal", "reveal",
         "{b}; reveal"},
    };
    for (const RoutingGateCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ShellHarness shell;
        shell.setCaptureReady(c.ready);
        shell.state->recording().setPhase(c.phase == RoutingPhase::done ? RecordingCoordinator::Phase::done({})
                                                                        : RecordingCoordinator::Phase::of(c.phase));
        shell.callState = QString::fromLatin1(c.call);
        AppRouting& routing = shell.routing();
        const auto reset = [&] {
            routing.setNativeMeet(c.nativeMeet);
            routing.setCockpitMeet(c.cockpitMeet);
            routing.setPhonePending(c.phonePending);
            shell.take();
        };
        const auto expect = [&](const char* what, const QString& expected) {
            QString text = expected;
            text.replace(QStringLiteral("{b}"), QString::fromLatin1(browser));
            text.replace(QStringLiteral("panel"), QStringLiteral("dismiss bar at once; panel"));
            // The set-up requests are counted; here only whether one was made matters.
            QString got = shell.take().join(QStringLiteral("; "));
            got.replace(QRegularExpression(QStringLiteral("setup \\d+")), QStringLiteral("setup"));
            EXPECT_EQ(got, text) << what;
        };
        const CalendarEvent event = test::shellZoomEvent();

        reset();
        routing.recordDetectedMeeting(teams);
        expect("detected", QString::fromLatin1(c.detected));
        reset();
        // An event without a meeting link gives no platform: Zoom, Teams and Webex are tried
        // (Teams runs); the event's Zoom link names Zoom, which does not run.
        routing.listenToEvent(event);
        expect("listen", QString::fromLatin1(c.listen));
        reset();
        routing.joinMeeting(event, false);
        expect("join", QString::fromLatin1(c.join));
        reset();
        routing.openPhone(QStringLiteral("+1 555"));
        expect("dial", QStringLiteral("dismiss bar; ") + QString::fromLatin1(c.dial));
        reset();
        routing.joinHuddle(QStringLiteral("c-1"));
        expect("huddle", QString::fromLatin1(c.huddle));
        reset();
        routing.joinAndListen(event);
        expect("join and listen", QString::fromLatin1(c.joinAndListen));
    }
}

TEST(AppRouting, ListeningWithoutAnEventTriesEveryMeetingApplication) {
    test::ShellHarness shell;
    shell.routing().listenToEvent(std::nullopt);
    EXPECT_EQ(shell.take(), QStringList{"start none com.microsoft.teams"});
    EXPECT_EQ(AppRouting::meetingAppIdentifiers(std::nullopt),
              QStringList({"us.zoom.xos", "com.microsoft.teams2", "com.microsoft.teams", "Cisco-Systems.Spark",
                           "com.cisco.webexmeetingsapp"}));
    EXPECT_TRUE(AppRouting::meetingAppIdentifiers(MeetingLink::Platform::meet).isEmpty());
}

TEST(AppRouting, ASecondDialBeforeTheCallStateIsRefusedAndTextWithoutDigitsOpensThePhone) {
    test::ShellHarness shell;
    AppRouting& routing = shell.routing();
    routing.openPhone(QStringLiteral("tel:%2B44 20 7946 0000"));
    EXPECT_TRUE(routing.phonePending());
    routing.openPhone(QStringLiteral("+44 20 7946 0001"));
    EXPECT_EQ(shell.take(), QStringList({"dismiss bar", "phone", "dial tel:%2B44 20 7946 0000", "dismiss bar", "reveal"}));

    // No digit: the phone window as it is, whatever runs.
    shell.state->recording().setPhase(RecordingCoordinator::Phase::of(RoutingPhase::live));
    routing.openPhone(QStringLiteral("call me"));
    EXPECT_EQ(shell.take(), QStringList({"dismiss bar", "phone"}));
}

TEST(AppRouting, TheCaptureSetUpRequestCountsEveryRequestAndShowsThePopover) {
    test::ShellHarness shell;
    shell.setCaptureReady(false);
    AppRouting& routing = shell.routing();
    MeetingDetector::Detected detected;
    detected.platform = MeetingLink::Platform::zoom;
    routing.recordDetectedMeeting(detected);
    EXPECT_TRUE(shell.state->captureSetupRequested());
    EXPECT_TRUE(shell.item->isPopoverShown());
    routing.recordDetectedMeeting(detected);
    EXPECT_EQ(routing.captureSetupTick(), 2);
    EXPECT_EQ(shell.take(), QStringList({"setup 1", "setup 2"}));
}

TEST(AppRouting, OpeningAPanelFromThePopoverWaitsForItToClose) {
    test::ShellHarness shell;
    int earlier = 0;
    shell.item->showPopover();
    shell.item->setAfterClose([&earlier] { ++earlier; });
    shell.routing().showMeetingPanel();
    // The earlier after-close action is replaced; the panel comes once the popover has closed.
    EXPECT_FALSE(shell.item->isPopoverShown());
    ASSERT_TRUE(test::waitUntil([&] { return shell.log.size() == 2; }));
    EXPECT_EQ(earlier, 0);
    EXPECT_EQ(shell.take(), QStringList({"dismiss bar at once", "panel"}));

    shell.hasActivity = false;
    shell.routing().showMeetingPanel();
    EXPECT_TRUE(shell.take().isEmpty());

    // Other requests close the popover and drop its pending action.
    shell.item->showPopover();
    shell.item->setAfterClose([&earlier] { ++earlier; });
    shell.routing().openPage(QStringLiteral("/tasks"));
    EXPECT_FALSE(shell.item->isPopoverShown());
    EXPECT_EQ(earlier, 0);
}

TEST(AppRouting, TheWorkspaceOpensOnTheRecordingTheReviewOrTheLastPage) {
    test::ShellHarness shell;
    AppRouting& routing = shell.routing();
    routing.openMainWindow();
    routing.openMeeting(QStringLiteral("ev-9"), QStringLiteral("next_steps"), 75);
    routing.openPage(QStringLiteral("/dashboard"), {{"recap", "1"}});
    EXPECT_EQ(shell.take(), QStringList({"workspace /calendar?embedded=mac", "dismiss bar",
                                         "workspace /calendar?embedded=mac&event=ev-9&debrief_section=next_steps&debrief=1&t=75",
                                         "dismiss bar", "workspace /dashboard?embedded=mac&recap=1"}));

    // A healthy window comes forward as it is; otherwise the last page loads.
    shell.routing().hooks.workspaceHealthy = [] { return true; };
    routing.openMainWindow();
    shell.routing().hooks.workspaceHealthy = [] { return false; };
    shell.routing().hooks.restoredPath = [] { return CockpitDestination::page(QStringLiteral("/tasks")); };
    routing.openMainWindow();
    // A live recording opens its live page.
    shell.state->recording().setPhase(RecordingCoordinator::Phase::of(RoutingPhase::live));
    routing.openMainWindow();
    EXPECT_EQ(shell.take(), QStringList({"present workspace", "workspace /tasks?embedded=mac",
                                         "workspace /calendar?embedded=mac&cockpit=mac&manage=1"}));
}

// The meeting panel's own wiring: an answer card's link, each kind of address, and its "open the
// workspace", which closes the popover and opens where the status menu would.
TEST(AppRouting, ThePanelsLinksOpenInTheWorkspaceTheBrowserOrNowhere) {
    test::ShellHarness shell;
    QList<QUrl> browsed;
    setOruURLOpener([&](const QUrl& url) { browsed << url; });
    HUDViewModel& panel = shell.state->meetingPanelController().viewModel();
    const QString app = shell.state->environment().appBase.toString(QUrl::StripTrailingSlash);
    struct Case {
        QString link;
        const char* workspace; // the page the workspace shows, or null
        const char* browser;   // the address the browser gets, or null
    } cases[] = {
        {QStringLiteral("/accounts?id=7"), "/accounts", nullptr},
        {app + QStringLiteral("/contacts/3"), "/contacts/3", nullptr},
        {QStringLiteral("https://www.example.org/pricing"), nullptr, "https://www.example.org/pricing"},
        {QStringLiteral("mailto:ann@example.org"), nullptr, nullptr},
        {QStringLiteral("javascript:alert(1)"), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        shell.take();
        browsed.clear();
        panel.onOpenPath(c.link);
        const QStringList went = shell.take().filter(QStringLiteral("workspace "));
        if (c.workspace) {
            ASSERT_EQ(went.size(), 1) << shell.log.join(u'|').toStdString();
            EXPECT_TRUE(went[0].startsWith(QStringLiteral("workspace ") + QString::fromLatin1(c.workspace) + u'?')) << went[0].toStdString();
        } else {
            EXPECT_TRUE(went.isEmpty()) << went.join(u'|').toStdString();
        }
        EXPECT_EQ(browsed, c.browser ? QList<QUrl>{QUrl(QString::fromLatin1(c.browser))} : QList<QUrl>{});
    }
    setOruURLOpener({});

    // With no meeting recorded the workspace comes forward as the status menu opens it.
    panel.onOpenCockpit();
    EXPECT_EQ(shell.take().filter(QStringLiteral("workspace ")), QStringList{QStringLiteral("workspace /calendar?embedded=mac")});
}

TEST(CockpitDestination, AddressesStartWithTheEmbeddedMarkAndKeepTheirOrder) {
    const std::pair<CockpitDestination, QString> cases[] = {
        {CockpitDestination::page(QString()), "/?embedded=mac"},
        {CockpitDestination::page(QStringLiteral("/x"), {{"embedded", "web"}, {"b", "2"}, {"a", "1"}}), "/x?embedded=mac&a=1&b=2"},
        {CockpitDestination::page(QStringLiteral("/notes#today")), "/notes?embedded=mac#today"},
        {CockpitDestination::page(QStringLiteral("/notes#")), "/notes?embedded=mac"},
        {CockpitDestination::meeting(QStringLiteral("e"), true, true, QStringLiteral("s"), 0),
         "/calendar?embedded=mac&event=e&cockpit=mac&manage=1&debrief_section=s&debrief=1&t=0"},
        {CockpitDestination::meeting(std::nullopt, false, true, std::nullopt, -5), "/calendar?embedded=mac&debrief=1"},
        {CockpitDestination::oru(std::nullopt), "/oru-chat?embedded=mac"},
        {CockpitDestination::oru(QStringLiteral("c 1")), "/oru-chat?embedded=mac&conversation=c 1"},
    };
    for (const auto& [destination, expected] : cases) EXPECT_EQ(destination.components().toString(), expected);
    // A record's path with its own query: the query joins the address's, nothing is encoded twice.
    const QUrl app(QStringLiteral("http://localhost:5173/app/"));
    EXPECT_EQ(CockpitDestination::page(QStringLiteral("/a?b")).url(app).toString(QUrl::FullyEncoded),
              QStringLiteral("http://localhost:5173/app/a?embedded=mac&b"));
    EXPECT_EQ(CockpitDestination::page(QStringLiteral("/tasks?id=a%20b&embedded=web#notes"), {{"x", "1"}}).url(app).toString(QUrl::FullyEncoded),
              QStringLiteral("http://localhost:5173/app/tasks?embedded=mac&id=a%20b&x=1#notes"));
    const std::pair<QString, QString> addresses[] = {
        {QStringLiteral("/accounts?id=7"), QStringLiteral("http://localhost:5173/app/accounts?id=7")},
        {QStringLiteral("/tasks?id=a%20b"), QStringLiteral("http://localhost:5173/app/tasks?id=a%20b")},
        {QStringLiteral("/workflows?tab=alerts#top"), QStringLiteral("http://localhost:5173/app/workflows?tab=alerts#top")},
        {QStringLiteral("/mac"), QStringLiteral("http://localhost:5173/app/mac")},
    };
    for (const auto& [path, expected] : addresses) EXPECT_EQ(webAppAddress(app, path).toString(QUrl::FullyEncoded), expected);
}

TEST(DialString, DigitsWithALeadingPlus) {
    const std::pair<const char*, const char*> cases[] = {
        {" tel:%2B1 (555) 010-0199 ", "+15550100199"}, {"TEL:555", "555"}, {"call me", ""}, {"+", ""}, {"1+2", "12"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalizeDialString(QString::fromUtf8(text)), expected) << text;
}

TEST(AppRouting, TheSettingsWindowIsMadeOnceAndShowsTheSectionAskedFor) {
    test::ShellHarness shell;
    AppRouting& routing = shell.routing();
    EXPECT_EQ(routing.settingsSection(), "general");
    routing.openSettings();
    SettingsWindow* window = routing.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Pemmo Settings");
    EXPECT_EQ(window->minimumSize(), QSize(640, 500));
    EXPECT_EQ(window->size(), QSize(760, 660));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->isVisible());
    window->close();
    routing.openSettings(QStringLiteral("notifications"));
    EXPECT_EQ(routing.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(routing.settingsSection(), "notifications");
    EXPECT_EQ(window->content()->currentTab(), SettingsTab::notifications);
    // A tab chosen in the window is the application's section.
    window->content()->selectTab(SettingsTab::appearance);
    EXPECT_EQ(routing.settingsSection(), "appearance");
    // Where it was left is kept under its autosave name.
    window->resize(800, 700);
    window->close();
    EXPECT_TRUE(shell.defaults->contains(SettingsWindow::frameKey()));
}

// The way a person goes: Settings… opens General; "dock" leaves one result, which shows General
// scrolled to its "General" card; "Launch Pemmo at login" writes the autostart entry.
TEST(AppRouting, SettingsFromTheStatusMenuFindAndSwitchOnLaunchAtLogin) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        test::ShellHarness shell;
        Q_EMIT shell.item->menu().aboutToShow();
        for (QAction* action : shell.item->menu().actions())
            if (action->text() == QStringLiteral("Settings…")) action->trigger();
        ASSERT_NE(shell.routing().settingsWindow(), nullptr);
        SettingsView* view = shell.routing().settingsWindow()->content();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->currentTab(), SettingsTab::general);

        QTest::keyClicks(view->searchField(), QStringLiteral("dock"));
        QList<QAbstractButton*> results;
        for (QAbstractButton* button : view->page()->findChildren<QAbstractButton*>())
            if (button->objectName().startsWith(QStringLiteral("general:"))) results << button;
        ASSERT_EQ(results.size(), 1);
        QTest::mouseClick(results.front(), Qt::LeftButton, {}, results.front()->rect().center());
        QWidget* card = view->pageView(QStringLiteral("General"));
        ASSERT_NE(card, nullptr);
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        const int top = std::min(card->mapTo(view->scrollArea()->widget(), QPoint()).y(), bar->maximum());
        ASSERT_TRUE(test::waitUntil([&] { return bar->value() == top; }));
        EXPECT_GT(bar->value(), 0);

        auto* toggle = view->page()->findChild<SettingsToggle*>(QStringLiteral("launchAtLogin"));
        ASSERT_NE(toggle, nullptr);
        QTest::mouseClick(toggle->control(), Qt::LeftButton, {}, toggle->control()->rect().center());
        EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("autostart/pemmo.desktop"))));
        EXPECT_TRUE(LoginItem::isEnabled());
    }
    if (saved.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", saved);
}

TEST(AppRouting, UpdatesOpenTheApplicationPageWithoutAnUpdater) {
    test::ShellHarness shell;
    shell.routing().checkForUpdates();
    EXPECT_EQ(shell.take(), QStringList{"browser http://localhost:5173/mac"});
    // The settings' "Check for updates…" runs the same check: no feed, no download, the page.
    shell.routing().openSettings(QStringLiteral("general"));
    shell.take();
    auto* button = shell.routing().settingsWindow()->content()->page()->findChild<QAbstractButton*>(QStringLiteral("checkForUpdates"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(shell.take(), QStringList{"browser http://localhost:5173/mac"});
}

// A "tel:" link: kept while signed out (with the popover), dialled into the pad after sign-in.
TEST(AppRouting, LinksWaitForTheSignInAndOtherSchemesAreIgnored) {
    dev::DevServiceTestHarness dev;
    test::ShellHarness shell(test::environmentFor(dev), &Clock::system());
    test::runTask(shell.state->whenLaunched());
    AppRouting& routing = shell.routing();
    routing.handleURL(QUrl(QStringLiteral("https://example.com/")));
    routing.handleURL(QUrl(QStringLiteral("pemmo://open/tasks")));
    routing.handleURL(QUrl(QStringLiteral("tel:+1-555-0100")));
    EXPECT_EQ(routing.pendingLink(), QUrl(QStringLiteral("tel:+1-555-0100"))); // the newer one
    EXPECT_TRUE(shell.item->isPopoverShown());
    EXPECT_TRUE(shell.take().isEmpty());

    ASSERT_TRUE(test::signInThroughBrowser(shell.state->auth()));
    ASSERT_TRUE(test::waitUntil([&] { return !shell.log.isEmpty(); }));
    EXPECT_EQ(shell.take(), QStringList({"dismiss bar", "dial pad +15550100"}));
    EXPECT_FALSE(routing.pendingLink());

    // Signed in, a companion link is dispatched after the call has returned.
    routing.handleURL(QUrl(QStringLiteral("pemmo://open/tasks")));
    EXPECT_TRUE(shell.log.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !shell.log.isEmpty(); }));
    EXPECT_EQ(shell.take(), QStringList{"link pemmo://open/tasks"});

    // A link to a call's scorecard opens the calendar page with its event and section only: any
    // page can open such a link, and the rest of its query is not handed on.
    routing.handleURL(QUrl(QStringLiteral("pemmo:///calendar?event=42&section=scorecard&next=https://evil.example")));
    ASSERT_TRUE(test::waitUntil([&] { return !shell.log.isEmpty(); }));
    EXPECT_EQ(shell.take(), QStringList({"dismiss bar", "workspace /calendar?embedded=mac&event=42&section=scorecard"}));
}

} // namespace
} // namespace pemmo

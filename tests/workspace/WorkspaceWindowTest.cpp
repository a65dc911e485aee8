// The workspace window with real pages in the engine on the test display, against the
// development service: showing, covering and revealing, re-showing, failures, renderer ends,
// addresses that must leave the window, secondary windows and the teardown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QDir>
#include <QFile>
#include <QWebEngineView>
#include <csignal>
#include <unistd.h>

#include "PageScript.h"
#include "WorkspaceTestSupport.h"
#include "devservice/modules/WebPages.h"
#include "support/ManualClock.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/PageUserActs.h"
#include <QWebEngineLoadingInfo>
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceDownloads.h"
#include "workspace/WorkspaceNavigation.h"
#include "workspace/WorkspacePolicies.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPageWait = 30s;

struct Window {
    explicit Window(WorkspaceFixture& f) : fixture(f), controller(*f.host, *f.defaults, clock) {
        controller.openExternally = [this](const QUrl& url) { handedOff.append(url); };
        controller.onMessage = [this](const WebBridgeMessage& m) { messages.append(m); };
    }
    QWebEngineView* web() const { return qobject_cast<QWebEngineView*>(controller.webView()); }
    QVariant eval(const QString& script) {
        return evalInPage(web()->page(), script, [](const auto& answered) { waitUntil(answered); });
    }
    // Revealed, and the page has said where it is.
    bool revealed() {
        return waitUntil([&] { return controller.pageReady() && !controller.isCovered() && controller.currentPath().contains(u'?'); }, kPageWait);
    }
    // The sidebar's own timers share the clock: the fallback is the 5 s sleep.
    bool fallbackArmed() const {
        const auto& sleeps = clock.requestedSleeps();
        return std::find(sleeps.begin(), sleeps.end(), CockpitWindowController::kRevealFallback) != sleeps.end();
    }
    int pageLoads(const QString& path) const {
        return fixture.dev->requests(QStringLiteral("GET"), path).size();
    }
    QStringList messageKinds() const {
        QStringList kinds;
        for (const auto& m : messages) kinds.append(WebBridgeMessage::kindName(m.kind));
        return kinds;
    }

    WorkspaceFixture& fixture;
    ManualClock clock;
    CockpitWindowController controller;
    QList<QUrl> handedOff;
    QList<WebBridgeMessage> messages;
};

// The engine's page (renderer) processes this program started: those the engine launched itself
// ("--type=renderer"), and the forks of its zygotes, which keep the zygote's command line. The
// zygotes themselves stay for the engine's life.
QList<int> rendererProcesses() {
    QHash<int, int> parents;
    QHash<int, QByteArray> commands;
    const QHash<qint64, qint64> all = processParents();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const int pid = int(it.key());
        parents.insert(pid, int(it.value()));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly)) commands.insert(pid, command.readAll());
    }
    const auto isOurZygote = [&](int pid) { return commands.value(pid).contains("--type=zygote") && parents.value(pid) == getpid(); };
    QList<int> renderers;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        const int pid = it.key();
        if (it.value() == getpid() && commands.value(pid).contains("--type=renderer")) {
            renderers.append(pid);
            continue;
        }
        // Below one of our zygotes, at any depth up to three.
        int ancestor = it.value();
        for (int depth = 0; depth < 3 && ancestor > 1; ++depth, ancestor = parents.value(ancestor))
            if (isOurZygote(ancestor)) {
                renderers.append(pid);
                break;
            }
    }
    return renderers;
}

CockpitDestination page(const char* path) {
    return CockpitDestination::page(QString::fromUtf8(path));
}

// A real click in the page (the engine's own widget takes it): the user act that lets a page send
// the user elsewhere.
void clickPage(Window& w) {
    QWidget* target = w.web()->focusProxy() ? w.web()->focusProxy() : w.web();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, 8));
}

// Loads `url` in the window's view and waits until the engine has settled it (loaded or refused).
QWebEngineLoadingInfo::LoadStatus settle(Window& w, const QUrl& url) {
    std::optional<QWebEngineLoadingInfo::LoadStatus> status;
    auto connection = QObject::connect(w.web()->page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
        const bool same = info.url().adjusted(QUrl::RemoveUserInfo) == url.adjusted(QUrl::RemoveUserInfo);
        if (same && info.status() != QWebEngineLoadingInfo::LoadStartedStatus) status = info.status();
    });
    // The engine does not report every load of an empty document: its commit is enough.
    bool committed = false;
    auto commit = QObject::connect(w.web()->page(), &QWebEnginePage::urlChanged, [&](const QUrl& shown) {
        if (isDocumentOfNoOrigin(url) && shown == url) committed = true;
    });
    w.web()->load(url);
    waitUntil([&] { return status.has_value() || committed; }, kPageWait);
    QObject::disconnect(connection);
    QObject::disconnect(commit);
    return status.value_or(QWebEngineLoadingInfo::LoadStartedStatus);
}

TEST(WorkspaceWindow, ShowsSignedInRevealsOnReadyAndReShowsWithoutLoading) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/calendar"));
    ASSERT_TRUE(w.controller.window());
    EXPECT_TRUE(w.controller.isCovered());
    EXPECT_TRUE(w.controller.toolbar());
    EXPECT_TRUE(w.controller.splitter());
    ASSERT_TRUE(w.revealed());
    // Through the sign-in hand-over, to the page; the title is the page's section.
    EXPECT_EQ(w.pageLoads(QStringLiteral("/sso/complete")), 1);
    EXPECT_EQ(w.controller.currentPath(), QStringLiteral("/calendar?embedded=mac"));
    // The title follows the page's "navigate", which may come after it said "ready".
    EXPECT_TRUE(waitUntil([&] { return w.controller.window()->windowTitle() == QStringLiteral("Meetings"); }, kPageWait))
        << w.controller.window()->windowTitle().toStdString() << " " << w.messageKinds().join(u',').toStdString();
    EXPECT_TRUE(w.messageKinds().contains(QStringLiteral("ready")));

    // Closing hides; showing the same page again brings the window back without a load.
    w.eval(QStringLiteral("window.__marker = 7"));
    const int loads = w.pageLoads(QStringLiteral("/calendar"));
    w.controller.window()->close();
    EXPECT_FALSE(w.controller.window()->isVisible());
    ASSERT_TRUE(w.controller.window());
    w.controller.show(page("/calendar"));
    EXPECT_TRUE(w.controller.window()->isVisible());
    EXPECT_EQ(w.eval(QStringLiteral("window.__marker")).toInt(), 7);
    EXPECT_EQ(w.pageLoads(QStringLiteral("/calendar")), loads);

    // Another page while ready: the page moves itself ("navigate"), nothing is loaded.
    w.controller.show(page("/tasks"));
    ASSERT_TRUE(waitUntil([&] { return w.controller.currentPath() == QStringLiteral("/tasks?embedded=mac"); }, kPageWait));
    EXPECT_EQ(w.eval(QStringLiteral("window.__marker")).toInt(), 7);
    EXPECT_EQ(w.pageLoads(QStringLiteral("/tasks")), 0);
    EXPECT_TRUE(w.controller.backItem()->isEnabled());

    // The menus' zoom acts on the active window.
    w.controller.zoomInFromMenu();
    EXPECT_DOUBLE_EQ(w.controller.zoom(), 1.1);
    w.controller.actualSizeFromMenu();
    EXPECT_DOUBLE_EQ(w.controller.zoom(), 1.0);
}

TEST(WorkspaceWindow, TwoQuickShowsLoadTheSecond) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/tasks"));
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    EXPECT_EQ(w.controller.currentPath(), QStringLiteral("/dashboard?embedded=mac"));
    for (const auto& request : f.dev->requests(QStringLiteral("GET"), QStringLiteral("/sso/complete")))
        EXPECT_FALSE(request.queryItem(QStringLiteral("return_to")).startsWith(QStringLiteral("/tasks")));
}

TEST(WorkspaceWindow, APageThatNeverReportsReadyShowsAfterFiveSeconds) {
    WorkspaceFixture f;
    Window w(f);
    // "/mac" is no bridge page: it never says "ready".
    w.controller.show(page("/mac"));
    ASSERT_TRUE(waitUntil([&] { return w.fallbackArmed(); }, kPageWait));
    EXPECT_TRUE(w.controller.isCovered());
    w.clock.advance(4900ms);
    EXPECT_TRUE(w.controller.isCovered());
    w.clock.advance(100ms);
    EXPECT_FALSE(w.controller.isCovered());
    EXPECT_FALSE(w.controller.pageReady());
}

TEST(WorkspaceWindow, ServerFailureBeforeReadyShowsTheOverlayAndReturnRetries) {
    WorkspaceFixture f;
    Window w(f);
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/calendar"), dev::Fault::status(503, QJsonObject{}));
    w.controller.show(page("/calendar"));
    ASSERT_TRUE(waitUntil([&] { return w.controller.showsLoadError(); }, kPageWait));
    EXPECT_TRUE(w.controller.isCovered());
    ASSERT_TRUE(w.controller.failedURL());
    EXPECT_EQ(w.controller.failedURL()->path(), QStringLiteral("/calendar"));
    QWidget* overlay = w.controller.window()->findChild<QWidget*>(QStringLiteral("workspaceLoadError"));
    ASSERT_TRUE(overlay);
    // Return on the overlay itself: whether the window manager has made the window active yet
    // is not what this checks.
    overlay->setFocus();
    QTest::keyClick(overlay, Qt::Key_Return);
    ASSERT_TRUE(w.revealed());
    EXPECT_FALSE(w.controller.showsLoadError());
}

TEST(WorkspaceWindow, ALoadTheServerNeverAnswersFailsAfterAMinute) {
    WorkspaceFixture f;
    Window w(f);
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/calendar"), dev::Fault::hold());
    w.controller.show(page("/calendar"));
    // Through the sign-in hand-over, which finishes on its own, to the page that never answers.
    ASSERT_TRUE(waitUntil([&] { return w.pageLoads(QStringLiteral("/calendar")) == 1; }, kPageWait));
    w.clock.advance(59s);
    EXPECT_FALSE(w.controller.showsLoadError());
    w.clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return w.controller.showsLoadError(); }, kPageWait));
    EXPECT_TRUE(w.controller.isCovered());
    EXPECT_TRUE(w.controller.failedURL());
}

TEST(WorkspaceWindow, ServerFailureAfterReadyAlertsAndKeepsThePage) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/tasks"), dev::Fault::status(503, QJsonObject{}));
    w.eval(QStringLiteral("location.href = '/tasks?embedded=mac'"));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = w.controller.window()->findChild<QMessageBox*>()) != nullptr; }, kPageWait));
    EXPECT_FALSE(w.controller.showsLoadError());
    EXPECT_FALSE(w.controller.isCovered());
    EXPECT_EQ(alert->text(), QStringLiteral("That page did not load"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Pemmo is not responding right now. Try again in a moment."));
    alert->accept();
}

TEST(WorkspaceWindow, RedirectsAndLinksToOtherOriginsLeaveForTheBrowser) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    // The same server under the other loopback name is another origin.
    QUrl outside = f.dev.webUrl(QStringLiteral("/tasks"));
    outside.setHost(outside.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/inbox"),
                       dev::Fault::reply(dev::Reply::empty(302).withHeader("Location", outside.toEncoded())));
    clickPage(w); // the user asked for it
    w.eval(QStringLiteral("location.href = '/inbox'"));
    ASSERT_TRUE(waitUntil([&] { return !w.handedOff.isEmpty(); }, kPageWait)) << w.web()->url().toString().toStdString();
    EXPECT_EQ(w.handedOff.first(), outside);
    EXPECT_NE(w.web()->url().host(), outside.host());
    EXPECT_EQ(w.web()->url().path(), QStringLiteral("/dashboard"));
}

TEST(WorkspaceWindow, APageSendsTheUserOutOnlyRightAfterAUserActAndOnceASecond) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    const auto countOpens = [&] {
        return std::count_if(w.messages.begin(), w.messages.end(), [](const auto& m) { return m.kind == WebBridgeMessage::Kind::openURL; });
    };
    // 200 "open_url" posts, then a marker: the window hears them in order.
    const auto burst = [&](const char* marker) {
        w.eval(QStringLiteral("for (var i = 0; i < 200; i++) window.__PEMMO_MAC__.post({type: 'open_url', url: 'https://example.com/' + i});"
                              "window.__PEMMO_MAC__.post({type: 'navigate', path: '/dashboard', title: '%1'});").arg(QLatin1String(marker)));
        return waitUntil([&] { return !w.messages.isEmpty() && w.messages.last().title == QLatin1String(marker); }, kPageWait);
    };
    ASSERT_TRUE(burst("none"));
    EXPECT_EQ(countOpens(), 0); // no user act: none
    clickPage(w);
    ASSERT_TRUE(burst("one"));
    EXPECT_EQ(countOpens(), 1); // one act: one link
    // A second later, another act opens one more; a second act within the second does not.
    clickPage(w);
    ASSERT_TRUE(burst("soon"));
    EXPECT_EQ(countOpens(), 1);
    w.clock.advance(PageUserActs::kLeaveInterval);
    clickPage(w);
    ASSERT_TRUE(burst("later"));
    EXPECT_EQ(countOpens(), 2);

    // A script's move to another site without an act goes nowhere and leaves the page as it was.
    QUrl outside = f.dev.webUrl(QStringLiteral("/tasks"));
    outside.setHost(outside.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
    w.clock.advance(PageUserActs::kActWindow);
    EXPECT_NE(settle(w, outside), QWebEngineLoadingInfo::LoadSucceededStatus);
    EXPECT_TRUE(w.handedOff.isEmpty());
    EXPECT_EQ(w.web()->url().path(), QStringLiteral("/dashboard"));
}

// Handing scripts to a page reaches every renderer of the profile: a page that says "ready" over
// and over gets its scripts run again, but re-installed only when the view's copy differs. The
// engine keeps a view's scripts in insertion order and a hand-over re-inserts them all, so a
// script the test adds last stays last until one happens.
TEST(WorkspaceWindow, ReadyReinstallsThePageScriptsOnlyWhenTheyChanged) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    QWebEngineScriptCollection& scripts = w.web()->page()->scripts();
    QWebEngineScript sentinel;
    sentinel.setName(QStringLiteral("test-sentinel"));
    sentinel.setSourceCode(QStringLiteral("void 0;"));
    scripts.insert(sentinel);
    const auto lastName = [&] { return scripts.toList().isEmpty() ? QString() : scripts.toList().last().name(); };
    ASSERT_EQ(lastName(), sentinel.name());
    // 500 "ready" posts, then a marker: the window hears them in order.
    const auto readyBurst = [&](const char* marker) {
        w.eval(QStringLiteral("for (var i = 0; i < 500; i++) window.__PEMMO_MAC__.post({type: 'ready'});"
                              "window.__PEMMO_MAC__.post({type: 'navigate', path: '/dashboard', title: '%1'});").arg(QLatin1String(marker)));
        return waitUntil([&] { return !w.messages.isEmpty() && w.messages.last().title == QLatin1String(marker); }, kPageWait);
    };
    ASSERT_TRUE(readyBurst("same"));
    EXPECT_EQ(lastName(), sentinel.name()) << "scripts were handed over for a page whose scripts had not changed";

    // The view lost its appearance script: the next "ready" puts it back, keeping the others.
    const QString appearance = QString::fromLatin1(WebSessionHost::kAppearanceMarker);
    for (const QWebEngineScript& script : scripts.find(appearance)) scripts.remove(script);
    ASSERT_TRUE(scripts.find(appearance).isEmpty());
    ASSERT_TRUE(readyBurst("changed"));
    EXPECT_EQ(scripts.find(appearance).size(), 1);
    EXPECT_EQ(scripts.find(sentinel.name()).size(), 1);
    EXPECT_NE(lastName(), sentinel.name());
}

TEST(WorkspaceWindow, DocumentsOfNoOriginNeverReplaceThePage) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    const QUrl app = w.web()->url();
    // The engine commits about:blank without asking; the window puts its page back, bridge and all.
    settle(w, QUrl(QStringLiteral("about:blank")));
    ASSERT_TRUE(waitUntil([&] { return w.web()->url() == app && w.controller.pageReady(); }, kPageWait))
        << w.web()->url().toString().toStdString();
    // A document the page makes itself.
    const QVariant blob = w.eval(QStringLiteral("URL.createObjectURL(new Blob(['<p>made here</p>'], {type: 'text/html'}))"));
    ASSERT_TRUE(blob.toString().startsWith(QStringLiteral("blob:")));
    settle(w, QUrl(blob.toString()));
    ASSERT_TRUE(waitUntil([&] { return w.web()->url() == app && w.controller.pageReady(); }, kPageWait))
        << w.web()->url().toString().toStdString();
}

// An address of the application's host and port that carries a user name and password is not the
// application: nothing of it reaches the service and the window keeps its page.
TEST(WorkspaceWindow, AnAddressWithUserInformationNeverLoadsInTheWindow) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    QUrl withUser = f.dev.webUrl(QStringLiteral("/tasks"));
    withUser.setQuery(QStringLiteral("embedded=mac"));
    withUser.setUserInfo(QStringLiteral("user:pw"));
    settle(w, withUser);
    EXPECT_EQ(w.pageLoads(QStringLiteral("/tasks")), 0);
    EXPECT_EQ(w.web()->url().path(), QStringLiteral("/dashboard"));
    EXPECT_TRUE(w.web()->url().userInfo().isEmpty());
    for (const auto& request : f.dev->requests())
        EXPECT_FALSE(request.header("Authorization").startsWith("Basic")) << request.path.toStdString();
}

TEST(WorkspaceWindow, RendererEndsReloadThenGiveUpAfterThree) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    auto killRenderer = [&] {
        const qint64 pid = w.web()->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return w.controller.isCovered(); }, kPageWait));
    };
    killRenderer();
    ASSERT_TRUE(w.revealed());
    killRenderer();
    // The second end waits before it reloads.
    ASSERT_TRUE(waitUntil([&] {
        const auto& sleeps = w.clock.requestedSleeps();
        return std::find(sleeps.begin(), sleeps.end(), RendererEndBackoff::kSecondDelay) != sleeps.end();
    }, kPageWait));
    EXPECT_FALSE(w.controller.pageReady());
    EXPECT_FALSE(w.controller.showsLoadError());
    // The second reload comes after the wait, and its page has its bridge again.
    w.clock.advance(RendererEndBackoff::kSecondDelay);
    ASSERT_TRUE(w.revealed());
    // A third end within the minute gives up (reported by the engine as the first two were).
    w.controller.contentProcessEnded();
    ASSERT_TRUE(waitUntil([&] { return w.controller.showsLoadError(); }, kPageWait));
    EXPECT_TRUE(w.controller.isCovered());
}

TEST(WorkspaceWindow, SecondariesCascadeForwardAndAggregateTheMeet) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    dev::WebPagesModule::of(*f.dev)->setPageScript(
        QStringLiteral("/inbox"),
        QJsonArray{QJsonObject{{QStringLiteral("post"), QJsonObject{{QStringLiteral("type"), QStringLiteral("pause")},
                                                                       {QStringLiteral("paused"), true}}}},
                   QJsonObject{{QStringLiteral("post"), QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_state")},
                                                                       {QStringLiteral("state"), QStringLiteral("joining")}}}}});
    w.controller.openSecondary(page("/inbox"));
    ASSERT_EQ(w.controller.secondaryWindows().size(), 1);
    CockpitWindowController* secondary = w.controller.secondaryWindows().first();
    ASSERT_TRUE(secondary->window());
    EXPECT_EQ(secondary->window()->objectName(), QStringLiteral("PemmoReferenceWindow"));
    EXPECT_EQ(secondary->window()->pos(), w.controller.window()->frameGeometry().topLeft() + QPoint(28, 28));
    ASSERT_TRUE(waitUntil([&] { return secondary->pageMeet(); }, kPageWait));
    // Its page's messages reach the primary's handler; the Meet state is all windows' at once.
    EXPECT_TRUE(w.messageKinds().contains(QStringLiteral("pause")));
    ASSERT_EQ(w.messages.last().kind, WebBridgeMessage::Kind::huddleState);
    EXPECT_EQ(w.messages.last().payload["state"].stringValue(), QStringLiteral("joined"));
    EXPECT_TRUE(w.controller.showMeetWindow());

    // A new window from the secondary is another secondary of the primary, placed from the primary.
    secondary->openNewWindow();
    ASSERT_EQ(w.controller.secondaryWindows().size(), 2);
    EXPECT_EQ(w.controller.secondaryWindows().at(1)->window()->pos(), w.controller.window()->frameGeometry().topLeft() + QPoint(28, 28));

    // The teardown closes every window and cancels the running downloads.
    bool cancelled = false;
    WorkspaceDownloads::Entry running;
    running.id = QUuid::createUuid();
    running.file = QStringLiteral("/tmp/report.pdf");
    running.progress = [] { return DownloadProgress{}; };
    running.cancel = [&] { cancelled = true; };
    w.controller.downloadShelf().append(running);
    QPointer<QMainWindow> primaryWindow = w.controller.window();
    QPointer<CockpitWindowController> gone = secondary;
    w.controller.reset(false);
    EXPECT_FALSE(w.controller.window());
    EXPECT_TRUE(w.controller.secondaryWindows().isEmpty());
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(w.controller.downloadShelf().entries().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !primaryWindow && !gone; }));
    // The next show builds a new, covered window.
    w.controller.show(page("/dashboard"));
    EXPECT_TRUE(w.controller.isCovered());
    ASSERT_TRUE(w.revealed());
}

TEST(WorkspaceWindow, ToolbarOptionalItemsAndReloadDuringAMeet) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    EXPECT_FALSE(w.controller.reloadItem());
    w.controller.setOptionalToolbarItem(QStringLiteral("pemmo.reload"), true);
    ASSERT_TRUE(w.controller.reloadItem());
    EXPECT_EQ(f.defaults->stringList(QString::fromLatin1(CockpitWindowController::kToolbarKey)), QStringList{QStringLiteral("pemmo.reload")});
    EXPECT_TRUE(w.controller.reloadItem()->isEnabled());
    w.eval(QStringLiteral("__PEMMO_MAC__.post({type: 'huddle_state', state: 'joined'})"));
    ASSERT_TRUE(waitUntil([&] { return w.controller.pageMeet(); }, kPageWait));
    EXPECT_FALSE(w.controller.reloadItem()->isEnabled());
    EXPECT_EQ(w.controller.reloadItem()->toolTip(), QStringLiteral("Reload is off while a Meet is running in this window"));
    w.controller.reload();
    EXPECT_TRUE(w.controller.pageReady());
}

TEST(WorkspaceWindow, ClosedWindowsLetTheirPageGoAfterTheGraceUnlessAMeetRuns) {
    WorkspaceFixture f;
    Window w(f);
    w.controller.navigation().loadRecents(QStringLiteral("u.w"));
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    ASSERT_FALSE(rendererProcesses().isEmpty());
    w.eval(QStringLiteral("window.__marker = 3"));

    // A quick re-open within the grace finds the page as it was.
    w.controller.window()->close();
    w.clock.advance(CockpitWindowController::kReleaseGrace - 1ms);
    w.controller.show(page("/dashboard"));
    EXPECT_EQ(w.eval(QStringLiteral("window.__marker")).toInt(), 3);

    // A Meet keeps the closed window's page; its end lets it go after the grace.
    w.eval(QStringLiteral("__PEMMO_MAC__.post({type: 'huddle_state', state: 'joined'})"));
    ASSERT_TRUE(waitUntil([&] { return w.controller.pageMeet(); }, kPageWait));
    w.controller.window()->close();
    w.clock.advance(CockpitWindowController::kReleaseGrace);
    ASSERT_TRUE(w.controller.window());
    w.eval(QStringLiteral("__PEMMO_MAC__.post({type: 'huddle_state', state: 'idle'})"));
    ASSERT_TRUE(waitUntil([&] { return !w.controller.pageMeet(); }, kPageWait));
    w.clock.advance(CockpitWindowController::kReleaseGrace);
    EXPECT_FALSE(w.controller.window());
    EXPECT_FALSE(w.controller.webView());
    // The page's renderer process ends with it; where the user was stays for the next show.
    EXPECT_TRUE(waitUntil([] { return rendererProcesses().isEmpty(); }, 60s)) << rendererProcesses().size();
    EXPECT_EQ(w.controller.navigation().scope(), QStringLiteral("u.w"));
    EXPECT_TRUE(w.controller.restoredPath());

    // The next show builds the window anew.
    w.controller.show(page("/dashboard"));
    EXPECT_TRUE(w.controller.isCovered());
    ASSERT_TRUE(w.revealed());
}

TEST(WorkspaceWindow, AnEarlyStartRunsThePageProcessForTheShowOrEndsAfterTheGrace) {
    WorkspaceFixture f;
    Window w(f);
    ASSERT_TRUE(waitUntil([] { return rendererProcesses().isEmpty(); }, 60s)) << "an earlier test's page lives on";
    const auto startEarly = [&] {
        w.controller.startEarly();
        return waitUntil([&] {
            // No input comes: each step's pause is the test clock's.
            if (w.controller.earlyStartWaits()) w.clock.advance(CockpitWindowController::kEarlyStepPause);
            return w.controller.window() && !rendererProcesses().isEmpty();
        }, kPageWait);
    };

    // Unused: the hidden window and its process go after the grace.
    ASSERT_TRUE(startEarly());
    EXPECT_FALSE(w.controller.window()->isVisible());
    EXPECT_EQ(rendererProcesses().size(), 1);
    EXPECT_EQ(w.pageLoads(QStringLiteral("/sso/complete")), 0);
    w.clock.advance(CockpitWindowController::kEarlyStartGrace - 1ms);
    ASSERT_TRUE(w.controller.window());
    w.clock.advance(1ms);
    EXPECT_FALSE(w.controller.window());
    EXPECT_TRUE(waitUntil([] { return rendererProcesses().isEmpty(); }, 60s)) << rendererProcesses().size();

    // Used: the page loads in the process started early, and a shown window outlives the grace.
    ASSERT_TRUE(startEarly());
    const QList<int> early = rendererProcesses();
    w.controller.show(page("/dashboard"));
    ASSERT_TRUE(w.revealed());
    EXPECT_EQ(rendererProcesses(), early);
    EXPECT_EQ(w.pageLoads(QStringLiteral("/sso/complete")), 1);
    w.clock.advance(CockpitWindowController::kEarlyStartGrace);
    ASSERT_TRUE(w.controller.window());
    EXPECT_TRUE(w.controller.window()->isVisible());

    // The test display has no GPU: pages are drawn in software rather than through emulated OpenGL.
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

TEST(WorkspaceWindow, AnEarlyStartTakesItsStepsOnlyInPausesOfInput) {
    WorkspaceFixture f;
    Window w(f);
    const auto waits = [&] { return waitUntil([&] { return w.controller.earlyStartWaits(); }, kPageWait); };
    w.controller.startEarly();
    // The engine's step, in a pause.
    ASSERT_TRUE(waits());
    w.clock.advance(CockpitWindowController::kEarlyStepPause);
    ASSERT_TRUE(waits());

    // The profile's step waits as long as the person clicks, moves or types, however long that is.
    QWidget target;
    for (int i = 0; i < 12; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), QPointF(4, 4), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&target, i % 2 ? static_cast<QEvent*>(&key) : &move);
        w.clock.advance(CockpitWindowController::kEarlyStepPause - 1ms);
    }
    EXPECT_FALSE(w.controller.host().hasEngine());
    EXPECT_TRUE(w.controller.earlyStartWaits());

    // A pause: the profile, then (after another) the window.
    w.clock.advance(CockpitWindowController::kEarlyStepPause);
    EXPECT_TRUE(w.controller.host().hasEngine());
    EXPECT_FALSE(w.controller.window());
    ASSERT_TRUE(waits());
    w.clock.advance(CockpitWindowController::kEarlyStepPause);
    EXPECT_TRUE(w.controller.window());
    EXPECT_FALSE(w.controller.earlyStartWaits());
}

} // namespace
} // namespace pemmo::test

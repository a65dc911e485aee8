#pragma once
// One workspace window: a native window that shows the web application in a web view beside the
// native sidebar and under a toolbar. The application keeps one controller for the whole run, the
// primary, and sends every request to open a page of the web application to it; the primary opens
// secondary windows, each with a controller of its own that it owns.
//
// A controller starts without a window. The first show() builds it (QMainWindow: the sidebar and
// the page in a splitter, the toolbar), with the page covered by the veil; the page is revealed
// when it reports "ready" (or navigates while ready), or 5 s after a navigation finished when it
// never does. Showing the destination the page already shows only brings the window forward; a
// ready page is asked to move itself ("navigate") instead of being reloaded. Closing the window
// only hides it: the page (and a Meet in it) keeps running, and the next show brings it back.
// reset() tears the window down (sign-out, another user or workspace); the controller survives
// and builds a new window at the next show.
//
// Outside content stays out: the main frame only ever shows the web application's origin; other
// addresses go to the browser or the system (WorkspacePolicies.h), and a page sends the user there
// ("open_url", a move or new window to another site) only right after a user act in it, at most
// once a second (PageUserActs.h); a page that tries more is ignored. Page messages count only from
// the controller's own view on that origin (acceptBridgeMessage); a secondary forwards its page's
// messages to the primary's onMessage, and the primary reports one Meet state for all windows.
//
// Threads and lifetimes: main thread only. Page loads, the reveal fallback and hand-offs run as
// tasks tied to the controller (guarded; a load whose destination was replaced meanwhile is
// dropped). The window, its web view and views belong to the controller's window and go with it;
// the window is deleted later, never inside a call that came from its own page.
//
// The static functions are the web-view factory that every hosted page of the web application
// uses (the workspace windows, the phone engine page, the Meet engine page); they belong to the
// web session library (pemmo_workspace), the window itself to pemmo_workspace_window.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "platform/Async.h"
#include "workspace/CockpitDestination.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebBridgeMessage.h"
#include "workspace/WorkspacePolicies.h"

class QAction;
class QMainWindow;
class QMenu;
class QSplitter;
class QToolBar;
class QWidget;

namespace pemmo {

class Clock;
struct LoadFailureResponse;
class NavigationProgressBar;
class PageUserActs;
class ThemeStore;
class UserDefaults;
class WebSessionHost;
class WorkspaceDownloadHandoff;
class WorkspaceDownloads;
class WorkspaceGlass;
class WorkspaceNavigation;
class WorkspaceOpacityMenuView;
class WorkspaceScriptPanels;

class CockpitWindowController final : public QObject, public WebBridgeHandler {
    Q_OBJECT

public:
    // ---- The web-view factory (pemmo_workspace).
    // A new view on the host's current session generation, configured for the web application
    // and registered with the host: the page bridge for `name` with `handler` as its receiver,
    // then the appearance and reading scripts; the application's name in the user agent; no
    // windows opened by script; media may play without a gesture; a transparent background. It
    // loads nothing. The caller owns the view (its page goes with it). Null when the engine
    // cannot be loaded. `handler` must outlive the view or be removed first.
    static QWidget* makeWebView(WebBridgeHandler* handler, const QString& name, WebSessionHost& host);
    // Stops handing `view`'s posts under `name` to their handler.
    static void removeHandler(QWidget* view, const QString& name, WebSessionHost& host);
    // Hands `state` to the page's `onState` ("{}" when it has no JSON form). Nothing queues: a page
    // without `onState`, or one still loading, misses it, and the page catches up through its
    // "ready".
    static void deliver(QWidget* view, const QVariantMap& state, WebSessionHost& host);

    // ---- The window (pemmo_workspace_window).
    static constexpr auto kPrimaryAutosaveName = "PemmoCockpit";
    static constexpr auto kSecondaryAutosaveName = "PemmoReferenceWindow";
    static constexpr auto kSplitAutosaveName = "PemmoCockpitSplit";
    static constexpr auto kFrameKeyPrefix = "pemmo.windowFrame.";
    static constexpr auto kToolbarKey = "pemmo.toolbar.PemmoWorkspaceToolbar";
    static constexpr int kSidebarWidth = 228;
    static constexpr std::chrono::milliseconds kRevealFallback{5000};
    // A page load that neither finishes nor fails in this time is stopped and fails as timed out.
    static constexpr std::chrono::milliseconds kLoadTimeout{60000};
    // The last window closed this long ago, with no Meet in its page and no download running:
    // its page goes (and with it the engine's processes for it); the next show builds the window
    // anew. A quick re-open within the grace finds the page as it was.
    static constexpr std::chrono::milliseconds kReleaseGrace{10000};
    // An early start (below) that no show has used lets its page go after this.
    static constexpr std::chrono::milliseconds kEarlyStartGrace{20000};
    // The longest a show waits for the page process an early start began.
    static constexpr std::chrono::milliseconds kRendererStartWait{5000};
    // Each step of an early start waits for the person to leave the application without input
    // this long: a step holds the main thread up to a second on a busy machine.
    static constexpr std::chrono::milliseconds kEarlyStepPause{300};

    // `defaults` keeps the navigation's recents, the frames and the toolbar; `clock` times the
    // reveal fallback and the renderer back-off; `theme` (optional) re-applies the glass.
    CockpitWindowController(WebSessionHost& host, UserDefaults& defaults, Clock& clock, ThemeStore* theme = nullptr,
                            QObject* parent = nullptr);
    ~CockpitWindowController() override;

    // ---- State.
    QMainWindow* window() const;
    QWidget* webView() const;
    WebSessionHost& host() const { return host_; }
    WorkspaceNavigation& navigation() const { return *navigation_; }
    // The window's downloads, shown on its shelf.
    WorkspaceDownloads& downloadShelf() const { return *downloadShelf_; }
    NavigationProgressBar* loadingIndicator() const;
    // What the user did in the page (none before the window is built).
    PageUserActs* userActs() const;
    WorkspaceScriptPanels* scriptPanels() const;
    // None for the primary.
    CockpitWindowController* primary() const;
    QList<CockpitWindowController*> secondaryWindows() const;
    const std::optional<CockpitDestination>& loadedDestination() const { return loadedDestination_; }
    const QString& currentPath() const { return currentPath_; }
    bool pageReady() const { return pageReady_; }
    bool pageMeet() const { return pageMeet_; }
    const QSet<QString>& pendingMediaRequests() const { return pendingMediaRequests_; }
    // The page is covered by the veil (loading, or failed).
    bool isCovered() const { return covered_; }
    // The error overlay shows, with the address its retry loads.
    bool showsLoadError() const;
    const std::optional<QUrl>& failedURL() const { return failedURL_; }
    QToolBar* toolbar() const;
    QSplitter* splitter() const;
    QAction* backItem() const;
    QAction* forwardItem() const;
    QAction* reloadItem() const;
    // The toolbar's optional items ("pemmo.opacity", "pemmo.reload", "pemmo.browser") shown.
    QStringList optionalToolbarItems() const;
    void setOptionalToolbarItem(const QString& identifier, bool shown);

    // ---- Showing and loading.
    // Builds the window when there is none, presents it, and loads the destination unless the page
    // already shows it (the caller does not wait for the load).
    void show(const CockpitDestination& destination);
    // Brings the window forward (and into the taskbar) and re-applies the glass.
    void present();
    // A first show is likely soon (a surface from which workspace pages are often opened has just
    // been shown): once the engine's module is in (it loads off the main thread), the window is
    // built hidden and its page's process started, so that the show finds both in place. Unused,
    // the early start lets its page (and that process) go after kEarlyStartGrace, as a closed
    // window does; another early start meanwhile extends the grace. Nothing on a secondary, while
    // the window shows, or when the engine cannot start. Its steps on the main thread (the
    // engine's shared drawing context, its first profile, the window) each wait for a pause of
    // kEarlyStepPause in the application's input: none of them can be cut shorter (the profile is
    // one call of the engine), so they run while the person is not clicking or typing.
    void startEarly();
    // An early start waits for such a pause before its next step.
    bool earlyStartWaits() const;
    // The window shown in place of the workspace window when the web engine cannot start: its
    // error view with the reason; "Try again" opens the destination again. Null when none shows.
    QWidget* engineErrorWindow() const;
    QCoro::Task<void> load(CockpitDestination destination);
    // Posts a state to the page; a "command_result" answers a pending media request.
    void post(const QVariantMap& state);
    void revealIfReady();
    void armRevealFallback();
    // The path shown in a window: parsed as a relative address, shown as a page destination.
    void openPath(const QString& path);
    // The destination of the scope's stored last path, if any.
    std::optional<CockpitDestination> restoredPath() const;
    // Sign-out: forgets the navigation's scope and what it stored, and tears the window and the
    // secondaries down; with `clearSession` the web session is wiped.
    void reset(bool clearSession);

    // ---- Page messages (after acceptance).
    void handleScriptMessage(const WebBridgeMessage& message);
    void didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) override;

    // ---- Secondary windows.
    void openSecondary(const CockpitDestination& destination);
    void openNewWindow();
    void openPathInNewWindow(const QString& path);
    bool showMeetWindow();
    void returnToMeet();

    // ---- The active window and its commands.
    // The key window's controller when it is this one or one of its secondaries; else this.
    CockpitWindowController& activeController();
    void reloadFromMenu();
    void actualSizeFromMenu();
    void zoomInFromMenu();
    void zoomOutFromMenu();
    void goBackFromMenu();
    void goForwardFromMenu();

    // ---- Toolbar commands of this window.
    void goBack();
    void goForward();
    void reload();
    void openInBrowser();
    void openSettings();
    void ask();
    void createFromMenu(const QString& path);
    void updateReloadItem();
    double zoom() const;

    // ---- Glass and veil.
    void applyGlass();
    void setVeil(bool covered);

    // ---- Failures.
    void showFailureAlert(const QString& title, const QString& detail);
    void showLoadError(const QString& detail, const std::optional<QUrl>& url);
    void clearLoadError();
    void retryLoad();
    // The page's renderer process ended.
    void contentProcessEnded();

    // ---- Set by the application.
    std::function<void()> onCommand;
    std::function<void()> onSettings;
    std::function<void(const WebBridgeMessage&)> onMessage;
    std::function<void()> onReady;
    // The windows' pages went (closed or unused, or a sign-out); on the primary.
    std::function<void()> onPagesReleased;
    // The taskbar presence around showing and hiding a window; the menus a new window gets.
    std::function<void()> showDockIconForWindow;
    std::function<void()> updateDockPolicy;
    std::function<void(QWidget* window)> installMenus;
    // Hands an address to the browser or the system (a desktop opener by default).
    std::function<void(const QUrl& url)> openExternally;

Q_SIGNALS:
    // The published state changed (page readiness, Meet, cover, error, window).
    void changed();

private:
    friend class CockpitWindow;
    void buildWindow();
    void buildToolbar();
    QMenu* makeOpacityMenu(QWidget* parent);
    void placeOptionalItems();
    void wirePage();
    void restoreFrame(QMainWindow* window, const QString& autosaveName);
    void saveFrame();
    void windowClosed();
    // Arms the grace after which closed (or never shown) windows let their pages go (the
    // primary's, for all).
    void releaseWhenIdle(std::chrono::milliseconds grace = kReleaseGrace);
    // Tears the window and the secondaries down; the navigation (scope, recents, last path) stays.
    void releasePages();
    // The window keeps its page: it shows, a Meet runs in it, or a download is running.
    bool holdsPage() const;
    void handOff(const QUrl& url);
    // An address the page asked to leave for: handed off only when the page may (see above).
    void handOffFromPage(const QUrl& url);
    void newWindowRequested(const QUrl& url, bool modifierClick);
    void navigationFinished(const QUrl& url);
    void loadFailed(const QUrl& url, const QString& detail);
    void serverFailed(const QUrl& url);
    bool putPageBackIfReplaced();
    void putPageBack();
    void loadAborted();
    // Every main-frame load of the page is timed by kLoadTimeout.
    void armLoadTimeout(const QUrl& url);
    void respond(const LoadFailureResponse& response);
    void beginProgress();
    void finishProgress();
    void reportMeetState();
    void loadAgain();
    void reloadAfterRendererEnd();
    bool anyPageMeet() const;
    QUrl appBase() const;
    void setPageReady(bool ready);

    WebSessionHost& host_;
    UserDefaults& defaults_;
    Clock& clock_;
    QPointer<ThemeStore> theme_;
    WorkspaceGlass& glass_;
    std::unique_ptr<WorkspaceNavigation> navigation_;
    std::unique_ptr<WorkspaceDownloads> downloadShelf_;
    QPointer<CockpitWindowController> primary_;
    QList<QPointer<CockpitWindowController>> secondaries_;

    QPointer<QMainWindow> window_;
    QPointer<QWidget> engineErrorWindow_;
    void showEngineProblem(const CockpitDestination& destination);
    QPointer<QWidget> webView_;
    QPointer<QWidget> veil_;
    QPointer<QWidget> pageArea_;
    QPointer<QSplitter> splitter_;
    QPointer<QToolBar> toolbar_;
    QPointer<QAction> backItem_;
    QPointer<QAction> forwardItem_;
    QPointer<QAction> reloadItem_;
    QPointer<QWidget> loadErrorView_;
    QPointer<NavigationProgressBar> loadingIndicator_;
    QPointer<WorkspaceDownloadHandoff> downloads_;
    QPointer<WorkspaceScriptPanels> panels_;
    QPointer<PageUserActs> userActs_;
    QPointer<WorkspaceOpacityMenuView> opacityRow_;
    QList<QPointer<QAction>> presetItems_;
    QList<QPointer<QAction>> optionalItems_;
    QPointer<QAction> optionalAnchor_;

    std::optional<CockpitDestination> loadedDestination_;
    QString currentPath_ = QStringLiteral("/");
    bool pageReady_ = false;
    bool pageMeet_ = false;
    bool covered_ = false;
    QSet<QString> pendingMediaRequests_;
    std::optional<QUrl> failedURL_;
    // The last page of the web application the view finished loading (not the sign-in hand-over).
    QUrl lastAppURL_;
    CancellationToken revealFallback_;
    CancellationToken release_;
    CancellationToken loadTimeout_;
    // The timed-out load is being stopped: its abort is no news.
    bool stoppingTimedOut_ = false;
    RendererEndBackoff rendererBackoff_;
    bool translucent_ = false;
    // The renderer ended and no page has finished loading since: the dead page's own load
    // failures are no news.
    bool rendererGone_ = false;
    // The page's process an early start began, until it runs: the first load waits for it.
    std::shared_ptr<AsyncEvent> rendererStarting_;
    // Runs `step` after a pause of kEarlyStepPause in the application's input.
    void afterInputPause(std::function<void()> step);
    // A load was handed to the engine since the window was built: before it, a finished empty
    // document is the page's own first one, not one in the page's place.
    bool loadIssued_ = false;
    // The page was loaded again after a document of no origin took its place, and that load has
    // not ended yet: further news of the empty document (its commit, its own load's end) is stale.
    bool puttingPageBack_ = false;
};

} // namespace pemmo

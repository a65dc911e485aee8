#include "workspace/CockpitWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "foundation/L10n.h"

#include <utility>
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "shell/AppearancePreferences.h"
#include "ui/ComposerField.h"
#include "ui/KeyboardWindow.h"
#include "ui/PresentWindow.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"
#include "workspace/PageLoadFailure.h"
#include "workspace/PageUserActs.h"
#include "workspace/WebBridge.h"
#include "workspace/WorkspaceDownloadHandoff.h"
#include "workspace/WorkspaceDownloads.h"
#include "workspace/WorkspaceScriptPanels.h"
#include "workspace/views/NavigationProgressBar.h"
#include "workspace/views/PageLoadErrorView.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceGlass.h"
#include "workspace/WorkspaceNavigation.h"

namespace pemmo {

namespace {

QString localized(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

bool meetState(const JSONValue& payload) {
    if (!payload.isObject()) return false;
    const std::optional<QString> state = payload["state"].stringValue();
    return state == QLatin1String("joined") || state == QLatin1String("joining");
}

WebBridgeMessage huddleMessage(bool joined) {
    WebBridgeMessage message;
    message.kind = WebBridgeMessage::Kind::huddleState;
    message.payload = JSONValue::object({{QStringLiteral("state"), joined ? "joined" : "left"}});
    return message;
}

} // namespace

CockpitWindowController::CockpitWindowController(WebSessionHost& host, UserDefaults& defaults, Clock& clock, ThemeStore* theme,
                                                 QObject* parent)
    : QObject(parent),
      host_(host),
      defaults_(defaults),
      clock_(clock),
      theme_(theme),
      glass_(WorkspaceGlass::shared()),
      navigation_(std::make_unique<WorkspaceNavigation>(defaults)),
      downloadShelf_(std::make_unique<WorkspaceDownloads>()) {
    navigation_->setLinkBase(appBase());
    QPointer<CockpitWindowController> self(this);
    navigation_->open = [self](const QString& path) {
        if (self) self->openPath(path);
    };
    navigation_->command = [self] {
        if (self) self->ask();
    };
    navigation_->settings = [self] {
        if (self) self->openSettings();
    };
    navigation_->openInNewWindow = [self](const QString& path) {
        if (self) self->openPathInNewWindow(path);
    };
    navigation_->returnToMeet = [self] {
        if (self) self->returnToMeet();
    };
    openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // A later turn of the event loop, so the new value is stored before the glass reads it.
    connect(&glass_, &WorkspaceGlass::changed, this, &CockpitWindowController::applyGlass, Qt::QueuedConnection);
    if (theme_) connect(theme_.data(), &ThemeStore::changed, this, &CockpitWindowController::applyGlass, Qt::QueuedConnection);
    // Reduce Transparency and the light or dark appearance.
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &CockpitWindowController::applyGlass,
            Qt::QueuedConnection);
}

CockpitWindowController::~CockpitWindowController() {
    revealFallback_.cancel();
    loadTimeout_.cancel();
    if (webView_) removeHandler(webView_.data(), QString::fromLatin1(kWorkspaceHandlerName), host_);
    delete window_.data();
}

QMainWindow* CockpitWindowController::window() const {
    return window_.data();
}

QList<CockpitWindowController*> CockpitWindowController::secondaryWindows() const {
    QList<CockpitWindowController*> list;
    for (const auto& s : secondaries_)
        if (s) list.append(s.data());
    return list;
}

QUrl CockpitWindowController::appBase() const {
    return host_.environment().appBase;
}

void CockpitWindowController::setPageReady(bool ready) {
    if (pageReady_ == ready) return;
    pageReady_ = ready;
    Q_EMIT changed();
}

// ---- Showing and loading.

void CockpitWindowController::show(const CockpitDestination& destination) {
    if (!window_) buildWindow();
    if (!window_) {
        showEngineProblem(destination);
        return;
    }
    if (engineErrorWindow_) engineErrorWindow_->deleteLater();
    present();
    const QString relative = destination.components().toString();
    if (loadedDestination_ == destination && !relative.isEmpty() && relative == currentPath_) return;
    loadedDestination_ = destination;
    spawn(this, load(destination), "workspace load");
}

QWidget* CockpitWindowController::engineErrorWindow() const {
    return engineErrorWindow_.data();
}

void CockpitWindowController::showEngineProblem(const CockpitDestination& destination) {
    const QString reason =
        WebSessionHost::engineProblem().value_or(localized("Pemmo could not open this window. Try again in a moment."));
    if (!engineErrorWindow_) {
        QPointer<CockpitWindowController> self(this);
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("workspaceEngineError"));
        window->setWindowTitle(QStringLiteral("Pemmo"));
        window->resize(640, 420);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PageLoadErrorView(reason, [self, destination] {
            if (!self) return;
            if (self->engineErrorWindow_) self->engineErrorWindow_->hide();
            self->show(destination);
        }));
        // The window goes with its controller.
        connect(this, &QObject::destroyed, window, &QObject::deleteLater);
        engineErrorWindow_ = window;
    }
    if (showDockIconForWindow) showDockIconForWindow();
    engineErrorWindow_->show();
    engineErrorWindow_->raise();
    engineErrorWindow_->activateWindow();
}

void CockpitWindowController::present() {
    if (!window_) return;
    (primary_ ? primary_.data() : this)->release_.cancel();
    const bool wasVisible = window_->isVisible();
    if (showDockIconForWindow) showDockIconForWindow();
    presentWindow(*window_);
    applyGlass();
    if (!wasVisible) {
        QPointer<QMainWindow> shown(window_);
        QTimer::singleShot(0, this, [shown] {
            if (shown) resignFocusUnlessEditingText(shown.data());
        });
    }
}

QCoro::Task<void> CockpitWindowController::load(CockpitDestination destination) {
    auto guard = guardOf(this);
    QPointer<QWidget> view = webView_;
    if (!view) co_return;
    const QUrl components = destination.components();
    if (pageReady_) {
        if (showsLoadError()) {
            clearLoadError();
            setVeil(false);
        }
        const QString relative = components.toString();
        post({{QStringLiteral("type"), QStringLiteral("navigate")},
              {QStringLiteral("path"), relative.isEmpty() ? components.path() : relative}});
        co_return;
    }
    currentPath_ = components.path();
    QList<std::pair<QString, QString>> query;
    for (const auto& [name, value] : QUrlQuery(components).queryItems(QUrl::FullyDecoded)) query.append({name, value});
    const std::optional<QUrl> url = co_await host_.load(components.path(), query);
    if (!guard) co_return;
    if (!url || loadedDestination_ != destination || webView_ != view || !view) co_return;
    if (std::shared_ptr<AsyncEvent> starting = rendererStarting_; starting && !starting->isSet()) {
        co_await *starting;
        if (!guard || loadedDestination_ != destination || webView_ != view || !view) co_return;
    }
    if (showsLoadError()) {
        clearLoadError();
        setVeil(true);
    }
    loadIssued_ = true;
    if (WebEngineBackend* engine = host_.engine()) engine->load(view.data(), *url);
}

void CockpitWindowController::post(const QVariantMap& state) {
    if (state.value(QStringLiteral("type")).toString() == QLatin1String("command_result")) {
        const QString id = state.value(QStringLiteral("request_id")).toString();
        if (pendingMediaRequests_.remove(id)) {
            const QVariant ok = state.value(QStringLiteral("ok"));
            if (ok.typeId() == QMetaType::Bool && ok.toBool()) {
                pageMeet_ = true;
                updateReloadItem();
                Q_EMIT changed();
            }
        }
    }
    if (webView_) deliver(webView_.data(), state, host_);
}

void CockpitWindowController::revealIfReady() {
    if (!pageReady_ || showsLoadError()) return;
    if (webView_ && host_.engine()) {
        const QUrl url = host_.engine()->urlOf(webView_.data());
        // The sign-in hand-over page only passes through: the page it leads to reveals itself.
        if (!url.isEmpty() && host_.isAppURL(url) && url.path() == QLatin1String("/sso/complete")) return;
    }
    setVeil(false);
}

void CockpitWindowController::armLoadTimeout(const QUrl& url) {
    loadTimeout_.cancel();
    stoppingTimedOut_ = false;
    loadTimeout_ = CancellationToken();
    QPointer<CockpitWindowController> self(this);
    // The engine sets no time limit on a load: a server that takes the request and never answers
    // would keep the page covered for good.
    fireAfter(this, clock_, kLoadTimeout, loadTimeout_, [self, url] {
        if (!self || !self->webView_ || !self->host_.engine()) return;
        self->stoppingTimedOut_ = true;
        self->host_.engine()->trigger(self->webView_.data(), WebEngineBackend::PageAction::stop);
        self->loadFailed(url, L10n::string(QStringLiteral("The request timed out.")));
    }, "workspace load timeout");
}

void CockpitWindowController::armRevealFallback() {
    revealFallback_.cancel();
    revealFallback_ = CancellationToken();
    QPointer<CockpitWindowController> self(this);
    fireAfter(this, clock_, kRevealFallback, revealFallback_, [self] {
        if (self && !self->showsLoadError()) self->setVeil(false);
    }, "workspace reveal fallback");
}

void CockpitWindowController::openPath(const QString& path) {
    if (auto destination = pageDestination(path)) show(*destination);
}

std::optional<CockpitDestination> CockpitWindowController::restoredPath() const {
    const std::optional<QString>& scope = navigation_->scope();
    if (!scope) return std::nullopt;
    navigation_->flushStored();
    const std::optional<QString> stored =
        navigation_->defaults().string(QString::fromLatin1(WorkspaceNavigation::kLastPathKeyPrefix) + *scope);
    if (!stored) return std::nullopt;
    return pageDestination(*stored);
}

void CockpitWindowController::reset(bool clearSession) {
    // The secondaries' first: what they still have to store would otherwise come back.
    for (const auto& secondary : secondaries_)
        if (secondary) secondary->navigation_->reset();
    navigation_->reset();
    releasePages();
    if (clearSession) host_.resetSession();
}

void CockpitWindowController::releasePages() {
    for (const auto& secondary : secondaries_) {
        if (!secondary) continue;
        secondary->releasePages();
        secondary->deleteLater();
    }
    secondaries_.clear();
    loadedDestination_.reset();
    pageReady_ = false;
    pageMeet_ = false;
    pendingMediaRequests_.clear();
    release_.cancel();
    revealFallback_.cancel();
    // A page waiting in a panel gets its default answer before its window goes.
    if (panels_) panels_->answerDefaults();
    WebEngineBackend* engine = host_.engine();
    if (webView_ && engine) {
        engine->setPageEvents(webView_.data(), {});
        engine->trigger(webView_.data(), WebEngineBackend::PageAction::stop);
    }
    for (const WorkspaceDownloads::Entry& entry : downloadShelf_->entries())
        if (entry.isRunning() && entry.cancel) entry.cancel();
    downloadShelf_->clear();
    if (webView_) removeHandler(webView_.data(), QString::fromLatin1(kWorkspaceHandlerName), host_);
    if (window_) {
        saveFrame();
        window_->hide();
        // Not now: the reset may come from a call of this very page.
        window_->deleteLater();
    }
    window_.clear();
    webView_.clear();
    veil_.clear();
    pageArea_.clear();
    splitter_.clear();
    toolbar_.clear();
    backItem_.clear();
    forwardItem_.clear();
    reloadItem_.clear();
    loadErrorView_.clear();
    loadingIndicator_.clear();
    opacityRow_.clear();
    presetItems_.clear();
    optionalItems_.clear();
    failedURL_.reset();
    covered_ = false;
    rendererStarting_.reset();
    loadIssued_ = false;
    puttingPageBack_ = false;
    if (updateDockPolicy) updateDockPolicy();
    if (!primary_ && onPagesReleased) onPagesReleased();
    Q_EMIT changed();
}

// ---- Page messages.

void CockpitWindowController::didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) {
    if (auto message = acceptBridgeMessage(body, view, webView_.data(), viewURL, appBase())) handleScriptMessage(*message);
}

void CockpitWindowController::handleScriptMessage(const WebBridgeMessage& message) {
    using Kind = WebBridgeMessage::Kind;
    switch (message.kind) {
    case Kind::appearance: {
        AppearancePreferences& appearance = host_.appearance();
        if (appearance.matchWorkspace())
            appearance.setMode(message.mode == QLatin1String("dark") ? AppearancePreferences::Mode::dark : AppearancePreferences::Mode::light);
        break;
    }
    case Kind::navigate: {
        currentPath_ = message.path;
        navigation_->record(message.path, message.title, message.heading, message.record, clock_.now());
        if (window_) {
            window_->setWindowTitle(WorkspaceNavigation::windowTitle(message.path, message.title, message.heading, message.record));
        }
        if (backItem_) backItem_->setEnabled(message.canGoBack);
        if (forwardItem_ && webView_ && host_.engine()) forwardItem_->setEnabled(host_.engine()->historyOf(webView_.data()).canGoForward);
        if (covered_) revealIfReady();
        break;
    }
    case Kind::huddleState:
        pageMeet_ = meetState(message.payload);
        updateReloadItem();
        // A Meet that ends in a closed window no longer keeps its page.
        if (!pageMeet_ && window_ && !window_->isVisible()) (primary_ ? primary_.data() : this)->releaseWhenIdle();
        Q_EMIT changed();
        break;
    case Kind::command:
        if (message.payload.isObject() && message.payload["type"].stringValue() == QLatin1String("acquire_media")) {
            const QString id = message.payload["request_id"].stringValue().value_or(QString());
            if (!id.isEmpty()) pendingMediaRequests_.insert(id);
        }
        break;
    case Kind::ready:
        setPageReady(true);
        host_.applyPageScripts(webView_.data());
        revealIfReady();
        if (onReady) onReady();
        break;
    case Kind::openURL:
        // The browser opens only for a link the user just asked for.
        if (!userActs_ || !userActs_->takeLeave()) {
            pemmoInfo(logApp) << "a page's open_url without a user act was ignored";
            return;
        }
        break;
    case Kind::close:
        if (window_) window_->hide();
        if (updateDockPolicy) updateDockPolicy();
        (primary_ ? primary_.data() : this)->releaseWhenIdle();
        break;
    default: break;
    }
    if (message.kind == Kind::huddleState) {
        reportMeetState();
        return;
    }
    if (onMessage) onMessage(message);
}

bool CockpitWindowController::anyPageMeet() const {
    if (pageMeet_) return true;
    for (const auto& s : secondaries_)
        if (s && s->pageMeet_) return true;
    return false;
}

void CockpitWindowController::reportMeetState() {
    CockpitWindowController* top = primary_ ? primary_.data() : this;
    if (top->onMessage) top->onMessage(huddleMessage(top->anyPageMeet()));
}

// ---- Secondary windows.

void CockpitWindowController::openSecondary(const CockpitDestination& destination) {
    if (primary_) {
        primary_->openSecondary(destination);
        return;
    }
    auto* secondary = new CockpitWindowController(host_, defaults_, clock_, theme_.data(), this);
    secondary->primary_ = this;
    secondary->navigation_->adopt(*navigation_);
    secondary->onCommand = onCommand;
    secondary->onSettings = onSettings;
    secondary->onReady = onReady;
    secondary->showDockIconForWindow = showDockIconForWindow;
    secondary->updateDockPolicy = updateDockPolicy;
    secondary->installMenus = installMenus;
    secondary->openExternally = openExternally;
    QPointer<CockpitWindowController> primary(this);
    secondary->onMessage = [primary](const WebBridgeMessage& message) {
        if (!primary) return;
        if (message.kind == WebBridgeMessage::Kind::huddleState) {
            primary->reportMeetState();
            return;
        }
        if (primary->onMessage) primary->onMessage(message);
    };
    QPointer<CockpitWindowController> weakSecondary(secondary);
    connect(navigation_.get(), &WorkspaceNavigation::changed, secondary, [primary, weakSecondary] {
        if (primary && weakSecondary) weakSecondary->navigation_->adopt(*primary->navigation_);
    }, Qt::QueuedConnection);
    secondaries_.append(secondary);
    secondary->show(destination);
    if (window_ && secondary->window_) {
        const QRect frame = window_->frameGeometry();
        secondary->window_->move(frame.left() + 28, frame.top() + 28);
    }
    Q_EMIT changed();
}

void CockpitWindowController::openNewWindow() {
    CockpitWindowController& active = activeController();
    const std::optional<QUrl> link = active.navigation_->link(active.navigation_->currentLinkPath());
    std::optional<CockpitDestination> destination;
    if (link) destination = CockpitDestination::fromURL(*link, appBase());
    openSecondary(destination ? *destination : CockpitDestination::page(QStringLiteral("/dashboard")));
}

void CockpitWindowController::openPathInNewWindow(const QString& path) {
    const std::optional<QUrl> link = navigation_->link(path);
    if (!link) return;
    if (auto destination = CockpitDestination::fromURL(*link, appBase())) openSecondary(*destination);
}

bool CockpitWindowController::showMeetWindow() {
    if (primary_) return primary_->showMeetWindow();
    QList<CockpitWindowController*> windows{this};
    windows.append(secondaryWindows());
    for (CockpitWindowController* controller : windows) {
        if (!controller->pageMeet_) continue;
        if (!controller->window_) return false;
        controller->present();
        return true;
    }
    return false;
}

void CockpitWindowController::returnToMeet() {
    if (showMeetWindow()) return;
    // The native Meet window, when it is open or minimized.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != QLatin1String("PemmoMeet")) continue;
        if (!widget->isVisible() && !widget->isMinimized()) continue;
        presentWindow(*widget);
        return;
    }
    show(CockpitDestination::page(QStringLiteral("/chat")));
}

// ---- The active window and its commands.

CockpitWindowController& CockpitWindowController::activeController() {
    QWidget* key = keyboardWindow();
    if (!key) return *this;
    if (window_ == key) return *this;
    for (const auto& s : secondaries_)
        if (s && s->window_ == key) return *s;
    return *this;
}

void CockpitWindowController::reloadFromMenu() {
    CockpitWindowController& active = activeController();
    if (active.window_) active.reload();
}

void CockpitWindowController::actualSizeFromMenu() {
    CockpitWindowController& active = activeController();
    if (active.window_ && active.webView_ && host_.engine()) host_.engine()->setZoom(active.webView_.data(), 1.0);
}

void CockpitWindowController::zoomInFromMenu() {
    CockpitWindowController& active = activeController();
    if (active.window_ && active.webView_ && host_.engine())
        host_.engine()->setZoom(active.webView_.data(), steppedZoom(active.zoom(), 0.1));
}

void CockpitWindowController::zoomOutFromMenu() {
    CockpitWindowController& active = activeController();
    if (active.window_ && active.webView_ && host_.engine())
        host_.engine()->setZoom(active.webView_.data(), steppedZoom(active.zoom(), -0.1));
}

void CockpitWindowController::goBackFromMenu() {
    CockpitWindowController& active = activeController();
    if (active.window_) active.goBack();
}

void CockpitWindowController::goForwardFromMenu() {
    CockpitWindowController& active = activeController();
    if (active.window_) active.goForward();
}

double CockpitWindowController::zoom() const {
    return webView_ && host_.engine() ? host_.engine()->zoomOf(webView_.data()) : 1.0;
}

void CockpitWindowController::goBack() {
    post({{QStringLiteral("type"), QStringLiteral("navigate_back")}});
}

void CockpitWindowController::goForward() {
    WebEngineBackend* engine = host_.engine();
    if (!webView_ || !engine || !engine->historyOf(webView_.data()).canGoForward) return;
    engine->trigger(webView_.data(), WebEngineBackend::PageAction::goForward);
}

void CockpitWindowController::reload() {
    if (pageMeet_ || !webView_) return;
    if (showsLoadError()) {
        retryLoad();
        return;
    }
    setPageReady(false);
    // The page stays visible while it reloads; only the progress shows.
    beginProgress();
    loadAgain();
}

void CockpitWindowController::loadAgain() {
    WebEngineBackend* engine = host_.engine();
    if (webView_ && engine && engine->historyOf(webView_.data()).hasCurrentItem) {
        engine->trigger(webView_.data(), WebEngineBackend::PageAction::reload);
    } else if (loadedDestination_) {
        spawn(this, load(*loadedDestination_), "workspace load");
    }
}

void CockpitWindowController::reloadAfterRendererEnd() {
    // A fresh load of the page's address starts a new renderer; the engine's reload of a page
    // whose renderer is gone does not always.
    WebEngineBackend* engine = host_.engine();
    const QUrl url = webView_ && engine ? engine->urlOf(webView_.data()) : QUrl();
    if (!url.isEmpty() && host_.isAppURL(url) && url.path() != QLatin1String("/sso/complete")) engine->load(webView_.data(), url);
    else loadAgain();
}

void CockpitWindowController::openInBrowser() {
    QUrl page;
    if (webView_ && host_.engine()) page = host_.engine()->urlOf(webView_.data());
    const QUrl url = openInBrowserURL(page, appBase());
    if (url.isValid()) handOff(url);
}

void CockpitWindowController::openSettings() {
    if (onSettings) onSettings();
}

void CockpitWindowController::ask() {
    if (onCommand) onCommand();
}

void CockpitWindowController::createFromMenu(const QString& path) {
    navigation_->runOpen(path);
}

void CockpitWindowController::updateReloadItem() {
    if (!reloadItem_) return;
    reloadItem_->setEnabled(!pageMeet_);
    reloadItem_->setToolTip(pageMeet_ ? localized("Reload is off while a Meet is running in this window") : localized("Reload"));
}

PageUserActs* CockpitWindowController::userActs() const {
    return userActs_.data();
}

void CockpitWindowController::handOffFromPage(const QUrl& url) {
    if (!userActs_ || !userActs_->takeLeave()) {
        pemmoInfo(logApp) << "a page's move out of the application without a user act was ignored";
        return;
    }
    handOff(url);
}

void CockpitWindowController::handOff(const QUrl& url) {
    // After the engine's decision has returned: the opener may take its time.
    QPointer<CockpitWindowController> self(this);
    QTimer::singleShot(0, this, [self, url] {
        if (self && self->openExternally) self->openExternally(url);
    });
}

// ---- The page's own events.

void CockpitWindowController::wirePage() {
    WebEngineBackend* engine = host_.engine();
    if (!engine || !webView_) return;
    QPointer<CockpitWindowController> self(this);
    QWidget* view = webView_.data();
    engine->setRequestDecider(view, [self](const WebEngineBackend::NavigationRequest& request) {
        if (!self) return false;
        const NavigationDecision decision = decideNavigation(request.url, request.kind, request.mainFrame, self->appBase());
        if (decision.handOff) self->handOffFromPage(*decision.handOff);
        if (!decision.allow) pemmoInfo(logApp) << "workspace navigation kept out of the window";
        return decision.allow;
    });
    engine->setMediaDecider(view, [self](const QUrl& origin, const QString&) {
        if (!self || !self->webView_ || !self->host_.engine()) return false;
        return decideMediaCapture(origin, self->host_.engine()->urlOf(self->webView_.data()), self->currentPath_,
                                  self->navigation_->inMeet(), self->appBase());
    });
    WebEngineBackend::PageEvents events;
    events.loadStarted = [self](const QUrl& url) {
        if (!self) return;
        self->armLoadTimeout(url);
        if (self->downloads_) self->downloads_->pageLoadStarted();
    };
    events.loadFinished = [self](const QUrl& url) {
        if (self) self->navigationFinished(url);
    };
    events.urlChanged = [self](const QUrl& url) {
        if (self && isDocumentOfNoOrigin(url)) self->putPageBack();
    };
    events.loadFailed = [self](const QUrl& url, const QString& error) {
        if (self) self->loadFailed(url, error);
    };
    events.serverFailed = [self](const QUrl& url, int) {
        if (self) self->serverFailed(url);
    };
    events.loadAborted = [self](const QUrl&) {
        if (self) self->loadAborted();
    };
    events.rendererEnded = [self] {
        if (self) self->contentProcessEnded();
    };
    events.newWindowRequested = [self](const QUrl& url) {
        if (self) self->newWindowRequested(url, false);
    };
    events.tabRequested = [self](const QUrl& url) {
        if (self) self->newWindowRequested(url, true);
    };
    engine->setPageEvents(view, std::move(events));
}

void CockpitWindowController::newWindowRequested(const QUrl& url, bool modifierClick) {
    const NewWindowDecision decision = decideNewWindow(url, modifierClick, appBase());
    switch (decision.kind) {
    case NewWindowDecision::Kind::openSecondary: {
        // Not inside the engine's own call: the new window makes a new page.
        QPointer<CockpitWindowController> self(this);
        const CockpitDestination destination = *decision.destination;
        QTimer::singleShot(0, this, [self, destination] {
            if (self) self->openSecondary(destination);
        });
        break;
    }
    case NewWindowDecision::Kind::openInPlace:
        if (webView_ && host_.engine()) host_.engine()->load(webView_.data(), decision.url);
        break;
    case NewWindowDecision::Kind::handOff: handOffFromPage(decision.url); break;
    case NewWindowDecision::Kind::nothing: break;
    }
}

} // namespace pemmo

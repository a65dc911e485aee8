// The workspace window's native parts: the window with its sidebar, page area and toolbar, the
// saved frames, the veil, the error overlay and the glass.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/x11/WindowBlur.h"
#include "ui/AbovePages.h"
#include "ui/Symbols.h"
#include "ui/ViewEnvironment.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/PageLoadFailure.h"
#include "workspace/WebBridge.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceGlass.h"
#include "workspace/WorkspaceNavigation.h"
#include "workspace/WorkspaceDownloadHandoff.h"
#include "workspace/PageUserActs.h"
#include "workspace/WorkspaceDownloads.h"
#include "platform/Log.h"
#include "workspace/WorkspaceScriptPanels.h"
#include "workspace/views/NavigationProgressBar.h"
#include "workspace/views/PageLoadErrorView.h"
#include "workspace/views/WorkspaceDownloadShelf.h"
#include "workspace/views/WorkspaceOpacityMenuView.h"
#include "workspace/views/WorkspaceSidebar.h"
#include "workspace/views/WorkspaceTintView.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QString text(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

// A toolbar item with a menu opens it on a click, without the disclosure arrow.
void showsMenuOnClick(QToolBar* toolbar, QAction* action) {
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    if (!button) return;
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
}

// Drawn in the application's ink at each paint: it follows a change of appearance.
QIcon symbolIcon(const QString& symbol, const QWidget*) {
    return Symbols::icon(symbol, 16, FontWeight::Medium);
}

} // namespace

// The window: closing hides it (its page keeps running), and its own background is the chrome
// band behind the toolbar and the sidebar.
class CockpitWindow final : public QMainWindow {
public:
    explicit CockpitWindow(CockpitWindowController& controller) : controller_(&controller) {}
    CockpitWindowController* controller() const { return controller_.data(); }
    double tintAlpha = 1.0;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (controller_) controller_->windowClosed();
    }
    void hideEvent(QHideEvent* event) override {
        if (controller_) controller_->saveFrame();
        QMainWindow::hideEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor color = workspaceCanvasColor().resolve(ViewEnvironment::of(this).appearance());
        color.setAlphaF(tintAlpha);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), color);
    }

private:
    QPointer<CockpitWindowController> controller_;
};

NavigationProgressBar* CockpitWindowController::loadingIndicator() const {
    return loadingIndicator_.data();
}

WorkspaceScriptPanels* CockpitWindowController::scriptPanels() const {
    return panels_.data();
}

void CockpitWindowController::beginProgress() {
    if (loadingIndicator_) loadingIndicator_->begin();
}

void CockpitWindowController::finishProgress() {
    if (loadingIndicator_) loadingIndicator_->finish();
}

QWidget* CockpitWindowController::webView() const {
    return webView_.data();
}

QToolBar* CockpitWindowController::toolbar() const {
    return toolbar_.data();
}

QSplitter* CockpitWindowController::splitter() const {
    return splitter_.data();
}

QAction* CockpitWindowController::backItem() const {
    return backItem_.data();
}

QAction* CockpitWindowController::forwardItem() const {
    return forwardItem_.data();
}

QAction* CockpitWindowController::reloadItem() const {
    return reloadItem_.data();
}

bool CockpitWindowController::showsLoadError() const {
    return !loadErrorView_.isNull();
}

CockpitWindowController* CockpitWindowController::primary() const {
    return primary_.data();
}

void CockpitWindowController::buildWindow() {
    if (window_) return;
    QWidget* view = makeWebView(this, QString::fromLatin1(kWorkspaceHandlerName), host_);
    if (!view) return;
    webView_ = view;
    wirePage();

    auto* window = new CockpitWindow(*this);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Glass needs a compositor to show through; without one the window stays solid.
    translucent_ = isCompositing();
    if (translucent_) window->setAttribute(Qt::WA_TranslucentBackground);
    window->setWindowTitle(QStringLiteral("Pemmo"));
    window->setMinimumSize(820, 560);
    window->setObjectName(QString::fromLatin1(primary_ ? kSecondaryAutosaveName : kPrimaryAutosaveName));

    auto* splitter = new QSplitter(Qt::Horizontal, window);
    splitter->setObjectName(QString::fromLatin1(kSplitAutosaveName));
    splitter->setChildrenCollapsible(false);
    auto* sidebar = new WorkspaceSidebar(*navigation_, clock_, theme_.data(), splitter);
    sidebar->setMinimumWidth(kSidebarWidth);
    sidebar->setMaximumWidth(kSidebarWidth);

    // The page area, back to front: the page, the veil over it while it is covered (an error
    // overlay goes above both), the progress bar along its top, the download shelf at the bottom
    // right.
    auto* area = new QWidget(splitter);
    area->setMinimumWidth(560);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(view, 0, 0);
    auto* veil = new WorkspaceTintView(area);
    veil->setObjectName(QStringLiteral("workspaceVeil"));
    veil->setTint(workspaceCanvasColor());
    grid->addWidget(veil, 0, 0);
    auto* progress = new NavigationProgressBar(clock_, area);
    progress->setFixedHeight(3);
    grid->addWidget(progress, 0, 0, Qt::AlignTop);
    auto* shelfHolder = new QWidget(area);
    shelfHolder->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* shelfLayout = new QVBoxLayout(shelfHolder);
    shelfLayout->setContentsMargins(20, 0, 20, 20);
    auto* shelf = new WorkspaceDownloadShelf(*downloadShelf_, shelfHolder);
    shelf->setMaximumWidth(600);
    shelfLayout->addWidget(shelf);
    grid->addWidget(shelfHolder, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    pageArea_ = area;
    veil_ = veil;
    loadingIndicator_ = progress;
    // Over the page wherever it lives (AbovePages.h); the load error's overlay too, as it comes.
    markAbovePages(veil);
    markAbovePages(progress);
    // The shelf by its holder, which the toolkit makes a window of its own as the page's sibling.
    markAbovePages(shelfHolder, [shelf] {
        return roundedRegion(QRectF(shelf->geometry()).marginsRemoved(WorkspaceDownloadShelf::kCardMargins), WorkspaceDownloadShelf::kCornerRadius);
    });

    // What the user does in the page: its requests to leave or save files need it.
    auto* acts = new PageUserActs(clock_, area);
    acts->watch(view);
    userActs_ = acts;

    // The page's downloads and panels.
    if (WebEngineBackend* engine = host_.engine()) {
        auto* downloads = new WorkspaceDownloadHandoff(*downloadShelf_, appBase(), area);
        QPointer<PageUserActs> weakActs(acts);
        downloads->userActed = [weakActs] { return weakActs && weakActs->takeDownload(); };
        downloads->attach(*engine, view);
        downloads_ = downloads;
        QPointer<CockpitWindowController> self(this);
        auto* panels = new WorkspaceScriptPanels(appBase(), [self]() -> QWidget* { return self ? self->window_.data() : nullptr; }, area);
        panels->attach(*engine, view);
        panels_ = panels;
        QPointer<WorkspaceScriptPanels> weakPanels(panels);
        downloads->confirm = [weakPanels](const QString& file, const QString& site) {
            return weakPanels && weakPanels->confirmDownload(file, site);
        };
    }

    splitter->addWidget(sidebar);
    splitter->addWidget(area);
    splitter->setCollapsible(0, true);
    splitter->setCollapsible(1, false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kSidebarWidth, 1300 - kSidebarWidth});
    const QString splitKey = QString::fromLatin1(kFrameKeyPrefix) + QString::fromLatin1(kSplitAutosaveName);
    if (auto state = defaults_.data(splitKey)) splitter->restoreState(*state);
    QPointer<QSplitter> weakSplitter(splitter);
    UserDefaults* defaults = &defaults_;
    connect(splitter, &QSplitter::splitterMoved, this, [weakSplitter, defaults, splitKey] {
        if (weakSplitter) defaults->set(splitKey, weakSplitter->saveState());
    });
    splitter_ = splitter;
    window->setCentralWidget(splitter);

    window->resize(1300, 820);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->move(available.center() - QPoint(650, 410));
    }
    restoreFrame(window, window->objectName());
    window_ = window;
    buildToolbar();
    if (installMenus) installMenus(window);
    setVeil(true);
    applyGlass();
    Q_EMIT changed();
}

void CockpitWindowController::restoreFrame(QMainWindow* window, const QString& autosaveName) {
    if (auto saved = defaults_.data(QString::fromLatin1(kFrameKeyPrefix) + autosaveName)) window->restoreGeometry(*saved);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    std::optional<QRect> visible;
    if (screen) visible = screen->availableGeometry();
    const QRect fitted = fitFrame(window->geometry(), visible);
    if (fitted != window->geometry()) window->setGeometry(fitted);
}

void CockpitWindowController::saveFrame() {
    if (!window_) return;
    defaults_.set(QString::fromLatin1(kFrameKeyPrefix) + window_->objectName(), window_->saveGeometry());
}

void CockpitWindowController::windowClosed() {
    if (!window_) return;
    window_->hide();
    if (updateDockPolicy) updateDockPolicy();
    (primary_ ? primary_.data() : this)->releaseWhenIdle();
}

bool CockpitWindowController::holdsPage() const {
    if (!window_) return false;
    if (window_->isVisible() || pageMeet_) return true;
    for (const WorkspaceDownloads::Entry& entry : downloadShelf_->entries())
        if (entry.isRunning()) return true;
    return false;
}

void CockpitWindowController::releaseWhenIdle(std::chrono::milliseconds grace) {
    release_.cancel();
    release_ = CancellationToken();
    QPointer<CockpitWindowController> self(this);
    fireAfter(this, clock_, grace, release_, [self] {
        if (!self || !self->window_ || self->holdsPage()) return;
        for (const auto& secondary : self->secondaries_)
            if (secondary && secondary->holdsPage()) return;
        pemmoInfo(logApp) << "workspace windows closed or unused: their pages go";
        self->releasePages();
    }, "workspace release");
}

namespace {

// Calls `step` once the application has had no input for `pause`, counted from its creation too.
// The time of the last input is only noted as events pass; the wait checks it when it ends.
class InputPause final : public QObject {
public:
    InputPause(Clock& clock, std::chrono::milliseconds pause, std::function<void()> step, QObject* owner)
        : QObject(owner), clock_(clock), pause_(pause), step_(std::move(step)), lastInput_(clock.monotonic()) {
        setObjectName(QString::fromLatin1(kObjectName));
        QCoreApplication::instance()->installEventFilter(this);
        wait(pause_);
    }
    ~InputPause() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

    static constexpr auto kObjectName = "pemmoEarlyStartPause";

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: lastInput_ = clock_.monotonic(); break;
        default: break;
        }
        return false;
    }

private:
    void wait(std::chrono::milliseconds delay) {
        fireAfter(this, clock_, delay, CancellationToken(), [this] {
            const std::chrono::milliseconds since = clock_.monotonic() - lastInput_;
            if (since < pause_) {
                wait(pause_ - since);
                return;
            }
            std::function<void()> step = std::move(step_);
            QCoreApplication::instance()->removeEventFilter(this);
            setObjectName(QString());
            deleteLater();
            step();
        }, "early start pause");
    }

    Clock& clock_;
    const std::chrono::milliseconds pause_;
    std::function<void()> step_;
    std::chrono::milliseconds lastInput_;
};

} // namespace

void CockpitWindowController::afterInputPause(std::function<void()> step) {
    new InputPause(clock_, kEarlyStepPause, std::move(step), this);
}

bool CockpitWindowController::earlyStartWaits() const {
    return findChild<QObject*>(QString::fromLatin1(InputPause::kObjectName), Qt::FindDirectChildrenOnly) != nullptr;
}

void CockpitWindowController::startEarly() {
    if (primary_) return;
    if (window_) {
        // Built already and not showing (started early, or closed a moment ago): it stays longer.
        if (!holdsPage()) releaseWhenIdle(kEarlyStartGrace);
        return;
    }
    // The engine's module loads on a worker thread; then, each after a pause in the person's
    // input, the engine (its shared drawing context), its profile (the engine's processes), and
    // the window with its page's process.
    QPointer<CockpitWindowController> self(this);
    host_.prepareEngine([self] {
        if (!self || self->window_) return;
        self->afterInputPause([self] {
            if (!self || self->window_ || !self->host_.engine()) return;
            self->afterInputPause([self] {
                if (!self || self->window_ || !self->host_.profile()) return;
                self->afterInputPause([self] {
                    if (!self || self->window_) return;
                    self->buildWindow();
                    if (!self->window_) return;
                    self->releaseWhenIdle(kEarlyStartGrace);
                    // The page's process too. A show meanwhile loads once it runs (or a few seconds
                    // on, should it never say so).
                    auto starting = std::make_shared<AsyncEvent>();
                    self->rendererStarting_ = starting;
                    self->host_.engine()->startRenderer(self->webView_.data(), [starting] { starting->set(); });
                    QTimer::singleShot(kRendererStartWait, self, [starting] { starting->set(); });
                });
            });
        });
    });
}

// ---- The toolbar.

void CockpitWindowController::buildToolbar() {
    auto* toolbar = new QToolBar(window_.data());
    toolbar->setObjectName(QStringLiteral("PemmoWorkspaceToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    window_->addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar_ = toolbar;
    QPointer<CockpitWindowController> self(this);

    auto plain = [&](const char* id, const char* label, const char* tip, const QString& symbol, auto run) {
        QAction* action = toolbar->addAction(symbolIcon(symbol, toolbar), literalText(text(label)));
        action->setObjectName(QString::fromLatin1(id));
        action->setToolTip(text(tip));
        connect(action, &QAction::triggered, this, run);
        return action;
    };

    QAction* sidebar = plain("pemmo.sidebar", "Toggle Sidebar", "Toggle Sidebar", QStringLiteral("sidebar.left"), [self] {
        if (!self || !self->splitter_) return;
        QSplitter* split = self->splitter_.data();
        const QList<int> sizes = split->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        split->setSizes(sizes.value(0) > 0 ? QList<int>{0, total} : QList<int>{kSidebarWidth, total - kSidebarWidth});
    });
    Q_UNUSED(sidebar);
    backItem_ = plain("pemmo.back", "Back", "Back", QStringLiteral("chevron.left"), [self] {
        if (self) self->goBack();
    });
    forwardItem_ = plain("pemmo.forward", "Forward", "Forward", QStringLiteral("chevron.right"), [self] {
        if (self) self->goForward();
    });
    backItem_->setEnabled(false);
    forwardItem_->setEnabled(false);

    auto* space = new QWidget(toolbar);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(space);

    // "New": a task or a meeting, opened in this window.
    auto* create = new QMenu(toolbar);
    for (const auto& [title, path] : {std::pair{"New task", "/tasks?new=1"}, std::pair{"New meeting", "/calendar?new=1"}}) {
        const QString target = QString::fromLatin1(path);
        connect(create->addAction(literalText(text(title))), &QAction::triggered, this, [self, target] {
            if (self) self->createFromMenu(target);
        });
    }
    QAction* createItem = toolbar->addAction(symbolIcon(QStringLiteral("plus"), toolbar), literalText(text("New")));
    createItem->setObjectName(QStringLiteral("pemmo.create"));
    createItem->setToolTip(text("Create in Pemmo"));
    createItem->setMenu(create);
    optionalAnchor_ = createItem;

    plain("pemmo.ask", "Ask Oru", "Search or ask Oru", QStringLiteral("sparkle"), [self] {
        if (self) self->ask();
    });

    auto* more = new QMenu(toolbar);
    connect(more->addAction(literalText(text("Open this page in a new window"))), &QAction::triggered, this, [self] {
        if (self) self->openNewWindow();
    });
    connect(more->addAction(literalText(text("Open in browser"))), &QAction::triggered, this, [self] {
        if (self) self->openInBrowser();
    });
    connect(more->addAction(literalText(text("Reload"))), &QAction::triggered, this, [self] {
        if (self) self->reload();
    });
    connect(more->addAction(literalText(text("Settings for this computer…"))), &QAction::triggered, this, [self] {
        if (self) self->openSettings();
    });
    more->addSeparator();
    more->addMenu(makeOpacityMenu(more))->setText(literalText(text("Window opacity")));
    QAction* moreItem = toolbar->addAction(symbolIcon(QStringLiteral("ellipsis"), toolbar), literalText(text("More")));
    moreItem->setObjectName(QStringLiteral("pemmo.more"));
    moreItem->setToolTip(text("Window actions"));
    moreItem->setMenu(more);

    for (QAction* withMenu : {createItem, moreItem}) showsMenuOnClick(toolbar, withMenu);

    // No customisation palette: the optional items are switched on and off here.
    connect(toolbar, &QToolBar::customContextMenuRequested, this, [self](const QPoint& at) {
        if (!self || !self->toolbar_) return;
        QMenu menu;
        const QStringList shown = self->optionalToolbarItems();
        for (const auto& [id, label] : {std::pair{"pemmo.opacity", "Opacity"}, std::pair{"pemmo.reload", "Reload"},
                                        std::pair{"pemmo.browser", "Open in browser"}}) {
            const QString identifier = QString::fromLatin1(id);
            QAction* toggle = menu.addAction(literalText(text(label)));
            toggle->setCheckable(true);
            toggle->setChecked(shown.contains(identifier));
            connect(toggle, &QAction::toggled, self.data(), [self, identifier](bool on) {
                if (self) self->setOptionalToolbarItem(identifier, on);
            });
        }
        menu.exec(self->toolbar_->mapToGlobal(at));
    });
    placeOptionalItems();
}

QStringList CockpitWindowController::optionalToolbarItems() const {
    QStringList shown;
    const QStringList stored = defaults_.stringList(QString::fromLatin1(kToolbarKey));
    // In the toolbar's order, whatever order they were stored in.
    for (const char* id : {"pemmo.opacity", "pemmo.reload", "pemmo.browser"})
        if (stored.contains(QString::fromLatin1(id))) shown.append(QString::fromLatin1(id));
    return shown;
}

void CockpitWindowController::setOptionalToolbarItem(const QString& identifier, bool shown) {
    QStringList items = optionalToolbarItems();
    if (shown == items.contains(identifier)) return;
    if (shown) items.append(identifier);
    else items.removeAll(identifier);
    defaults_.set(QString::fromLatin1(kToolbarKey), items);
    placeOptionalItems();
    // Every window shows the same toolbar.
    CockpitWindowController* top = primary_ ? primary_.data() : this;
    QList<CockpitWindowController*> windows{top};
    windows.append(top->secondaryWindows());
    for (CockpitWindowController* other : windows)
        if (other != this) other->placeOptionalItems();
}

void CockpitWindowController::placeOptionalItems() {
    if (!toolbar_) return;
    for (const auto& item : optionalItems_) {
        if (!item) continue;
        toolbar_->removeAction(item.data());
        item->deleteLater();
    }
    optionalItems_.clear();
    reloadItem_.clear();
    QToolBar* toolbar = toolbar_.data();
    QPointer<CockpitWindowController> self(this);
    for (const QString& id : optionalToolbarItems()) {
        auto* action = new QAction(toolbar);
        action->setObjectName(id);
        if (id == QLatin1String("pemmo.opacity")) {
            action->setIcon(symbolIcon(QStringLiteral("circle.lefthalf.filled"), toolbar));
            action->setText(literalText(text("Opacity")));
            action->setToolTip(text("Window opacity"));
            action->setMenu(makeOpacityMenu(toolbar));
        } else if (id == QLatin1String("pemmo.reload")) {
            action->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), toolbar));
            action->setText(literalText(text("Reload")));
            connect(action, &QAction::triggered, this, [self] {
                if (self) self->reload();
            });
            reloadItem_ = action;
        } else {
            action->setIcon(symbolIcon(QStringLiteral("safari"), toolbar));
            action->setText(literalText(text("Open in browser")));
            action->setToolTip(text("Open this page in your browser"));
            connect(action, &QAction::triggered, this, [self] {
                if (self) self->openInBrowser();
            });
        }
        toolbar->insertAction(optionalAnchor_.data(), action);
        if (action->menu()) showsMenuOnClick(toolbar, action);
        optionalItems_.append(action);
    }
    updateReloadItem();
}

QMenu* CockpitWindowController::makeOpacityMenu(QWidget* parent) {
    auto* menu = new QMenu(text("Window opacity"), parent);
    presetItems_.clear();
    QPointer<CockpitWindowController> self(this);
    auto* row = new WorkspaceOpacityMenuView(text("Window opacity"), menu);
    row->onChange = [self](double opacity) {
        if (self) self->glass_.setOpacity(opacity);
    };
    auto* rowItem = new QWidgetAction(menu);
    rowItem->setDefaultWidget(row);
    menu->addAction(rowItem);
    menu->addSeparator();
    opacityRow_ = row;
    for (const WorkspaceGlass::Preset& preset : WorkspaceGlass::presets()) {
        QAction* item = menu->addAction(literalText(L10n::string(preset.title)));
        item->setCheckable(true);
        item->setData(preset.opacity);
        const double opacity = preset.opacity;
        connect(item, &QAction::triggered, this, [self, opacity] {
            if (self) self->glass_.setOpacity(opacity);
        });
        presetItems_.append(item);
    }
    applyGlass();
    return menu;
}

// ---- Veil, overlay and glass.

void CockpitWindowController::setVeil(bool covered) {
    if (!veil_) return;
    revealFallback_.cancel();
    if (covered) beginProgress();
    else finishProgress();
    veil_->setVisible(covered);
    if (covered) veil_->raise();
    if (loadErrorView_) loadErrorView_->raise();
    if (loadingIndicator_) loadingIndicator_->raise();
    if (covered_ != covered) {
        covered_ = covered;
        Q_EMIT changed();
    }
}

void CockpitWindowController::showLoadError(const QString& detail, const std::optional<QUrl>& url) {
    if (!webView_ || !pageArea_) return;
    clearLoadError();
    failedURL_ = url;
    revealFallback_.cancel();
    finishProgress();
    veil_->setVisible(true);
    veil_->raise();
    covered_ = true;
    QPointer<CockpitWindowController> self(this);
    auto* overlay = new PageLoadErrorView(detail, [self] {
        if (self) self->retryLoad();
    }, pageArea_.data());
    overlay->setObjectName(QStringLiteral("workspaceLoadError"));
    markAbovePages(overlay);
    static_cast<QGridLayout*>(pageArea_->layout())->addWidget(overlay, 0, 0);
    overlay->raise();
    overlay->show();
    // Return retries: the overlay's button is the default.
    overlay->setFocus();
    loadErrorView_ = overlay;
    announce(pageLoadErrorTitle(), false);
    Q_EMIT changed();
}

void CockpitWindowController::applyGlass() {
    if (!window_) return;
    const bool blur = translucent_ && isCompositing();
    const WorkspaceGlass::Look look =
        WorkspaceGlass::look(glass_.opacity(), blur, ViewEnvironment::application().reduceTransparency());
    if (auto* window = static_cast<CockpitWindow*>(window_.data())) {
        window->tintAlpha = look.tintAlpha;
        window->update();
    }
    if (auto* veil = static_cast<WorkspaceTintView*>(veil_.data())) veil->setTintAlpha(look.tintAlpha);
    if (translucent_) setWindowBackgroundBlur(window_.data(), look.blurRadius);
    if (webView_) host_.applyGlass(look.alpha, look.solid, webView_.data());
    if (opacityRow_) opacityRow_->update(glass_.opacity());
    const std::optional<WorkspaceGlass::Preset> preset = WorkspaceGlass::preset(glass_.opacity());
    for (const auto& item : presetItems_) {
        if (item) item->setChecked(preset && item->data().toDouble() == preset->opacity);
    }
}

} // namespace pemmo

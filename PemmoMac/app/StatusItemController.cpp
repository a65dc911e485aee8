#include "app/StatusItemController.h"

#include <QEvent>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QKeySequence>
#include <QTextEdit>
#include <utility>

#include "app/MenuBarWiring.h"
#include "ui/FloatingGeometry.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/RecordRoutes.h"
#include "app/RefreshPasses.h"
#include "platform/Async.h"
#include "platform/x11/FloatingWindows.h"
#include "platform/x11/TrayColours.h"
#include "shell/Permissions.h"
#include "app/StatusPopover.h"
#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebSessionHost.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarView.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "meetings/CalendarService.h"
#include "tasks/TaskService.h"
#include "ui/OruOrbView.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

// How old the language preferences may be when the popover opens.
constexpr double kStatusLanguageMaxAge = 300;

bool statusOnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

StatusItemController::StatusItemController(AppState& state, QObject* parent)
    : QObject(parent), state_(state), menu_(std::make_unique<QMenu>()), tray_(std::make_unique<QSystemTrayIcon>()),
      menuBarContext_(makeMenuBarContext(state)), popover_(std::make_unique<StatusPopover>()) {
    readPanelLook();
    shownStyle_ = iconStyle();
    tray_->setIcon(statusIcon(*shownStyle_, statusSymbolicName(*shownStyle_, attention_)));
    tray_->setToolTip(QStringLiteral("Pemmo"));
    // Left click toggles the popover; the context menu is the tray's own, rebuilt as it opens.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) click();
    });
    // The menu is kept as it will show: a tray host lays out the items it was last given before it
    // says the menu opens, so items that changed at the opening would be cut to a scroll arrow.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        menuShown_ = true;
        rebuildMenuIfChanged();
    });
    // The recording's tooltip, rewritten every second, would be drawn over the open menu.
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        menuShown_ = false;
        refresh();
    });
    rebuildMenuIfChanged();
    tray_->setContextMenu(menu_.get());

    // The popover's content is built when it first opens: until then nothing of it is resident or
    // follows the application's changes.
    connect(popover_.get(), &StatusPopover::closed, this, &StatusItemController::popoverDidClose);
    connect(popover_.get(), &StatusPopover::escaped, this, [this] {
        if (const std::optional<quint32> window = std::exchange(focusBefore_, std::nullopt)) activateWindowId(*window);
    });

    connect(&state_.activity(), &CompanionActivityStore::changed, this, &StatusItemController::refresh, Qt::QueuedConnection);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &StatusItemController::readPanelInk);
    connect(&state_.theme(), &ThemeStore::changed, this, &StatusItemController::refresh);
    // A person who signs in with the popover open sees the signed-in popover whole: what opening
    // it loads is loaded again for the account, once the services are bound to it (a turn later).
    connect(&state_.auth(), &AuthService::changed, this, [this] {
        rebuildMenuIfChanged();
        const auto& session = state_.auth().session();
        std::optional<QString> user = session ? std::optional<QString>(session->user.userId) : std::nullopt;
        if (user == popoverUser_) return;
        popoverUser_ = std::move(user);
        if (popoverUser_ && isPopoverShown())
            QMetaObject::invokeMethod(this, [this] { if (isPopoverShown()) loadForPopover(); }, Qt::QueuedConnection);
    });
    // The theme switched live, the tray's colours changed, the panel restarted or another tray took
    // over: read again once the burst of changes is over (a theme switch changes several at once).
    panelLook_ = new PanelLookWatcher(this);
    connect(panelLook_, &PanelLookWatcher::changed, this, [this] {
        if (panelLookPending_) return;
        panelLookPending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            panelLookPending_ = false;
            readPanelInk();
        }, Qt::QueuedConnection);
    });
    tray_->show();
    // The icon docked into an XEmbed tray is a window of ours, made again for each tray it docks
    // into: once it is placed, the panel's colour beside it can be read.
    qApp->installEventFilter(this);
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::setSignedIn(bool signedIn) {
    if (signedIn_ == signedIn) return;
    signedIn_ = signedIn;
    refresh();
}

void StatusItemController::setUnread(int unread) {
    if (unread_ == unread) return;
    unread_ = unread;
    refresh();
}

void StatusItemController::setNotice(std::optional<QString> notice) {
    notice_ = std::move(notice);
    refresh();
}

void StatusItemController::setAttention(bool attention) {
    if (attention_ == attention) return;
    attention_ = attention;
    refresh();
}

void StatusItemController::setPulseState(PulseState state) {
    const bool news = OruOrbView::showsBadge(state);
    if (pulseNews_ == news) return;
    pulseNews_ = news;
    refresh();
}

StatusItemLook StatusItemController::look() const {
    StatusItemState s;
    s.signedIn = signedIn_;
    s.notice = notice_;
    s.activity = state_.activity().current();
    s.unread = unread_;
    s.pulseNews = pulseNews_;
    return statusItemLook(s);
}

StatusIconStyle StatusItemController::iconStyle() const {
    StatusIconStyle style;
    const QColor accent = QColor::fromRgb(QRgb(state_.theme().palette().primaryHex));
    style.accent = accent;
    // The portal's scheme, or the theme the panels are drawn with (a desktop that switches its theme
    // through XSETTINGS alone, as Xfce's Appearance does, leaves the portal's scheme as it was).
    const Appearance desktop = ViewEnvironment::application().desktopAppearance();
    const bool desktopDark = desktop == Appearance::Dark || themeDark_.value_or(false);
    style.mark = attention_ ? accent : statusMarkColour(panelInk_, panelBackground_, desktopDark);
    // A plain sway desktop, or GNOME's default, says nothing of the panel's colour.
    const bool panelKnown = panelInk_ || panelBackground_ || themeDark_ || desktop != Appearance::Unspecified;
    if (!attention_) style.halo = statusMarkHalo(style.mark, panelKnown);
    style.disabled = !signedIn_;
    style.badges = look().badges;
    return style;
}

bool StatusItemController::isInStatusArea() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItemController::readPanelLook() {
    const std::optional<QColor> ink = x11TrayForeground();
    const quint32 tray = x11TrayManager();
    const std::optional<X11Theme> theme = x11SettingsTheme();
    themeDark_ = theme ? std::optional<bool>(theme->dark) : std::nullopt;
    // A tray publishes its colours when it starts and, with some panels (xfce4-panel), not again
    // when the theme is switched live: colours published under another theme than the one in
    // force are stale, and the theme says more.
    const std::optional<QByteArray> themeName = theme ? std::optional<QByteArray>(theme->name) : std::nullopt;
    if (ink != trayInk_ || tray != trayWindow_) inkTheme_ = themeName;
    trayInk_ = ink;
    trayWindow_ = tray;
    panelInk_ = ink && inkTheme_ == themeName ? ink : std::nullopt;
}

void StatusItemController::readPanelInk() {
    readPanelLook();
    // An XEmbed tray that publishes no colours: its background beside the docked icon.
    const QRect docked = tray_->geometry();
    panelBackground_ = panelInk_ || !docked.isValid() ? std::nullopt : x11PanelColourAround(docked);
    refresh();
}

void StatusItemController::refresh() {
    // The activity store publishes every clock tick while a meeting records: the tooltip carries
    // the time, the picture rarely changes, and drawing it (at every size a tray may ask for) and
    // handing it to the tray is the expensive part.
    rebuildMenuIfChanged();
    const QString toolTip = look().trayToolTip();
    if (!menuShown_ && tray_->toolTip() != toolTip) tray_->setToolTip(toolTip);
    const StatusIconStyle style = iconStyle();
    if (shownStyle_ == style && shownTinted_ == attention_) return;
    shownStyle_ = style;
    shownTinted_ = attention_;
    tray_->setIcon(statusIcon(style, statusSymbolicName(style, attention_)));
}

void StatusItemController::click() {
    if (isPopoverShown()) closePopover();
    else showPopover();
}

bool StatusItemController::isPopoverShown() const {
    return popover_->isVisible();
}

QScreen* StatusItemController::popoverScreen() const {
    return isPopoverShown() ? popover_->screen() : nullptr;
}

MenuBarView* StatusItemController::menuBarView() const {
    return qobject_cast<MenuBarView*>(popover_->content());
}

void StatusItemController::rebuildContent(int height) {
    contentHeight_ = height;
    auto* view = new MenuBarView(*menuBarContext_, height);
    connect(view, &MenuBarView::gateChanged, this, &StatusItemController::fitPopover);
    // Signed out the popover takes the sign-in's natural height, which settles only once its
    // texts are laid out at the popover's width: follow every relayout of the view.
    view->installEventFilter(this);
    popover_->setContent(view);
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && watched->inherits("QSystemTrayIconSys")) {
        QMetaObject::invokeMethod(this, &StatusItemController::readPanelInk, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
    // A panel that shows itself without taking the focus while the popover is open (the meeting
    // panel's capsule, docked at the top centre where a popover on a narrow screen also reaches)
    // comes up beneath it: the popover is what the person opened last, its header stays clear.
    if (type == QEvent::Show && watched != popover_.get() && watched->isWidgetType() && isPopoverShown()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && (window->windowFlags() & Qt::WindowStaysOnTopHint))
            QMetaObject::invokeMethod(this, [this] { if (isPopoverShown()) popover_->raise(); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::LayoutRequest && watched == popover_->content()) {
        if (MenuBarView* view = menuBarView(); view && !view->showsSignedIn() && isPopoverShown())
            QMetaObject::invokeMethod(this, &StatusItemController::fitPopover, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemController::fitPopover() {
    MenuBarView* view = menuBarView();
    if (!view) return;
    // The popover's minimum follows its content: settle it before shrinking.
    view->ensurePolished();
    if (QLayout* layout = popover_->layout()) layout->activate();
    if (!placementArea_.isValid()) return; // placed when it first opens
    const int height = view->showsSignedIn() ? contentHeight_ : std::min(contentHeight_, view->sizeHint().height());
    // A view between two contents has no height yet: a window of no height is one a Wayland
    // compositor unmaps, which takes the popover's keyboard and closes it.
    if (height <= 0) return;
    // Placed for the height it has: a short popover opens right at its anchor, not where a full
    // one would have had to go to fit on the screen.
    const QRect geometry = popoverGeometry(placementAnchor_, placementArea_, height);
    if (geometry != popover_->geometry()) setFloatingGeometry(popover_.get(), geometry);
}

void StatusItemController::showPopover() {
    if (isPopoverShown()) return;
    // A panel switched between light and dark says so only in its tray's colours.
    readPanelInk();
    std::optional<QRect> anchor =
        popoverAnchor(tray_->geometry(), statusOnWayland() ? std::nullopt : std::optional<QPoint>(QCursor::pos()));
    QScreen* screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, kPopoverWidth, kPopoverMaxHeight + 32);
    // A status-notifier host gives no icon rectangle: the pointer that clicked is in the panel,
    // outside the available area, and says where the icon is and by which edge the popover opens.
    if (anchor && (!screen || !screen->geometry().contains(anchor->center()))) anchor.reset();
    const QRect geometry = popoverGeometry(anchor, available);
    if (!menuBarView() || geometry.height() != contentHeight_) rebuildContent(geometry.height());
    placementAnchor_ = anchor;
    placementArea_ = available;

    // Before the popover takes the focus: the window the user came from, for the bar to return to
    // and for Esc to give the focus back to.
    focusBefore_ = activeWindowId();
    state_.recordRoutes().rememberSourceApp();
    loadForPopover();

    setFloatingGeometry(popover_.get(), geometry);
    popover_->show();
    fitPopover();
    popover_->raise();
    popover_->activateWindow();
    // No control starts focused, unless the user was typing in one.
    if (QWidget* focused = popover_->focusWidget(); focused && !qobject_cast<QLineEdit*>(focused) && !qobject_cast<QTextEdit*>(focused))
        focused->clearFocus();
}

void StatusItemController::loadForPopover() {
    spawn(&state_, state_.refreshPasses().refreshOnPopoverOpen(), "popover refresh");
    state_.calendar().refresh();
    state_.languages().refreshIfStale(state_.currentWorkspace(), kStatusLanguageMaxAge);
    state_.permissions().refresh();
    state_.tasks().setPolling(true);
    state_.workspaceCompanion().setInboxPolling(true);
    // A workspace page only sometimes follows the popover: as after the bar, only the engine's
    // module loads meanwhile, into this process. A web host started for a page that does not
    // come holds its processes (and a couple of hundred megabytes) for nothing.
    if (state_.auth().state().isSignedIn()) state_.webSession().prepareModule();
}

void StatusItemController::closePopover() {
    popover_->hide();
}

void StatusItemController::popoverDidClose() {
    // The task list and the inbox are polled only while the popover shows them.
    state_.tasks().setPolling(false);
    state_.workspaceCompanion().setInboxPolling(false);
    if (auto action = std::exchange(afterClose_, nullptr)) action();
}

void StatusItemController::rebuildMenuIfChanged() {
    // What decides the menu's items and texts.
    MenuKey key{state_.auth().state().isSignedIn(), state_.activity().current().has_value(), L10n::language()};
    if (menuKey_ == key) return;
    menuKey_ = std::move(key);
    rebuildMenu();
}

void StatusItemController::rebuildMenu() {
    menu_->clear();
    if (state_.auth().state().isSignedIn())
        connect(menu_->addAction(literalText(L10n::string(QStringLiteral("Open Pemmo Window")))), &QAction::triggered, this,
                [this] { state_.routing().openMainWindow(); });
    connect(menu_->addAction(literalText(L10n::string(QStringLiteral("Open Pemmo in Browser")))), &QAction::triggered, this,
            [this] { state_.openWebApp(); });
    if (state_.activity().current())
        connect(menu_->addAction(literalText(L10n::string(QStringLiteral("Show Meeting Panel")))), &QAction::triggered, this,
                [this] { state_.routing().showMeetingPanel(); });
    menu_->addSeparator();
    QAction* settings = menu_->addAction(literalText(L10n::string(QStringLiteral("Settings…"))));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings, &QAction::triggered, this, [this] { state_.routing().openSettings(); });
    connect(menu_->addAction(literalText(L10n::string(QStringLiteral("Check for Updates…")))), &QAction::triggered, this,
            [this] { state_.checkForUpdates(); });
    menu_->addSeparator();
    QAction* quit = menu_->addAction(literalText(L10n::string(QStringLiteral("Quit Pemmo"))));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [this] { state_.quit(); });
}

} // namespace pemmo

#include "app/DockPolicy.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>

#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/x11/TaskbarState.h"
#include "ui/PresentWindow.h"

namespace pemmo {

namespace {

using namespace std::chrono_literals;
constexpr auto kDockCoalesceDelay = 300ms;
constexpr auto kDockSettleDelay = 200ms;

// Ordinary windows in the application's stacking order of creation.
QList<QWidget*> dockOrdinaryWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (DockPolicy::isOrdinaryWindow(widget)) windows.append(widget);
    }
    return windows;
}

} // namespace

DockPolicy::DockPolicy(UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock) {}

DockPolicy::~DockPolicy() {
    lifetime_.cancel();
    if (qApp) qApp->removeEventFilter(this);
}

bool DockPolicy::dockWhileWindowOpen() const {
    return defaults_.boolean(QString::fromLatin1(kWhileWindowOpenKey)).value_or(true);
}

bool DockPolicy::isOrdinaryWindow(const QWidget* widget) {
    if (!widget || !widget->isWindow()) return false;
    // Dialogs and message boxes are panels: they never bring the application into the taskbar.
    if (widget->windowType() != Qt::Window) return false;
    return !(widget->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
}

bool DockPolicy::isFloatingWindow(const QWidget* widget) {
    return widget && widget->isWindow() && widget->windowType() == Qt::Tool &&
           (widget->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
}

bool DockPolicy::isCountingWindow(const QWidget* widget) {
    return isOrdinaryWindow(widget) && (widget->isVisible() || widget->isMinimized());
}

bool DockPolicy::hasCountingWindow() {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* widget) { return isCountingWindow(widget); });
}

void DockPolicy::setPolicy(Policy policy) {
    if (policy_ == policy) return;
    policy_ = policy;
    applyToWindows();
    Q_EMIT changed();
}

void DockPolicy::applyToWindows() {
    const bool skip = policy_ == Policy::accessory;
    for (QWidget* widget : dockOrdinaryWindows()) {
        if (QWindow* window = widget->windowHandle()) setSkipTaskbar(window, skip);
    }
}

void DockPolicy::updateDockPolicy() {
    // A Linux desktop has no hidden application state: "Hide Pemmo" minimizes the windows, and a
    // minimized window still counts.
    setPolicy(dockWhileWindowOpen() && hasCountingWindow() ? Policy::regular : Policy::accessory);
}

void DockPolicy::showDockIconForWindow() {
    if (!dockWhileWindowOpen()) return;
    if (policy_ == Policy::regular) return;
    setPolicy(Policy::regular);
    spawn(this, settleLater(), "dock settle");
}

QCoro::Task<void> DockPolicy::settleLater() {
    auto guard = guardOf(this);
    co_await clock_.sleep(kDockSettleDelay, lifetime_);
    if (!guard) co_return;
    settleDockIcon();
}

void DockPolicy::settleDockIcon() {
    if (!dockWhileWindowOpen() || policy_ != Policy::regular) return;
    QWidget* front = nullptr;
    for (QWidget* widget : dockOrdinaryWindows()) {
        if (widget->isVisible()) front = widget;
    }
    if (!front && !hasCountingWindow()) return;
    applyToWindows();
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

void DockPolicy::observeWindows() {
    qApp->installEventFilter(this);
}

bool DockPolicy::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: the type is checked before anything else.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close && type != QEvent::WindowStateChange &&
        type != QEvent::WindowActivate && type != QEvent::WindowDeactivate)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    switch (type) {
    case QEvent::Show:
        // A window shows before the next evaluation: it starts as the current policy has it, so
        // that an accessory application's window never flashes into the taskbar.
        if (QWindow* window = widget->windowHandle(); window && !dockWhileWindowOpen() && isOrdinaryWindow(widget))
            setSkipTaskbar(window, true);
        // Floating windows (the popover, the panels, the ring) are never the application's entry
        // in a task list, whatever the policy: a task list shows a tool window of its own unless
        // told not to. Set at every show, since a released native window forgets it.
        if (QWindow* window = widget->windowHandle(); window && isFloatingWindow(widget)) setSkipTaskbar(window, true);
        windowsChanged();
        break;
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        windowsChanged();
        break;
    default: break;
    }
    return false;
}

void DockPolicy::windowsChanged() {
    if (settlePending_) return;
    settlePending_ = true;
    spawn(this, evaluateLater(), "dock evaluation");
}

QCoro::Task<void> DockPolicy::evaluateLater() {
    auto guard = guardOf(this);
    co_await clock_.sleep(kDockCoalesceDelay, lifetime_);
    if (!guard) co_return;
    settlePending_ = false;
    updateDockPolicy();
}

bool DockPolicy::handleReopen() {
    for (QWidget* widget : dockOrdinaryWindows()) {
        if (!isCountingWindow(widget)) continue;
        presentWindow(*widget);
        return true;
    }
    if (!(isSignedIn && isSignedIn())) {
        if (showPopover) showPopover();
    } else if (openMainWindow) {
        openMainWindow();
    }
    return false;
}

} // namespace pemmo

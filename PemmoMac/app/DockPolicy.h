#pragma once
// Whether Pemmo shows in the taskbar. It lives in the status area: it joins the taskbar only while
// one of its ordinary windows is open (regular), and otherwise keeps its windows out of the
// taskbar and the pager (accessory). The preference "pemmo.dock.whileWindowOpen" (on unless stored
// off) can keep it in the status area for good.
//
// A counting window is a titled top-level Qt::Window (not a dialog, tool, popup, frameless or
// stay-on-top panel) that is visible or minimized. Window events (shown, hidden,
// closed, minimized, activated) are coalesced: a burst leads to one evaluation 0.3 s after its
// first event. A window owner calls showDockIconForWindow() right before it shows a window, and
// updateDockPolicy() right after it hid one.
#include <QObject>
#include <functional>

#include <QCoroTask>

#include "platform/Async.h"


class QWidget;

namespace pemmo {

class Clock;
class UserDefaults;

class DockPolicy final : public QObject {
    Q_OBJECT

public:
    enum class Policy { accessory, regular };

    static constexpr auto kWhileWindowOpenKey = "pemmo.dock.whileWindowOpen";

    DockPolicy(UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~DockPolicy() override;

    Policy policy() const { return policy_; }
    // The preference, read at each use: on when missing or not a Bool.
    bool dockWhileWindowOpen() const;

    // A titled top-level Qt::Window that is not frameless or stay-on-top: the kind of window that
    // can bring the application into the taskbar.
    static bool isOrdinaryWindow(const QWidget* widget);
    // A frameless or stay-on-top tool window (the popover, the panels, the ring): it never shows
    // in a task list.
    static bool isFloatingWindow(const QWidget* widget);
    // An ordinary window that is visible or minimized.
    static bool isCountingWindow(const QWidget* widget);
    static bool hasCountingWindow();

    // Re-evaluates the policy now.
    void updateDockPolicy();
    // Before a window shows: regular at once (when the preference is on), then 0.2 s later the
    // window is brought forward.
    void showDockIconForWindow();
    // Watches the application's windows; once, at launch.
    void observeWindows();
    // A second launch without arguments: a counting window is brought forward; without one the
    // popover shows (signed out) or the main window opens (signed in). True when a window was
    // there to bring forward.
    bool handleReopen();

    // Set at wiring time.
    std::function<bool()> isSignedIn;
    std::function<void()> showPopover;
    std::function<void()> openMainWindow;

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void changed();

private:
    void setPolicy(Policy policy);
    void applyToWindows();
    void windowsChanged();
    QCoro::Task<void> evaluateLater();
    QCoro::Task<void> settleLater();
    void settleDockIcon();

    UserDefaults& defaults_;
    Clock& clock_;
    Policy policy_ = Policy::accessory;
    bool settlePending_ = false;
    // Cancelled when the policy goes, so its pending delays end with it instead of outliving it.
    CancellationToken lifetime_;
};

} // namespace pemmo

#pragma once
// The launch: creates the application state and the status item, and once the stored session has
// been read decides whether the popover opens by itself — always when nobody is signed in, and for
// a signed-in user only when a permission set-up relaunched the program (the one-shot
// "pemmo.permissions.resumeSetup", removed at every launch). It also gives the windows the
// application's icon, installs the desktop entry (the "pemmo:" link handler) when none is, and
// says once when the desktop has no status area to show the item in.
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/Environment.h"
#include "platform/SerialQueue.h"

namespace pemmo {

class AppState;
class AsyncEvent;
class Clock;
class SecureStore;
class StatusItemController;
class UserDefaults;

class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // How long after launch the popover opens by itself.
    static constexpr std::chrono::milliseconds kPopoverDelay{600};

    // `environment` absent: the one the defaults choose.
    AppDelegate(SecureStore& store, UserDefaults& defaults, Clock& clock,
                std::optional<Environment> environment = std::nullopt, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Called with the application state right after it is created, before anything reads it
    // (tests replace its readings here).
    std::function<void(AppState&)> onStateCreated;

    // Runs the launch sequence; what depends on the sign-in state follows once it is known.
    void applicationDidFinishLaunching();
    // Completes when the whole launch sequence has run.
    QCoro::Task<void> whenLaunchFinished();
    // Completes once the first start's desktop entry is written (or found not needed).
    QCoro::Task<void> whenDesktopEntrySettled();

    AppState* state() const { return state_.get(); }
    StatusItemController* statusItem() const { return statusItem_.get(); }

    // Closes the popover when shown, else shows it.
    void togglePopover();

    // ---- The desktop's requests.
    // A URL handed over (a second start, a link): nothing when it is not a valid URL.
    void openURLText(const QString& text);
    // A second start without a link.
    void applicationShouldHandleReopen();
    // A termination request that may be refused (the session manager's): true to end now.
    bool applicationShouldTerminate();
    // A termination that cannot be refused (SIGTERM): saves first, without asking.
    void terminationSignalled();

Q_SIGNALS:
    void launchFinished();

private:
    QCoro::Task<void> finishLaunch();
    QCoro::Task<void> togglePopoverLater();

    SecureStore& store_;
    UserDefaults& defaults_;
    Clock& clock_;
    std::optional<Environment> environment_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::shared_ptr<AsyncEvent> finished_;
    // Writes the desktop entry at a first start (its helper tools may take a moment).
    SerialQueue desktopEntryQueue_{QStringLiteral("app.pemmo.mac.desktop-entry")};
};

// Blocks until process `pid` has ended or `limit` has passed; true when it ended (or never
// existed). For the start of a relaunched program, before it claims the single instance.
bool waitForProcessExit(qint64 pid, std::chrono::milliseconds limit);

} // namespace pemmo

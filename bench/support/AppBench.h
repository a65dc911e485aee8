#pragma once
// What the benchmarks of the whole application share: the application (its state, status item,
// popover, wiring and appearance, as the pemmo program builds them) signed in to a development
// service on a thread of its own, waits that sleep in the event loop as the application does, and the CPU,
// wake-ups and memory of this process (the service's thread left out) and of its children
// (ProcessUsage.h). Main thread only; one AppBench per process.
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "bench/support/BenchService.h"
#include "bench/support/ProcessUsage.h"
#include "foundation/Environment.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"

namespace pemmo {
class AppDelegate;
class AppState;
class AuthService;
class DesktopAppearance;
class StatusItemController;
} // namespace pemmo

namespace pemmo::bench {

// Waits in the event loop (asleep between events), looking at `done` every 20 ms; false when `ms`
// passed first.
bool spinUntil(const std::function<bool()>& done, qint64 ms);
void spinFor(qint64 ms);

// Signs `auth` in through the development sign-in page (which approves at once).
bool signIn(AuthService& auth);

class AppBench {
    // First, so that it goes last, after the application's windows, as in the pemmo program.
    std::unique_ptr<DesktopAppearance> appearance_;

public:
    // The application on a development service of its own; `setup` may change the defaults first.
    explicit AppBench(const std::function<void(UserDefaults&)>& setup = {});
    ~AppBench();
    // How the application starts: signed out, then signed in through the sign-in page (which
    // opens the popover, and with it the workspace window's early start, as a person sees it);
    // or with a session already stored, as on every later day, when nothing starts the web
    // engine until a surface asks for it.
    enum class Launch { signingIn, signedIn };
    // Launches and signs in; a sign-in's popover is closed again, as the person would.
    bool start(Launch launch = Launch::signingIn);

    BenchService service;
    QTemporaryDir work;
    MemorySecureStore store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    AppState& state() const;
    StatusItemController* statusItem() const;

private:
    Environment environment_;
};

} // namespace pemmo::bench

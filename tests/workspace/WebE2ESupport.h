// What the end-to-end programs that drive real pages share: waiting on the event loop, running a
// task to its end, the output folder argument, and a development service of their own with a user
// signed in through the browser hand-over (an in-memory secret store, fresh data and defaults), and
// the shared web session host over it.
// Everything runs on the main thread, which these helpers spin while they wait.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppearancePreferences.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WebSessionHost.h"

namespace pemmo::e2e {

// Runs the event loop until `done` holds; false when the deadline (a safety net, scaled by
// PEMMO_TEST_TIME_SCALE as the tests' own waits) ran out first.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::minutes(1));

// Runs a task to its end on the event loop; its value, or nothing when it threw or did not end in
// time (the task then finishes into state of its own, not into this frame).
template <typename T>
std::optional<T> finish(QCoro::Task<T> task) {
    struct State {
        std::optional<T> value;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
        }
        s->done = true;
    }(std::move(task), state);
    spinUntil([state] { return state->done; });
    return state->value;
}

void finishVoid(QCoro::Task<void> task);

// The folder after "--out", made if missing; nothing (and a line on stderr) when it is absent or
// cannot be made.
std::optional<QString> outDirectory(const char* program);

// A development service of the program's own with its user signed in. `exitCode` is 0 when all
// is ready, else what the program should exit with (the reason is on stderr).
struct SignedInSession {
    explicit SignedInSession(const char* program);
    ~SignedInSession();

    QTemporaryDir work;
    std::unique_ptr<UserDefaults> defaults;
    dev::DevService service;
    Environment environment;
    MemorySecureStore store;
    std::unique_ptr<AuthService> auth;
    int exitCode = 0;
};

// The shared web session host over a signed-in session, with the preferences its pages read.
struct WebHost {
    explicit WebHost(SignedInSession& session);

    ViewEnvironment viewEnvironment;
    AppearancePreferences appearance;
    ReadingPreferences reading;
    WebSessionHost host;
};

// Whether this process has an OpenGL driver at work: the software rasterizer's threads, and (what
// the sanitized build loads on purpose, see SanitizerDefaults.cpp, so it counts only in others)
// any driver of the kernel's graphics interface mapped. Empty when none.
QStringList openGLDriverAtWork();

} // namespace pemmo::e2e

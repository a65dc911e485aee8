#pragma once
// Helpers shared by the tests: running a coroutine to completion with a deadline, temporary user
// defaults and data folders, and waiting on conditions while the event loop runs.
#include <QHash>
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/UserDefaults.h"

namespace pemmo::test {

struct DeadlineExceeded : std::runtime_error {
    DeadlineExceeded() : std::runtime_error("task did not finish before its deadline") {}
};

// Deadlines are safety nets: a test waits on the event it needs, and a deadline only ends a test
// that would otherwise hang, far from the normal time. The setting PEMMO_TEST_TIME_SCALE (a
// positive number, 1 when unset) multiplies every deadline of these helpers, for a slower machine.
inline constexpr std::chrono::milliseconds kSafetyNet = std::chrono::minutes(1);
// `deadline` times the setting.
std::chrono::milliseconds scaled(std::chrono::milliseconds deadline);

// Runs the event loop until `done()` or the (scaled) deadline; false on time-out. `done` is
// checked after each batch of events, and at least every few milliseconds.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kSafetyNet);

// Runs the event loop until a call posted now has been delivered: whatever the main thread had
// queued before it (a cancellation's hop back, a queued signal) has run by then.
bool flushPosted();

// Runs `task` to completion inside the event loop, rethrowing what it throws; throws
// DeadlineExceeded when it has not finished in time (the deadline scaled as waitUntil's).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = kSafetyNet) {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    }(std::move(task), state);
    if (!waitUntil([state] { return state->done; }, deadline)) throw DeadlineExceeded();
    if (state->error) std::rethrow_exception(state->error);
    return std::move(*state->value);
}

void runTask(QCoro::Task<void> task, std::chrono::milliseconds deadline = kSafetyNet);

// One request on `client` (an APIClient) to the development service's health route, answered at
// once. A test that checks something did NOT happen waits on this instead of a quiet time: what
// the client sent before, and what the service released before, has come back by then.
template <typename Client>
void roundTrip(Client& client) {
    typename Client::Request request(QStringLiteral("GET"), QStringLiteral("/health"));
    request.authenticated = false; // asks the sign-in nothing
    runTask(client.send(std::move(request), false));
}

// A UserDefaults backed by a file in a temporary folder, removed with it.
class TempDefaults {
public:
    TempDefaults();
    UserDefaults& operator*() { return *defaults_; }
    UserDefaults* operator->() { return defaults_.get(); }
    UserDefaults* get() { return defaults_.get(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
};

// Points Paths::dataRoot() at a temporary folder for the life of the object.
class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The source and build folders (from the test's environment) for fixtures and helper programs.
QString sourceDir();

// Writes a portals folder naming one desktop-portal backend (`name`.portal: its bus name and the
// interfaces it serves, for XDG_CURRENT_DESKTOP `useIn`) into `folder` and returns the folder, for
// XDG_DESKTOP_PORTAL_DIR: the real portal then reads it alone, so no other backend installed on
// the machine answers in its place.
QString portalsFolder(const QString& folder, const QString& name, const QString& busName, const QStringList& interfaces,
                      const QString& useIn);
QString binaryDir();

// `size` bytes of a pseudo-random pattern, the same for the same `salt` (no repeating chunks, so a
// part sent twice or out of order shows).
QByteArray patternBytes(qint64 size, int salt = 0);
// A file's whole contents; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Every running process by its parent's process id, from /proc (a process that has ended but not
// been waited for is left out).
QHash<qint64, qint64> processParents();
// The bytes of every file called `name` under `root` (at any depth), added up.
qint64 bytesOfFilesNamed(const QString& root, const QString& name);
// Replaces a file's contents; whether all of them were written.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace pemmo::test

#pragma once
// Time as the services see it. Behaviour that depends on time takes a Clock so tests can inject a
// manual one: wall time, a monotonic reading, and a cancellable sleep.
#include <QDateTime>
#include <QCoroTask>
#include <chrono>
#include <functional>

#include "platform/Async.h"

namespace pemmo {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds monotonic() const = 0;
    // Sleeps for `duration`; throws Cancelled when `token` is cancelled first.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration,
                                    CancellationToken token = CancellationToken::none()) = 0;

    // The process-wide real clock.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::milliseconds monotonic() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;
};

// Cancellable sleep on the real clock.
inline QCoro::Task<void> sleepFor(std::chrono::milliseconds duration,
                                  CancellationToken token = CancellationToken::none()) {
    return Clock::system().sleep(duration, std::move(token));
}

// Calls `fire` after `delay` on `clock`, unless `token` is cancelled first or `owner` is gone by
// then; the wait is spawned on `owner`, so nothing of it runs after the owner's destruction.
void fireAfter(QObject* owner, Clock& clock, std::chrono::milliseconds delay, CancellationToken token,
               std::function<void()> fire, const char* what);

} // namespace pemmo

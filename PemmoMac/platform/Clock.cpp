#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

namespace pemmo {

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::chrono::milliseconds SystemClock::monotonic() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration, CancellationToken token) {
    token.throwIfCancelled();
    AsyncEvent fired;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired.set(); });
    timer.start(std::max<std::chrono::milliseconds>(duration, std::chrono::milliseconds(0)));
    co_await waitFor(fired, token);
}

namespace {

// The wait's own token is cancelled with the caller's token and when the owner is destroyed, so a
// wait whose owner is gone ends at the next turn of the event loop instead of holding its frame
// (and the timer in it) until the delay runs out; both links are dropped when the wait ends, so a
// long-lived owner or token does not collect one per wait.
QCoro::Task<void> fireAfterWait(QPointer<QObject> owner, Clock& clock, std::chrono::milliseconds delay, CancellationToken token,
                                std::function<void()> fire) {
    CancellationToken wait;
    QMetaObject::Connection ownerGone;
    if (owner) ownerGone = QObject::connect(owner.data(), &QObject::destroyed, [wait] { wait.cancel(); });
    bool slept = false;
    {
        CancelRegistration withCaller(token, [wait] { wait.cancel(); });
        try {
            co_await clock.sleep(delay, wait);
            slept = true;
        } catch (const Cancelled&) {
        }
    }
    QObject::disconnect(ownerGone);
    if (!slept || !owner || token.isCancelled()) co_return;
    fire();
}

} // namespace

void fireAfter(QObject* owner, Clock& clock, std::chrono::milliseconds delay, CancellationToken token,
               std::function<void()> fire, const char* what) {
    spawn(owner, fireAfterWait(QPointer<QObject>(owner), clock, delay, std::move(token), std::move(fire)), what);
}

} // namespace pemmo

#include "platform/Clock.h"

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

} // namespace pemmo

#pragma once
// A clock that moves only when the test advances it. Sleeps resolve, in deadline order, as
// advance() passes their deadlines; the event loop runs between them so that woken coroutines
// can schedule further sleeps within the same advance.
#include <QDateTime>
#include <QTimeZone>
#include <map>
#include <memory>

#include "platform/Clock.h"

namespace pemmo::test {

class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    // Sleeps still pending fail with Cancelled, at once: time on this clock never comes again,
    // and a coroutine left waiting would hold its frame (and all it owns) for ever.
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() const override;
    std::chrono::milliseconds monotonic() const override { return elapsed_; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;

    // Moves time forward by `by`, waking every sleeper whose deadline is passed, in order.
    void advance(std::chrono::milliseconds by);
    // Number of sleeps currently waiting, and the durations they asked for (for assertions).
    int pendingSleeps() const { return static_cast<int>(sleepers_->size()); }
    const std::vector<std::chrono::milliseconds>& requestedSleeps() const { return requested_; }
    // The earliest pending deadline, relative to now.
    std::optional<std::chrono::milliseconds> nextDeadline() const;

private:
    using Sleepers = std::multimap<std::pair<std::chrono::milliseconds, quint64>, std::shared_ptr<AsyncEvent>>;
    QDateTime start_;
    std::chrono::milliseconds elapsed_{0};
    quint64 seq_ = 0;
    // Shared with pending sleeps: a sleep cancelled after the clock is gone must not touch it.
    std::shared_ptr<Sleepers> sleepers_ = std::make_shared<Sleepers>();
    std::vector<std::chrono::milliseconds> requested_;
    // False once the clock is being destroyed; shared with pending sleeps, which read it on waking.
    std::shared_ptr<bool> running_ = std::make_shared<bool>(true);
};

} // namespace pemmo::test

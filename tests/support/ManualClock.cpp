#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace pemmo::test {

ManualClock::ManualClock(QDateTime start) : start_(std::move(start)) {}

ManualClock::~ManualClock() {
    *running_ = false;
    // A woken sleep runs its caller on at once; whatever it does with this clock now fails.
    while (!sleepers_->empty()) {
        auto event = sleepers_->begin()->second;
        sleepers_->erase(sleepers_->begin());
        event->set();
    }
}

QDateTime ManualClock::now() const { return start_.addMSecs(elapsed_.count()); }

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration, CancellationToken token) {
    token.throwIfCancelled();
    if (!*running_) throw Cancelled();
    requested_.push_back(duration);
    auto event = std::make_shared<AsyncEvent>();
    auto key = std::make_pair(elapsed_ + std::max(duration, std::chrono::milliseconds(0)), seq_++);
    sleepers_->emplace(key, event);
    std::weak_ptr<Sleepers> weak = sleepers_;
    const auto running = running_;
    bool cancelled = false;
    try {
        co_await waitFor(*event, token);
    } catch (const Cancelled&) {
        cancelled = true;
    }
    if (!cancelled) {
        if (!*running) throw Cancelled(); // woken by the clock's end, not by time
        co_return;
    }
    if (auto sleepers = weak.lock()) {
        auto range = sleepers->equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == event) {
                sleepers->erase(it);
                break;
            }
        }
    }
    throw Cancelled();
}

std::optional<std::chrono::milliseconds> ManualClock::nextDeadline() const {
    if (sleepers_->empty()) return std::nullopt;
    return sleepers_->begin()->first.first - elapsed_;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const auto target = elapsed_ + by;
    QCoreApplication::processEvents();
    while (!sleepers_->empty() && sleepers_->begin()->first.first <= target) {
        auto it = sleepers_->begin();
        elapsed_ = std::max(elapsed_, it->first.first);
        auto event = it->second;
        sleepers_->erase(it);
        event->set();
        QCoreApplication::processEvents();
    }
    elapsed_ = target;
    QCoreApplication::processEvents();
}

} // namespace pemmo::test

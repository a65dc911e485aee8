#pragma once
// A named serial queue: one thread, FIFO, with async/sync submission and timers that fire on the
// queue's thread. Audio, image and file work runs on these; a hop back to the main thread is one
// posted call (postToMain). The thread starts with the first work queued, so a queue that is made
// and never used costs no thread.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QObject;

namespace pemmo {

class SerialQueue {
public:
    using TimerId = quint64;

    explicit SerialQueue(QString label);
    // Runs what is already queued, then stops the thread. Timers stop firing.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    // Whether the queue's thread has been started.
    bool isStarted() const;
    // True when the caller runs on this queue's thread.
    bool isCurrent() const;

    // Queues `fn`; it runs after everything queued before it.
    void async(std::function<void()> fn);
    // Runs `fn` on the queue and waits for it; runs inline when already on the queue.
    void sync(const std::function<void()>& fn);
    template <typename R>
    R syncResult(const std::function<R()>& fn) {
        std::optional<R> result;
        sync([&] { result.emplace(fn()); });
        return std::move(*result);
    }

    // Runs `fn` once on the queue after `delay`.
    TimerId after(std::chrono::milliseconds delay, std::function<void()> fn);
    // Runs `fn` on the queue every `period`, scheduled from a monotonic deadline (start + n × period)
    // so that the ticks do not drift; a late tick is followed by the next one at its own deadline.
    TimerId every(std::chrono::milliseconds period, std::function<void()> fn);
    // Stops a timer; safe from any thread, and for a timer that already fired.
    void cancel(TimerId id);

private:
    struct Impl;
    QString label_;
    std::unique_ptr<Impl> impl_;
};

} // namespace pemmo

#include "platform/SerialQueue.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <pthread.h>

namespace pemmo {

struct SerialQueue::Impl {
    QThread thread;
    QObject* worker = nullptr; // lives on `thread`; made when the thread starts
    std::once_flag started;
    std::atomic<bool> running{false};
    std::mutex mutex;
    TimerId nextId = 1;
    QHash<TimerId, QTimer*> timers; // touched on the queue's thread only

    void startTimer(TimerId id, std::chrono::milliseconds delay, std::function<void()> fn, bool repeat,
                    std::chrono::milliseconds period) {
        auto* timer = new QTimer(worker);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timers.insert(id, timer);
        const auto start = std::chrono::steady_clock::now();
        auto ticks = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn), repeat, period, start, ticks] {
            if (!repeat) {
                timers.remove(id);
                timer->deleteLater();
                fn();
                return;
            }
            ++*ticks;
            const auto next = start + period * (*ticks + 1);
            const auto now = std::chrono::steady_clock::now();
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            timer->start(std::max(wait, std::chrono::milliseconds(0)));
            fn();
        });
        timer->start(repeat ? period : delay);
    }

    // The worker, starting the thread on first use; every submission goes through here.
    QObject* start(const QString& label) {
        std::call_once(started, [this, &label] {
            worker = new QObject;
            worker->moveToThread(&thread);
            QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
            thread.start();
            // The system keeps 15 bytes of a thread's name: "app.pemmo.mac.detector" would show as
            // "app.pemmo.mac.d" in top and /proc, like every other queue. The distinct tail stands there.
            QString shortName = label;
            if (shortName.startsWith(QLatin1String("app.pemmo.mac."))) shortName.remove(0, 14);
            QMetaObject::invokeMethod(worker, [name = shortName.toUtf8().left(15)] {
                pthread_setname_np(pthread_self(), name.constData());
            }, Qt::QueuedConnection);
            running.store(true, std::memory_order_release);
        });
        return worker;
    }
};

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), impl_(std::make_unique<Impl>()) {
    impl_->thread.setObjectName(label_);
}

SerialQueue::~SerialQueue() {
    if (!impl_->running.load(std::memory_order_acquire)) return; // never used: no thread to end
    // Stop timers and let everything already queued run, then end the thread.
    if (isCurrent()) {
        qFatal("SerialQueue %s destroyed on its own thread", qPrintable(label_));
    }
    QMetaObject::invokeMethod(impl_->worker, [this] {
        for (auto* t : std::as_const(impl_->timers)) t->stop();
        impl_->timers.clear();
        impl_->thread.quit();
    }, Qt::QueuedConnection);
    impl_->thread.wait();
}

bool SerialQueue::isStarted() const { return impl_->running.load(std::memory_order_acquire); }

bool SerialQueue::isCurrent() const { return QThread::currentThread() == &impl_->thread; }

void SerialQueue::async(std::function<void()> fn) {
    QMetaObject::invokeMethod(impl_->start(label_), std::move(fn), Qt::QueuedConnection);
}

void SerialQueue::sync(const std::function<void()>& fn) {
    if (isCurrent()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(impl_->start(label_), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

SerialQueue::TimerId SerialQueue::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    TimerId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
    }
    async([this, id, delay, fn = std::move(fn)]() mutable {
        impl_->startTimer(id, delay, std::move(fn), false, {});
    });
    return id;
}

SerialQueue::TimerId SerialQueue::every(std::chrono::milliseconds period, std::function<void()> fn) {
    TimerId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
    }
    async([this, id, period, fn = std::move(fn)]() mutable {
        impl_->startTimer(id, {}, std::move(fn), true, period);
    });
    return id;
}

void SerialQueue::cancel(TimerId id) {
    auto stop = [this, id] {
        if (auto* t = impl_->timers.take(id)) {
            t->stop();
            t->deleteLater();
        }
    };
    // On the queue itself the timer stops at once; from elsewhere it stops before anything queued
    // after this call runs. A queue never started has no timer to stop.
    if (!isStarted()) return;
    if (isCurrent()) stop();
    else async(stop);
}

} // namespace pemmo

#include "platform/Async.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "platform/Log.h"

namespace pemmo {

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled.exchange(true, std::memory_order_acq_rel)) return;
        callbacks.swap(state_->callbacks);
    }
    for (auto& [id, fn] : callbacks) fn();
}

quint64 CancellationToken::onCancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load(std::memory_order_acquire)) {
            quint64 id = state_->next++;
            state_->callbacks.emplace_back(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void CancellationToken::unregister(quint64 id) const {
    if (id == 0) return;
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->callbacks, [id](const auto& p) { return p.first == id; });
}

CancellationToken CancellationToken::child() const {
    CancellationToken c;
    // The child holds the parent's registration only weakly so a long-lived parent does not keep
    // every child's state alive forever; a dead child's callback is a no-op.
    std::weak_ptr<State> weak = c.state_;
    onCancel([weak] {
        if (auto s = weak.lock()) {
            CancellationToken t;
            t.state_ = s;
            t.cancel();
        }
    });
    return c;
}

void AsyncEvent::set() {
    if (set_) return;
    set_ = true;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters) h.resume();
}

bool AsyncEvent::removeWaiter(std::coroutine_handle<> h) {
    auto it = std::find(waiters_.begin(), waiters_.end(), h);
    if (it == waiters_.end()) return false;
    waiters_.erase(it);
    return true;
}

namespace {
// Not an aggregate on purpose: g++ 12 destroys brace-initialised aggregate temporaries of a
// co_await expression twice.
struct CancellableWait {
    CancellableWait(AsyncEvent* e, CancellationToken t) : event(e), token(std::move(t)) {}
    AsyncEvent* event;
    CancellationToken token;
    std::unique_ptr<QObject> anchor; // lives on the awaiting thread; cancellation hops through it
    quint64 reg = 0;

    bool await_ready() const noexcept { return event->isSet() || token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> h) {
        event->addWaiter(h);
        anchor = std::make_unique<QObject>();
        QPointer<QObject> ctx(anchor.get());
        AsyncEvent* ev = event;
        reg = token.onCancel([ctx, ev, h] {
            if (!ctx) return;
            QMetaObject::invokeMethod(ctx.data(), [ev, h] {
                if (ev->removeWaiter(h)) h.resume();
            }, Qt::QueuedConnection);
        });
    }
    void await_resume() {
        token.unregister(reg);
        anchor.reset();
        if (!event->isSet()) throw Cancelled();
    }
};
} // namespace

QCoro::Task<void> waitFor(AsyncEvent& event, CancellationToken token) {
    token.throwIfCancelled();
    co_await CancellableWait(&event, token);
}

void spawn(QObject* owner, QCoro::Task<void> task, const char* what) {
    // The wrapper owns the task; it is left to run and frees itself when done.
    [](QPointer<QObject> owner, QCoro::Task<void> task, const char* what) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const Cancelled&) {
        } catch (const std::exception& e) {
            pemmoWarning(logApp).noquote() << "stray failure in" << Public(what) << Public(owner ? "" : "(owner gone):")
                                        << Private(describeFailure(e));
        }
    }(QPointer<QObject>(owner), std::move(task), what);
}

bool runUntilFinished(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    auto finished = std::make_shared<bool>(false);
    [](QCoro::Task<void> task, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        *finished = true;
    }(std::move(task), finished);
    if (*finished) return true;
    // The dispatcher directly rather than a nested QEventLoop, which another quit request (a
    // second signal) would end before the limit.
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (!dispatcher) return false;
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    QTimer wake; // ends each wait for events at the deadline at the latest
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!*finished && !deadline.hasExpired()) {
        wake.start(std::max<qint64>(1, deadline.remainingTime()));
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return *finished;
}

void postToMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void postTo(QObject* context, std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

PostBack postBackHere() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return [](std::function<void()> fn) { postToMain(std::move(fn)); };
    // An object of this thread to post to, alive while any copy of the way back is; it goes on its
    // own thread (deferred deletions still run when that thread finishes).
    std::shared_ptr<QObject> anchor(new QObject(), [](QObject* object) { object->deleteLater(); });
    return [anchor](std::function<void()> fn) {
        QMetaObject::invokeMethod(anchor.get(), std::move(fn), Qt::QueuedConnection);
    };
}

} // namespace pemmo

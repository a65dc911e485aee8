#pragma once
// Coroutines and g++ 12: an aggregate temporary initialised with braces inside a co_await
// expression (`co_await send(Request{...})`, `co_await Awaiter{...}`) is destroyed twice by this
// compiler. Build such values in a named local first, or give the type a constructor.
// The same compiler also loses the value of a conditional whose arms both await
// (`x = cond ? co_await a() : co_await b();` leaves x empty): await in an if/else instead.
// A closure temporary inside a co_await expression is destroyed twice as well: name it first.
//
// The asynchronous helpers every service uses: cancellation tokens, a one-shot awaitable event,
// owner-bound fire-and-forget tasks, lifetime guards across awaits, and posting to the main thread.
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/Failure.h"

namespace pemmo {

// A cancellation token passed down explicitly. Copies share one state; cancel() is thread-safe
// and runs the registered callbacks once, on the cancelling thread.
class CancellationToken {
public:
    CancellationToken();
    static CancellationToken none() { return CancellationToken(); }

    void cancel() const;
    bool isCancelled() const { return state_->cancelled.load(std::memory_order_acquire); }
    void throwIfCancelled() const {
        if (isCancelled()) throw Cancelled();
    }
    // Runs `fn` when cancelled (at once if already cancelled). Returns an id for unregister().
    quint64 onCancel(std::function<void()> fn) const;
    void unregister(quint64 id) const;
    // A child token cancelled with this one (and cancellable on its own).
    CancellationToken child() const;

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        quint64 next = 1;
        std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    };
    std::shared_ptr<State> state_;
};

// Registers a cancellation callback for the lifetime of this object.
class CancelRegistration {
public:
    CancelRegistration(const CancellationToken& token, std::function<void()> fn)
        : token_(token), id_(token.onCancel(std::move(fn))) {}
    ~CancelRegistration() { token_.unregister(id_); }
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;

private:
    CancellationToken token_;
    quint64 id_;
};

// A one-shot event on the thread that awaits it: co_await event suspends until set().
// Used to build sleeps, waits for callbacks and similar primitives. Not thread-safe: set() it on
// the awaiting thread (post there first).
class AsyncEvent {
public:
    AsyncEvent() = default;
    AsyncEvent(const AsyncEvent&) = delete;
    AsyncEvent& operator=(const AsyncEvent&) = delete;

    void set();
    bool isSet() const { return set_; }
    // Removes a suspended waiter (used by cancellable waits); false when it was not waiting.
    bool removeWaiter(std::coroutine_handle<> h);
    void addWaiter(std::coroutine_handle<> h) { waiters_.push_back(h); }

    auto operator co_await() noexcept {
        struct Awaiter {
            AsyncEvent* event;
            bool await_ready() const noexcept { return event->set_; }
            void await_suspend(std::coroutine_handle<> h) { event->waiters_.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool set_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

// Awaits `event`, failing with Cancelled when `token` is cancelled first. The event must outlive
// the wait.
QCoro::Task<void> waitFor(AsyncEvent& event, CancellationToken token);

// Guards a member coroutine against its owner's destruction: take one at the start and check it
// after every co_await before touching members.
template <typename T>
class LifetimeGuard {
public:
    explicit LifetimeGuard(T* owner) : ptr_(owner) {}
    bool alive() const { return !ptr_.isNull(); }
    explicit operator bool() const { return alive(); }
    T* get() const { return ptr_.data(); }
    T* operator->() const { return ptr_.data(); }
    // Throws Cancelled when the owner is gone: for coroutines whose caller must learn of it.
    void check() const {
        if (!alive()) throw Cancelled();
    }

private:
    QPointer<T> ptr_;
};

template <typename T>
LifetimeGuard<T> guardOf(T* owner) {
    return LifetimeGuard<T>(owner);
}

// Runs a task without awaiting it, tied to `owner`: a failure that escapes is logged under `what`
// (Cancelled is silent). The owner must protect its members with a LifetimeGuard; the task itself
// runs to completion and frees itself.
void spawn(QObject* owner, QCoro::Task<void> task, const char* what = "task");

// Runs this thread's events until `task` has finished or `limit` has passed; true when it
// finished (a failure of the task counts as finished). For the last steps of the program, after
// its event loop has returned (writes that must land before exit); never from a coroutine or an
// event handler.
bool runUntilFinished(QCoro::Task<void> task, std::chrono::milliseconds limit);

// Runs `fn` on the main thread: at once when already there and `direct` is true, otherwise as one
// posted call.
void postToMain(std::function<void()> fn);
// Runs `fn` on the thread of `context` as one posted call; dropped if `context` is gone.
void postTo(QObject* context, std::function<void()> fn);

// The way back to the thread that takes it: callable from any thread, it runs its function there
// as one posted call. A coroutine that hands work to a queue or a pool comes back through one
// taken before the hand-over, so it goes on where it awaited: a job on a thread of its own stays
// there instead of moving to the main thread (and ending the main loop with its own).
using PostBack = std::function<void(std::function<void()>)>;
PostBack postBackHere();

// Hands `work` to `submit` (a serial queue, the thread pool) and resumes the awaiting coroutine on
// its own thread with work's result. What work() throws goes back with it and is rethrown in the
// awaiting coroutine, on its thread: nothing escapes on the worker's thread.
template <typename R>
QCoro::Task<R> awaitWork(std::function<void(std::function<void()>)> submit, std::function<R()> work) {
    struct Hop {
        AsyncEvent done;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
        std::exception_ptr error;
    };
    auto hop = std::make_shared<Hop>();
    PostBack back = postBackHere();
    submit([hop, back = std::move(back), work = std::move(work)]() mutable {
        using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
        std::shared_ptr<Value> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                value = std::make_shared<Value>(true);
            } else {
                value = std::make_shared<Value>(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
        back([hop, value = std::move(value), error = std::move(error)] {
            if (error)
                hop->error = error;
            else
                hop->result.emplace(std::move(*value));
            hop->done.set();
        });
    });
    co_await hop->done;
    if (hop->error) std::rethrow_exception(hop->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*hop->result);
}

} // namespace pemmo

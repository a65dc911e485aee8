#pragma once
// Moving the meeting video's blocking work off the main thread: run a function through a
// submitter (a serial queue, or the shared thread pool) and resume the awaiting coroutine on the
// main thread with its result.
#include <QCoroTask>
#include <QRunnable>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Async.h"
#include "platform/SerialQueue.h"

namespace pemmo {

using VideoWorkSubmit = std::function<void(std::function<void()>)>;

template <typename R>
QCoro::Task<R> videoWork(VideoWorkSubmit submit, std::function<R()> fn) {
    struct Hop {
        AsyncEvent done;
        std::optional<R> result;
    };
    auto hop = std::make_shared<Hop>();
    submit([hop, fn = std::move(fn)]() mutable {
        auto value = std::make_shared<R>(fn());
        postToMain([hop, value] {
            hop->result.emplace(std::move(*value));
            hop->done.set();
        });
    });
    co_await hop->done;
    co_return std::move(*hop->result);
}

inline VideoWorkSubmit videoWorkOnQueue(SerialQueue& queue) {
    return [&queue](std::function<void()> fn) { queue.async(std::move(fn)); };
}

inline VideoWorkSubmit videoWorkInPool() {
    return [](std::function<void()> fn) { QThreadPool::globalInstance()->start(QRunnable::create(std::move(fn))); };
}

} // namespace pemmo

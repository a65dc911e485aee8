#pragma once
// Moving the meeting video's blocking work off the main thread: run a function through a
// submitter (a serial queue, or the shared thread pool) and resume the awaiting coroutine on the
// thread it awaited on, with its result (the upload job prepares its file on a thread of its own).
#include <QCoroTask>
#include <QRunnable>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "platform/Async.h"
#include "platform/SerialQueue.h"

namespace pemmo {

using VideoWorkSubmit = std::function<void(std::function<void()>)>;

template <typename R>
QCoro::Task<R> videoWork(VideoWorkSubmit submit, std::function<R()> fn) {
    return awaitWork<R>(std::move(submit), std::move(fn));
}

inline VideoWorkSubmit videoWorkOnQueue(SerialQueue& queue) {
    return [&queue](std::function<void()> fn) { queue.async(std::move(fn)); };
}

inline VideoWorkSubmit videoWorkInPool() {
    return [](std::function<void()> fn) { QThreadPool::globalInstance()->start(QRunnable::create(std::move(fn))); };
}

} // namespace pemmo

#pragma once
// What the uploader's source files share and nobody else sees: the channel of segment numbers the
// upload loop reads, the job record of a background task, the queue hop, and the small helpers of
// the recording-stream protocol.
#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "capture/SegmentUploader.h"
#include "foundation/JSONValue.h"
#include "platform/Async.h"
#include "platform/SerialQueue.h"

namespace pemmo {

// The numbers of the segments the upload loop is to send, in order: filled from the queue, read on
// the main thread. The bytes stay with the uploader (in memory or in the spool) and are fetched
// when a segment's turn comes, so a long queue costs no memory here. put() and finish() may be
// called from any thread; next() is awaited on the main thread only.
class SegmentChannel : public std::enable_shared_from_this<SegmentChannel> {
public:
    void put(qint64 seq);
    void finish();
    // The next number; absent once the channel is finished and empty. Throws Cancelled.
    QCoro::Task<std::optional<qint64>> next(CancellationToken token);

private:
    void wake();

    std::mutex mutex_;
    std::deque<qint64> items_;
    bool finished_ = false;
    std::shared_ptr<AsyncEvent> waiter_; // main thread only
};

// A background task of the uploader: its cancellation and the moment it ended.
struct UploaderJob {
    CancellationToken token;
    std::shared_ptr<AsyncEvent> ended = std::make_shared<AsyncEvent>();
    bool hasEnded() const { return ended->isSet(); }
};

// What the upload loop gets for its next segment: stop, or the bytes (read back from the spool
// when they were kept only there), or the failure that kept them from being read; nothing when
// the segment is no longer pending.
struct SegmentUploader::Turn {
    bool stop = false;
    std::optional<QByteArray> data;
    std::optional<QString> failure;
};

namespace uploader {

inline const QString kUploadDomain = QStringLiteral("PemmoMac.Upload");

// "/calendar/recording-streams/<id>" with the identifier as one path segment.
QString streamPath(const QString& streamId);
// A body read as JSON (fragments allowed); JSON null when it is not JSON.
JSONValue readJSONOrNull(const QByteArray& body);
// Starts `body(token)` as a task tied to `owner`; the job records its cancellation and its end.
std::shared_ptr<UploaderJob> launch(QObject* owner, const char* what,
                                    const std::function<QCoro::Task<void>(CancellationToken)>& body);

} // namespace uploader

template <typename F>
auto SegmentUploader::onQueue(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    struct Hop {
        AsyncEvent done;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    };
    auto hop = std::make_shared<Hop>();
    queue_->async([fn = std::move(fn), hop, back = postBackHere()]() mutable {
        if constexpr (std::is_void_v<R>) {
            fn();
            back([hop] { hop->done.set(); });
        } else {
            R value = fn();
            back([hop, value = std::move(value)]() mutable {
                hop->result.emplace(std::move(value));
                hop->done.set();
            });
        }
    });
    co_await hop->done;
    if constexpr (!std::is_void_v<R>) co_return std::move(*hop->result);
}

} // namespace pemmo

// Ending an uploader: suspension (quit, account switch), deletion of the stream, and finishing
// (drain the segments, have the service finalize the recording, poll until it is confirmed).
#include <QByteArray>
#include <QString>
#include <utility>

#include "capture/SegmentUploader.h"
#include "capture/SegmentUploaderParts.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/L10n.h"
#include "platform/Log.h"

namespace pemmo {

using uploader::kUploadDomain;
using uploader::streamPath;

// MARK: Suspension and deletion

void SegmentUploader::suspend(bool closeSpool) {
    suspended_.store(true, std::memory_order_release);
    suspendToken_.cancel();
    queue_->sync([this] {
        if (continuation_) continuation_->finish();
    });
    stopTasks();
    if (closeSpool) queue_->sync([this] { this->closeSpool(); });
}

QCoro::Task<void> SegmentUploader::rest() {
    auto guard = guardOf(this);
    stopTasks();
    if (uploadLoop_ && !uploadLoop_->hasEnded()) {
        auto loop = uploadLoop_;
        co_await *loop->ended;
        if (!guard) co_return;
    }
    auto close = [this] {
        closeSpool();
        spoolResting_ = true;
    };
    co_await onQueue(std::move(close));
    if (!guard) co_return;
    // The old queue runs what it still holds and ends its thread; the new one starts a thread
    // only when work is queued again.
    std::unique_ptr<SerialQueue> old = std::exchange(queue_, std::make_unique<SerialQueue>(queue_->label()));
    old.reset();
}

QCoro::Task<void> SegmentUploader::deleteStream() {
    auto guard = guardOf(this);
    stopTasks();
    auto work8 = [this] {
        if (continuation_) continuation_->finish();
    };
    co_await onQueue(std::move(work8));
    if (!guard) co_return;
    if (streamId_) {
        APIClient::Request request(QStringLiteral("DELETE"), streamPath(*streamId_));
        request.timeout = kRequestTimeout;
        request.authenticated = true;
        try {
            co_await api_.send(std::move(request), true);
        } catch (const std::exception& e) {
            pemmoWarning(logUpload) << "stream delete failed:" << Reason(describeFailure(e));
        }
        if (!guard) co_return;
    }
    auto work9 = [this] {
        spoolClosed_ = true;
        spoolResting_ = false;
        if (spool_) spool_->close(true);
        setState(State::abandoned());
    };
    co_await onQueue(std::move(work9));
}

// MARK: Finishing

QCoro::Task<JSONValue> SegmentUploader::requestStatus() {
    APIClient::Request request(QStringLiteral("GET"), streamPath(*streamId_));
    request.timeout = kRequestTimeout;
    request.authenticated = true;
    // A failure, 404 and 410 included, is reported but changes nothing: one status answer is not
    // the service's final word on the stream (the finalize answer and a polled "abandoned" are).
    const APIClient::Reply reply = co_await api_.send(std::move(request), true);
    co_return uploader::readJSONOrNull(reply.body);
}

QCoro::Task<std::optional<SegmentUploader::Saved>> SegmentUploader::completeIfFinalized(const JSONValue& answer) {
    auto guard = guardOf(this);
    if (!answer.isObject() || answer.objectValue().isEmpty()) co_return std::nullopt;
    if (answer["status"].stringValue() != QStringLiteral("completed")) co_return std::nullopt;
    const auto recordingId = answer["recording_id"].stringValue();
    if (!recordingId || recordingId->isEmpty()) {
        throw PlatformError(kUploadDomain, NotConfirmed,
                            L10n::string(QStringLiteral("Pemmo has not confirmed the recording. Retry saving.")));
    }
    const auto attachmentId = answer["finalized_attachment_id"].stringValue();
    auto work10 = [this, recordingId, attachmentId] { setState(State::completed(recordingId, attachmentId)); };
    co_await onQueue(std::move(work10));
    guard.check();
    if (uploadLoop_) uploadLoop_->token.cancel();
    auto work11 = [this] { discardSpool(); };
    co_await onQueue(std::move(work11));
    guard.check();
    co_return Saved{*recordingId, attachmentId};
}

QCoro::Task<SegmentUploader::Saved> SegmentUploader::finish(qint64 durationSeconds) {
    auto guard = guardOf(this);
    co_await checkpoint();
    if (flushTimer_) flushTimer_->token.cancel();
    flushTimer_.reset();
    if (heartbeatTask_) heartbeatTask_->token.cancel();
    heartbeatTask_.reset();
    auto work12 = [this] { beginDrain(); };
    co_await onQueue(std::move(work12));
    guard.check();

    bool alreadyFinalizing = false;
    if (streamId_) {
        const JSONValue answer = co_await requestStatus();
        guard.check();
        co_await checkpoint();
        if (auto saved = co_await completeIfFinalized(answer)) co_return *saved;
        guard.check();
        if (answer.isObject() && answer["status"].stringValue() == QStringLiteral("finalizing")) {
            alreadyFinalizing = true;
            if (uploadLoop_) {
                auto loop = uploadLoop_;
                loop->token.cancel();
                co_await *loop->ended;
                guard.check();
            }
        }
    }

    if (!alreadyFinalizing) {
        // Restart the upload after a failure, and whenever no loop is left to send what is still
        // unacknowledged (a loop stopped while the service was finalizing, a resumed stream).
        auto work13 = [this] { return fatal_.has_value(); };
        const bool failed = co_await onQueue(std::move(work13));
        guard.check();
        const bool loopRunning = uploadLoop_ && !uploadLoop_->hasEnded();
        if (failed || !loopRunning) {
            if (uploadLoop_) {
                auto loop = uploadLoop_;
                co_await *loop->ended;
                guard.check();
            }
            auto channel = std::make_shared<SegmentChannel>();
            auto work14 = [this, channel] { requeuePending(channel); };
            co_await onQueue(std::move(work14));
            guard.check();
            startUploadLoop(channel);
        }

        // Drain wait.
        const auto deadline = clock_.monotonic() + drainLimit_;
        for (;;) {
            auto work15 = [this] {
                return std::pair(lastAcked_ < nextSeq_ - 1, fatal_);
            };
            const auto [unacked, fatal] = co_await onQueue(std::move(work15));
            guard.check();
            if (!unacked) break;
            co_await checkpoint();
            if (fatal) throw PlatformError(kUploadDomain, DrainIncomplete, *fatal);
            if (clock_.monotonic() < deadline) {
                co_await clock_.sleep(kDrainCheck, suspendToken_);
                guard.check();
                continue;
            }
            throw PlatformError(kUploadDomain, DrainIncomplete,
                                L10n::string(QStringLiteral("Upload is still pending. Check your connection and retry saving.")));
        }

        // Finalize.
        if (!streamId_) throw APIError::invalidResponse();
        auto work16 = [this] {
            setState(State::finalizing());
            return std::pair(nextSeq_ - 1, liveSessionId_);
        };
        const auto [lastSeq, live] = co_await onQueue(std::move(work16));
        guard.check();
        JSONValue::Object body;
        body.insert(QStringLiteral("duration_s"), durationSeconds);
        body.insert(QStringLiteral("expected_last_seq"), lastSeq);
        body.insert(QStringLiteral("process_as_recording"), true);
        body.insert(QStringLiteral("async_finalize"), true);
        if (live) body.insert(QStringLiteral("live_session_id"), *live);
        co_await checkpoint();
        std::optional<int> goneStatus;
        try {
            co_await api_.sendJSON(streamPath(*streamId_) + QStringLiteral("/finalize"), JSONValue(body),
                                   QStringLiteral("POST"), true);
        } catch (const APIError& e) {
            if (e.kind() != APIError::Kind::Http || (e.status() != 404 && e.status() != 410)) throw;
            goneStatus = e.status();
        }
        guard.check();
        if (goneStatus) {
            auto work17 = [this] {
                setState(State::abandoned());
                park(DiskSpool::ParkAbandoned);
            };
            co_await onQueue(std::move(work17));
            throw APIError::http(*goneStatus, {});
        }
    }

    // Polling.
    if (!streamId_) throw APIError::invalidResponse();
    const auto deadline = clock_.monotonic() + kPollLimit;
    for (;;) {
        if (clock_.monotonic() >= deadline) {
            throw PlatformError(kUploadDomain, FinalizeTimeout,
                                L10n::string(QStringLiteral("Timed out waiting for the recording to finalize.")));
        }
        co_await clock_.sleep(finalizePollInterval_, suspendToken_);
        guard.check();
        co_await checkpoint();
        const JSONValue answer = co_await requestStatus();
        guard.check();
        co_await checkpoint();
        const auto status = answer.isObject() && !answer.objectValue().isEmpty() ? answer["status"].stringValue() : std::nullopt;
        if (status == QStringLiteral("completed")) {
            if (auto saved = co_await completeIfFinalized(answer)) co_return *saved;
            guard.check();
            continue;
        }
        if (status == QStringLiteral("streaming") && answer.objectValue().contains(QStringLiteral("finalize_error")) &&
            !answer["finalize_error"].isNull()) {
            const QString message = answer["finalize_error"].stringValue().value_or(QStringLiteral("finalize refused"));
            // Not parked: the refusal may be mended by sending the segments again.
            auto work18 = [this, message] { setState(State::failed(message)); };
            co_await onQueue(std::move(work18));
            throw PlatformError(kUploadDomain, FinalizeRefused, message);
        }
        if (status == QStringLiteral("abandoned")) {
            auto work19 = [this] {
                setState(State::abandoned());
                park(DiskSpool::ParkAbandoned);
            };
            co_await onQueue(std::move(work19));
            throw PlatformError(kUploadDomain, StreamAbandoned,
                                L10n::string(QStringLiteral("Recording stream was abandoned.")));
        }
    }
}

} // namespace pemmo

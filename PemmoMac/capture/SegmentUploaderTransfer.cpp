// The uploader's background tasks on the main thread: the flush timer, the heartbeat, and the
// upload loop that sends the segments strictly in order, one at a time, retrying with backoff until
// the service accepts or refuses each one.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <limits>

#include "capture/SegmentUploader.h"
#include "capture/SegmentUploaderParts.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/Backoff.h"
#include "foundation/PathSegment.h"
#include "platform/Log.h"

namespace pemmo {

using namespace std::chrono_literals;

// MARK: Segment channel

void SegmentChannel::put(qint64 seq) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        items_.push_back(seq);
    }
    wake();
}

void SegmentChannel::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
    }
    wake();
}

QCoro::Task<std::optional<qint64>> SegmentChannel::next(CancellationToken token) {
    auto self = shared_from_this();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!items_.empty()) {
                const qint64 seq = items_.front();
                items_.pop_front();
                co_return seq;
            }
            if (finished_) co_return std::nullopt;
        }
        // No yield between the check above and registering: a wake() posted meanwhile runs after
        // the waiter is in place.
        auto event = std::make_shared<AsyncEvent>();
        waiter_ = event;
        try {
            co_await waitFor(*event, token);
        } catch (...) {
            waiter_.reset();
            throw;
        }
        waiter_.reset();
    }
}

void SegmentChannel::wake() {
    std::weak_ptr<SegmentChannel> weak = weak_from_this();
    postToMain([weak] {
        if (auto self = weak.lock()) {
            if (auto waiter = self->waiter_) waiter->set();
        }
    });
}

// MARK: Shared helpers

namespace uploader {

QString streamPath(const QString& streamId) {
    return QStringLiteral("/calendar/recording-streams/") + pathSegment(streamId);
}

JSONValue readJSONOrNull(const QByteArray& body) {
    auto json = parseJSON(body);
    return json ? *json : JSONValue();
}

namespace {

// Runs a background body, marking its job ended however it ends.
QCoro::Task<void> runUploaderJob(std::shared_ptr<AsyncEvent> ended, QCoro::Task<void> body, const char* what) {
    try {
        co_await std::move(body);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        pemmoWarning(logUpload).noquote() << what << "ended by" << Reason(describeFailure(e));
    }
    ended->set();
}

} // namespace

std::shared_ptr<UploaderJob> launch(QObject* owner, const char* what,
                                    const std::function<QCoro::Task<void>(CancellationToken)>& body) {
    auto job = std::make_shared<UploaderJob>();
    spawn(owner, runUploaderJob(job->ended, body(job->token), what), what);
    return job;
}

} // namespace uploader

namespace {

// The uploader's retry rule: 1 s, growing by 1.8, at most 60 s, plus up to 0.3 s; no limit.
const Backoff kSegmentRetry{1.0, 1.8, 60.0, 0.3, std::numeric_limits<qint64>::max()};

// The text of a refused segment: the service's "detail" when it is a text, else "HTTP <status>".
QString segmentRejectionText(const APIError& error) {
    const auto json = parseJSON(error.body());
    if (json) {
        if (auto detail = (*json)["detail"].stringValue()) return *detail;
    }
    return QStringLiteral("HTTP ") + QString::number(error.status());
}

enum class SegmentOutcome { Rejected, Retried };

SegmentOutcome classifySegmentFailure(const std::exception_ptr& failure, std::optional<APIError>& http, QString& description) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        description = e.localizedDescription();
        if (e.kind() == APIError::Kind::Http) {
            const int s = e.status();
            if (s != 408 && s != 429 && s <= 499) {
                http = e;
                return SegmentOutcome::Rejected;
            }
        }
        return SegmentOutcome::Retried;
    } catch (const Cancelled&) {
        description = QStringLiteral("cancelled");
        return SegmentOutcome::Retried;
    } catch (const std::exception& e) {
        description = describeFailure(e);
        return SegmentOutcome::Retried;
    }
}

} // namespace

// MARK: Starting and stopping the tasks

void SegmentUploader::startFlushTimer() {
    if (flushTimer_) flushTimer_->token.cancel();
    flushTimer_ = uploader::launch(this, "flush timer", [this](CancellationToken t) { return runFlushTimer(t); });
}

void SegmentUploader::startHeartbeat(std::chrono::milliseconds interval) {
    // A service asking for less than a second gets one heartbeat a second.
    interval = std::max<std::chrono::milliseconds>(interval, 1s);
    if (heartbeatTask_) heartbeatTask_->token.cancel();
    heartbeatTask_ =
        uploader::launch(this, "heartbeat", [this, interval](CancellationToken t) { return runHeartbeat(interval, t); });
}

void SegmentUploader::startUploadLoop(std::shared_ptr<SegmentChannel> channel) {
    uploadLoop_ =
        uploader::launch(this, "upload loop", [this, channel](CancellationToken t) { return runUploadLoop(channel, t); });
}

void SegmentUploader::stopTasks() {
    for (auto* job : {&flushTimer_, &heartbeatTask_, &uploadLoop_}) {
        if (*job) (*job)->token.cancel();
    }
    flushTimer_.reset();
    heartbeatTask_.reset();
}

// MARK: Flush timer and heartbeat

QCoro::Task<void> SegmentUploader::runFlushTimer(CancellationToken token) {
    auto guard = guardOf(this);
    const auto start = clock_.monotonic();
    for (qint64 tick = 1;; ++tick) {
        // Deadlines from the start, so the ticks do not drift.
        co_await clock_.sleep(start + kFlushTick * tick - clock_.monotonic(), token);
        if (!guard || token.isCancelled()) co_return;
        if (clock_.monotonic() - lastFlush_ >= kFlushAfter) {
            queue_->async([this, seen = cutsSeen_] { flushIfIdle(seen); });
        }
    }
}

QCoro::Task<void> SegmentUploader::runHeartbeat(std::chrono::milliseconds interval, CancellationToken token) {
    auto guard = guardOf(this);
    for (;;) {
        if (token.isCancelled()) co_return;
        try {
            co_await clock_.sleep(interval, token);
        } catch (const Cancelled&) {
        }
        if (!guard || !streamId_ || token.isCancelled() || isSuspended()) co_return;
        auto readForHeartbeat = [this] { return std::pair(recordingTime_, liveSessionId_); };
        const auto [time, live] = co_await onQueue(std::move(readForHeartbeat));
        if (!guard || token.isCancelled()) co_return;
        JSONValue::Object body;
        body.insert(QStringLiteral("recording_time"), time);
        body.insert(QStringLiteral("mime_type"), mimeType_);
        if (live) body.insert(QStringLiteral("live_session_id"), *live);
        try {
            co_await api_.sendJSON(uploader::streamPath(*streamId_) + QStringLiteral("/heartbeat"), JSONValue(body),
                                   QStringLiteral("POST"), true, token);
        } catch (const std::exception&) {
            // A missed heartbeat changes nothing; the next one follows.
        }
    }
}

// MARK: Upload loop

QCoro::Task<void> SegmentUploader::uploadSegment(qint64 seq, QByteArray data, CancellationToken token) {
    auto guard = guardOf(this);
    if (isSuspended()) throw Cancelled();
    if (!streamId_) throw APIError::invalidResponse();
    auto readTime = [this] { return recordingTime_; };
    const qint64 time = co_await onQueue(std::move(readTime));
    guard.check();
    APIClient::Request request(QStringLiteral("PUT"),
                               uploader::streamPath(*streamId_) + QStringLiteral("/segments/") + QString::number(seq));
    request.query.insert(QStringLiteral("recording_time"), QString::number(time));
    if (seq == 1) request.query.insert(QStringLiteral("mime_type"), mimeType_);
    request.withBody(data, QStringLiteral("application/octet-stream"));
    request.timeout = kRequestTimeout;
    request.authenticated = true;
    co_await api_.send(std::move(request), true, token);
}

// Sends one segment until the service takes it (true) or the loop must end (false): refused for
// good, cancelled, suspended, or stopped by a failure.
QCoro::Task<bool> SegmentUploader::sendWithRetry(qint64 seq, QByteArray data, CancellationToken token) {
    auto guard = guardOf(this);
    const auto stopped = [this] { return fatal_.has_value() || isSuspended(); };
    for (qint64 attempt = 0;;) {
        std::exception_ptr failure;
        try {
            co_await uploadSegment(seq, data, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard) co_return false;
        if (!failure) {
            auto ack = [this, seq] { acknowledge(seq); };
            co_await onQueue(std::move(ack));
            co_return true;
        }
        std::optional<APIError> refused;
        QString description;
        if (classifySegmentFailure(failure, refused, description) == SegmentOutcome::Rejected) {
            const QString text = segmentRejectionText(*refused);
            pemmoCritical(logUpload).nospace() << "segment " << seq << " rejected: " << Private(text);
            auto fail = [this, text] { failUpload(text); };
            co_await onQueue(std::move(fail));
            co_return false;
        }
        const double delay = kSegmentRetry.delay(attempt);
        pemmoCritical(logUpload).nospace() << "segment " << seq << " failed (" << Reason(description) << "); retry in "
                                        << QString::number(delay, 'f', 1) << "s";
        ++attempt;
        try {
            co_await clock_.sleep(std::chrono::milliseconds(qRound64(delay * 1000.0)), token);
        } catch (const Cancelled&) {
        }
        if (!guard || token.isCancelled()) co_return false;
        if (co_await onQueue(stopped)) co_return false;
        if (!guard) co_return false;
    }
}

QCoro::Task<void> SegmentUploader::runUploadLoop(std::shared_ptr<SegmentChannel> channel, CancellationToken token) {
    auto guard = guardOf(this);
    for (;;) {
        const std::optional<qint64> seq = co_await channel->next(token);
        if (!seq || !guard || token.isCancelled()) co_return;
        const qint64 number = *seq;
        auto take = [this, number] { return takeTurn(number); };
        const Turn turn = co_await onQueue(std::move(take));
        if (!guard || turn.stop) co_return;
        if (turn.failure) {
            // The bytes kept only in the spool cannot be read back: nothing later may be sent.
            pemmoCritical(logUpload).nospace() << "segment " << number << " cannot be read back: " << Reason(*turn.failure);
            auto fail = [this, text = *turn.failure] { failUpload(text); };
            co_await onQueue(std::move(fail));
            co_return;
        }
        if (!turn.data) continue; // acknowledged meanwhile
        if (!co_await sendWithRetry(number, *turn.data, token)) co_return;
    }
}

} // namespace pemmo

#include "capture/SegmentUploader.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>
#include <deque>
#include <mutex>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/Backoff.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "platform/Log.h"

namespace pemmo {

using namespace std::chrono_literals;

// MARK: Segment channel

// The stream of segments the upload loop reads: filled from the queue, read on the main thread.
// put() and finish() may be called from any thread; next() is awaited on the main thread only.
class SegmentChannel : public std::enable_shared_from_this<SegmentChannel> {
public:
    void put(DiskSpool::Segment segment) {
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            items_.push_back(std::move(segment));
        }
        wake();
    }
    void finish() {
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            finished_ = true;
        }
        wake();
    }
    // The next segment; absent once the channel is finished and empty. Throws Cancelled.
    QCoro::Task<std::optional<DiskSpool::Segment>> next(CancellationToken token) {
        auto self = shared_from_this();
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (!items_.empty()) {
                    DiskSpool::Segment segment = std::move(items_.front());
                    items_.pop_front();
                    co_return segment;
                }
                if (finished_) co_return std::nullopt;
            }
            // No yield between the check above and registering: a wake() posted meanwhile runs
            // after the waiter is in place.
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

private:
    void wake() {
        std::weak_ptr<SegmentChannel> weak = weak_from_this();
        postToMain([weak] {
            if (auto self = weak.lock()) {
                if (auto waiter = self->waiter_) waiter->set();
            }
        });
    }

    std::mutex mutex_;
    std::deque<DiskSpool::Segment> items_;
    bool finished_ = false;
    std::shared_ptr<AsyncEvent> waiter_; // main thread only
};

// A background task of the uploader: its cancellation and the moment it ended.
struct UploaderJob {
    CancellationToken token;
    std::shared_ptr<AsyncEvent> ended = std::make_shared<AsyncEvent>();
    bool hasEnded() const { return ended->isSet(); }
};

namespace {

const QString kMimeType = QStringLiteral("audio/webm;codecs=opus");
const QString kUploadDomain = QStringLiteral("PemmoMac.Upload");

// The uploader's retry rule: 1 s, growing by 1.8, at most 60 s, plus up to 0.3 s; no limit.
const Backoff kRetry{1.0, 1.8, 60.0, 0.3, std::numeric_limits<qint64>::max()};

template <typename Body>
std::shared_ptr<UploaderJob> launch(QObject* owner, const char* what, Body body);

QString streamPath(const QString& streamId) {
    return QStringLiteral("/calendar/recording-streams/") + pathSegment(streamId);
}

// Runs a background body, marking its job ended however it ends.
QCoro::Task<void> runJob(std::shared_ptr<AsyncEvent> ended, QCoro::Task<void> body, const char* what) {
    try {
        co_await std::move(body);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        pemmoWarning(logUpload).noquote() << Public(what) << "ended by" << Private(describeFailure(e));
    }
    ended->set();
}

// The text of a refused segment: the service's "detail" when it is a text, else "HTTP <status>".
QString rejectionText(const APIError& error) {
    const auto json = parseJSON(error.body());
    if (json) {
        if (auto detail = (*json)["detail"].stringValue()) return *detail;
    }
    return QStringLiteral("HTTP ") + QString::number(error.status());
}

enum class Outcome { Accepted, Rejected, Retried };

Outcome classify(const std::exception_ptr& failure, std::optional<APIError>& http, QString& description) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        description = e.localizedDescription();
        if (e.kind() == APIError::Kind::Http) {
            const int s = e.status();
            if (s != 408 && s != 429 && s <= 499) {
                http = e;
                return Outcome::Rejected;
            }
        }
        return Outcome::Retried;
    } catch (const Cancelled&) {
        description = QStringLiteral("cancelled");
        return Outcome::Retried;
    } catch (const std::exception& e) {
        description = describeFailure(e);
        return Outcome::Retried;
    }
}

JSONValue readJSONOrNull(const QByteArray& body) {
    auto json = parseJSON(body);
    return json ? *json : JSONValue();
}

} // namespace

// MARK: Creation

SegmentUploader::SegmentUploader(APIClient& api, QString eventId, Options options, QObject* parent)
    : QObject(parent),
      api_(api),
      clock_(options.clock ? *options.clock : Clock::system()),
      eventId_(std::move(eventId)),
      mimeType_(kMimeType),
      spoolRoot_(options.spoolRoot.isEmpty() ? DiskSpool::root() : options.spoolRoot),
      finalizePollInterval_(options.finalizePollInterval),
      drainLimit_(options.drainLimit),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("app.pemmo.mac.uploader"))) {
    lastFlush_ = clock_.monotonic();
}

SegmentUploader::SegmentUploader(APIClient& api, QString eventId, std::optional<QString> liveSessionId,
                                 std::optional<QString> ownerId, std::optional<QString> title, Options options,
                                 QObject* parent)
    : SegmentUploader(api, std::move(eventId), std::move(options), parent) {
    liveSessionId_ = std::move(liveSessionId);
    ownerId_ = std::move(ownerId);
    title_ = std::move(title);
}

SegmentUploader::~SegmentUploader() {
    stopTasks();
    // Let queued work finish while every field still exists, then drop the spool handle (the
    // folder stays: only completion and deletion remove it).
    queue_.reset();
    if (spool_) spool_->close(false);
}

std::expected<std::unique_ptr<SegmentUploader>, PlatformError>
SegmentUploader::resume(APIClient& api, const DiskSpool::Manifest& manifest, const QString& spoolRoot,
                        std::chrono::milliseconds finalizePollInterval, Options options) {
    if (manifest.parked) return std::unexpected(DiskSpool::error(DiskSpool::Parked));
    options.spoolRoot = spoolRoot;
    options.finalizePollInterval = finalizePollInterval;
    std::unique_ptr<SegmentUploader> up(new SegmentUploader(api, manifest.eventId, options, nullptr));
    up->liveSessionId_ = manifest.liveSessionId;
    up->mimeType_ = manifest.mimeType;
    up->ownerId_ = manifest.ownerId;
    up->title_ = manifest.title;

    auto opened = DiskSpool::open(spoolRoot, manifest);
    if (!opened) return std::unexpected(opened.error());
    std::shared_ptr<DiskSpool> spool = *opened;
    auto segments = spool->segments();
    if (!segments) {
        if (segments.error().code() == DiskSpool::CannotResume) {
            // The bytes stay, but a stream that cannot be rebuilt is not tried again at every start.
            spool->update([](DiskSpool::Manifest& m) { m.parked = DiskSpool::ParkUnreadable; });
            spool->saveManifest();
            pemmoWarning(logUpload) << "spooled stream" << Private(manifest.streamId) << "cannot be resumed; parked";
        }
        spool->close(false);
        return std::unexpected(segments.error());
    }

    up->spool_ = spool;
    up->streamId_ = manifest.streamId;
    up->storageEventId_ = manifest.eventId;
    up->lastAcked_ = manifest.lastAckedSeq;
    up->recordingTime_ = manifest.recordingSeconds;
    const qint64 listed = manifest.segmentLengths ? manifest.segmentLengths->size() : 0;
    qint64 highest = 0;
    for (auto& segment : *segments) {
        const qint64 length = segment.data.size();
        up->queuedBytes_ += length;
        highest = std::max(highest, segment.seq);
        if (segment.seq > listed) {
            // The tail that was never cut becomes a regular segment with this number.
            spool->update([length](DiskSpool::Manifest& m) {
                if (!m.segmentLengths) m.segmentLengths.emplace();
                m.segmentLengths->append(length);
            });
            if (spool->sync()) pemmoWarning(logUpload) << "spool not flushed while resuming";
            if (auto failure = spool->saveManifest()) {
                pemmoWarning(logUpload) << "resumed manifest not saved:" << Private(failure->localizedDescription());
            }
        }
        up->pendingSegments_[segment.seq] = std::move(segment.data);
    }
    up->nextSeq_ = std::max(listed, highest) + 1;
    const QString text = L10n::string(QStringLiteral("The app closed before saving finished."));
    up->fatal_ = text;
    up->state_ = State::failed(text);
    up->publishedState_ = up->state_;
    return up;
}

QString SegmentUploader::spoolDirectory() const { return spool_ ? spool_->directory() : QString(); }

std::optional<SegmentUploader::StreamCreateResponse> SegmentUploader::StreamCreateResponse::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto streamId = json["stream_id"].stringValue();
    auto eventId = json["event_id"].stringValue();
    if (!streamId || !eventId) return std::nullopt;
    StreamCreateResponse r{*streamId, *eventId, {}, {}};
    const auto optionalInt = [&](const char* key, std::optional<qint64>& out) {
        const JSONValue& v = json[key];
        if (v.isNull()) return true;
        const auto number = v.asNumber();
        if (!number || *number != std::trunc(*number) || std::abs(*number) > 9.0e15) return false;
        out = static_cast<qint64>(*number);
        return true;
    };
    if (!optionalInt("max_segment_bytes", r.maxSegmentBytes)) return std::nullopt;
    if (!optionalInt("heartbeat_interval_s", r.heartbeatIntervalS)) return std::nullopt;
    return r;
}

// MARK: Queue hops

template <typename F>
auto SegmentUploader::onQueue(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    struct Hop {
        AsyncEvent done;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    };
    auto hop = std::make_shared<Hop>();
    queue_->async([fn = std::move(fn), hop]() mutable {
        if constexpr (std::is_void_v<R>) {
            fn();
            postToMain([hop] { hop->done.set(); });
        } else {
            R value = fn();
            postToMain([hop, value = std::move(value)]() mutable {
                hop->result.emplace(std::move(value));
                hop->done.set();
            });
        }
    });
    co_await hop->done;
    if constexpr (!std::is_void_v<R>) co_return std::move(*hop->result);
}

bool SegmentUploader::isSuspended() const { return suspended_.load(std::memory_order_acquire); }

QCoro::Task<void> SegmentUploader::checkpoint() {
    if (isSuspended()) throw Cancelled();
    co_return;
}

// MARK: Opening the stream

QCoro::Task<SegmentUploader::StreamCreateResponse> SegmentUploader::start(QString sourceMode) {
    auto guard = guardOf(this);
    if (isSuspended()) throw Cancelled();
    auto work1 = [this] {
        setState(State::opening());
        return liveSessionId_;
    };
    const auto liveSessionId = co_await onQueue(std::move(work1));
    guard.check();

    JSONValue::Object body;
    body.insert(QStringLiteral("mime_type"), mimeType_);
    body.insert(QStringLiteral("source_mode"), sourceMode);
    if (liveSessionId) body.insert(QStringLiteral("live_session_id"), *liveSessionId);
    APIClient::Request request(QStringLiteral("POST"),
                               QStringLiteral("/calendar/events/") + pathSegment(eventId_) + QStringLiteral("/recording-streams"));
    request.withBody(writeJSON(JSONValue(body)), QStringLiteral("application/json"));
    request.timeout = kRequestTimeout;
    request.authenticated = true;
    const APIClient::Reply reply = co_await api_.send(std::move(request), true);
    guard.check();
    const auto answer = StreamCreateResponse::fromJson(readJSONOrNull(reply.body));
    if (!answer) throw APIError::decoding(QStringLiteral("unreadable recording stream"));

    streamId_ = answer->streamId;
    storageEventId_ = answer->eventId;

    DiskSpool::Manifest manifest;
    manifest.streamId = answer->streamId;
    manifest.eventId = answer->eventId;
    manifest.mimeType = mimeType_;
    manifest.ownerId = ownerId_;
    manifest.title = title_;
    manifest.startedAt = clock_.now();
    manifest.segmentLengths.emplace();
    auto created = DiskSpool::create(spoolRoot_, manifest);
    if (!created) {
        // Without a spool the upload still runs from memory, but a crash would lose what is not
        // yet acknowledged: say so.
        pemmoWarning(logUpload) << "spool not created:" << Private(created.error().localizedDescription());
    }
    std::shared_ptr<DiskSpool> spool = created ? *created : nullptr;
    const std::optional<PlatformError> spoolFailure = created ? std::nullopt : std::optional(created.error());
    auto channel = std::make_shared<SegmentChannel>();
    auto work2 = [this, spool, spoolFailure] {
        spool_ = spool;
        if (spool_) {
            spool_->update([this](DiskSpool::Manifest& m) { m.liveSessionId = liveSessionId_; });
            noteSpoolFailure(spool_->saveManifest());
        } else {
            noteSpoolFailure(spoolFailure);
        }
    };
    co_await onQueue(std::move(work2));
    guard.check();
    if (isSuspended()) throw Cancelled();

    auto work3 = [this, channel] {
        continuation_ = channel;
        setState(State::streaming(0, 0));
    };
    co_await onQueue(std::move(work3));
    guard.check();

    startFlushTimer();
    startHeartbeat(std::chrono::seconds(answer->heartbeatIntervalS.value_or(60)));
    startUploadLoop(channel);
    pemmoInfo(logUpload) << "stream" << Private(answer->streamId) << "opened for" << Private(answer->eventId);
    co_return *answer;
}

// MARK: Appending and cutting (queue)

void SegmentUploader::append(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    queue_->async([this, bytes] { appendOnQueue(bytes); });
}

void SegmentUploader::appendOnQueue(const QByteArray& bytes) {
    if (spool_) noteSpoolFailure(spool_->write(bytes));
    buffer_.append(bytes);
    if (buffer_.size() >= kCutBytes) flush();
}

void SegmentUploader::flush() {
    if (buffer_.isEmpty()) return;
    const qint64 seq = nextSeq_;
    const qint64 length = buffer_.size();
    if (spool_) {
        // The bytes reach stable storage before a manifest that counts them is written, and the
        // manifest lists the segment before it can be sent: after a crash the spool never knows
        // less than the service.
        std::optional<PlatformError> failure = spool_->sync();
        spool_->update([length](DiskSpool::Manifest& m) {
            if (!m.segmentLengths) m.segmentLengths.emplace();
            m.segmentLengths->append(length);
        });
        auto saved = spool_->saveManifest();
        noteSpoolFailure(failure ? failure : saved);
    }
    ++nextSeq_;
    QByteArray data = std::move(buffer_);
    buffer_ = QByteArray();
    const qint64 cuts = ++cuts_;
    postTo(this, [this, cuts] {
        lastFlush_ = clock_.monotonic();
        cutsSeen_ = cuts;
    });
    queuedBytes_ += length;
    pendingSegments_[seq] = data;
    if (state_.kind == State::Kind::Streaming) setState(State::streaming(lastAcked_, queuedBytes_));
    if (queuedBytes_ > kMaxQueuedBytes) {
        const QString text = L10n::string(QStringLiteral("Upload fell too far behind."));
        fatal_ = text;
        setState(State::failed(text));
    }
    if (continuation_) continuation_->put({seq, std::move(data)});
}

void SegmentUploader::flushIfIdle(qint64 cutsSeen) {
    // A cut the main thread has not seen yet restarted the 15 s on its own.
    if (buffer_.isEmpty() || cuts_ != cutsSeen) return;
    flush();
}

void SegmentUploader::acknowledge(qint64 seq, qint64 length) {
    // A late answer for a segment already acknowledged (or discarded) changes nothing.
    if (pendingSegments_.erase(seq) == 0) return;
    queuedBytes_ -= length;
    lastAcked_ = seq;
    if (spool_) {
        spool_->update([seq, length](DiskSpool::Manifest& m) {
            m.lastAckedSeq = seq;
            m.bytesAcked += length;
            m.parked.reset(); // the service takes the stream again
        });
        noteSpoolFailure(spool_->saveManifest());
    }
    if (state_.kind == State::Kind::Streaming) setState(State::streaming(seq, queuedBytes_));
}

void SegmentUploader::failUpload(const QString& text) {
    fatal_ = text;
    setState(State::failed(text));
    park(DiskSpool::ParkRejected);
}

void SegmentUploader::park(const QString& reason) {
    if (!spool_) return;
    spool_->update([&reason](DiskSpool::Manifest& m) { m.parked = reason; });
    spool_->saveManifest();
}

void SegmentUploader::beginDrain() {
    flush();
    setState(State::draining());
    if (continuation_) continuation_->finish();
}

void SegmentUploader::requeuePending(const std::shared_ptr<SegmentChannel>& channel) {
    fatal_.reset();
    for (const auto& [seq, data] : pendingSegments_) channel->put({seq, data});
    channel->finish();
}

void SegmentUploader::discardSpool() {
    spoolClosed_ = true;
    if (spool_) spool_->close(true);
    pendingSegments_.clear();
}

void SegmentUploader::closeSpool() {
    spoolClosed_ = true;
    if (spool_) spool_->close(false);
}

void SegmentUploader::setState(State state) {
    state_ = std::move(state);
    publishState();
}

void SegmentUploader::publishState() {
    State copy = state_;
    postTo(this, [this, copy] {
        publishedState_ = copy;
        if (onState) onState(copy);
        Q_EMIT changed();
    });
}

void SegmentUploader::noteSpoolFailure(const std::optional<PlatformError>& failure) {
    std::optional<QString> problem = spoolProblem_;
    if (failure) {
        problem = failure->localizedDescription();
    } else if (!spool_) {
        return;
    } else if (spool_->unwrittenBytes() == 0 && (spool_->isOpen() || spoolClosed_)) {
        problem.reset();
    }
    if (problem == spoolProblem_) return;
    if (problem && !spoolProblem_) pemmoWarning(logUpload) << "local copy degraded:" << Private(*problem);
    if (!problem) pemmoInfo(logUpload) << "local copy healthy again";
    spoolProblem_ = problem;
    postTo(this, [this, problem] {
        publishedSpoolProblem_ = problem;
        if (onSpoolProblem) onSpoolProblem(problem);
        Q_EMIT changed();
    });
}

// MARK: Recording time and live session

void SegmentUploader::setRecordingTime(qint64 seconds) {
    queue_->async([this, seconds] {
        recordingTime_ = seconds;
        if (spool_) {
            spool_->update([seconds](DiskSpool::Manifest& m) { m.recordingSeconds = seconds; });
            noteSpoolFailure(spool_->saveManifest());
        }
    });
}

void SegmentUploader::setLiveSessionId(const std::optional<QString>& identifier) {
    queue_->async([this, identifier] {
        liveSessionId_ = identifier;
        if (spool_) {
            spool_->update([&identifier](DiskSpool::Manifest& m) { m.liveSessionId = identifier; });
            noteSpoolFailure(spool_->saveManifest());
        }
    });
}

// MARK: Background tasks (main thread)

namespace {
template <typename Body>
std::shared_ptr<UploaderJob> launch(QObject* owner, const char* what, Body body) {
    auto job = std::make_shared<UploaderJob>();
    spawn(owner, runJob(job->ended, body(job->token), what), what);
    return job;
}
} // namespace

void SegmentUploader::startFlushTimer() {
    if (flushTimer_) flushTimer_->token.cancel();
    flushTimer_ = launch(this, "flush timer", [this](CancellationToken t) { return runFlushTimer(t); });
}

void SegmentUploader::startHeartbeat(std::chrono::milliseconds interval) {
    // A service asking for less than a second gets one heartbeat a second.
    interval = std::max<std::chrono::milliseconds>(interval, 1s);
    if (heartbeatTask_) heartbeatTask_->token.cancel();
    heartbeatTask_ = launch(this, "heartbeat", [this, interval](CancellationToken t) { return runHeartbeat(interval, t); });
}

void SegmentUploader::startUploadLoop(std::shared_ptr<SegmentChannel> channel) {
    uploadLoop_ = launch(this, "upload loop", [this, channel](CancellationToken t) { return runUploadLoop(channel, t); });
}

void SegmentUploader::stopTasks() {
    for (auto* job : {&flushTimer_, &heartbeatTask_, &uploadLoop_}) {
        if (*job) (*job)->token.cancel();
    }
    flushTimer_.reset();
    heartbeatTask_.reset();
}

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
        auto work4 = [this] { return std::pair(recordingTime_, liveSessionId_); };
        const auto [time, live] = co_await onQueue(std::move(work4));
        if (!guard || token.isCancelled()) co_return;
        JSONValue::Object body;
        body.insert(QStringLiteral("recording_time"), time);
        body.insert(QStringLiteral("mime_type"), mimeType_);
        if (live) body.insert(QStringLiteral("live_session_id"), *live);
        try {
            co_await api_.sendJSON(streamPath(*streamId_) + QStringLiteral("/heartbeat"), JSONValue(body),
                                   QStringLiteral("POST"), true, token);
        } catch (const std::exception&) {
            // A missed heartbeat changes nothing; the next one follows.
        }
    }
}

QCoro::Task<void> SegmentUploader::uploadSegment(qint64 seq, QByteArray data, CancellationToken token) {
    auto guard = guardOf(this);
    if (isSuspended()) throw Cancelled();
    if (!streamId_) throw APIError::invalidResponse();
    auto work5 = [this] { return recordingTime_; };
    const qint64 time = co_await onQueue(std::move(work5));
    guard.check();
    APIClient::Request request(QStringLiteral("PUT"), streamPath(*streamId_) + QStringLiteral("/segments/") + QString::number(seq));
    request.query.insert(QStringLiteral("recording_time"), QString::number(time));
    if (seq == 1) request.query.insert(QStringLiteral("mime_type"), mimeType_);
    request.withBody(data, QStringLiteral("application/octet-stream"));
    request.timeout = kRequestTimeout;
    request.authenticated = true;
    co_await api_.send(std::move(request), true, token);
}

QCoro::Task<void> SegmentUploader::runUploadLoop(std::shared_ptr<SegmentChannel> channel, CancellationToken token) {
    auto guard = guardOf(this);
    for (;;) {
        auto segment = co_await channel->next(token);
        if (!segment || !guard || token.isCancelled()) co_return;
        const auto stopped = [this] { return fatal_.has_value() || isSuspended(); };
        if (co_await onQueue(stopped)) co_return;
        if (!guard) co_return;

        for (qint64 attempt = 0;;) {
            std::exception_ptr failure;
            try {
                co_await uploadSegment(segment->seq, segment->data, token);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!guard) co_return;
            if (!failure) {
                const qint64 seq = segment->seq;
                const qint64 length = segment->data.size();
                auto work6 = [this, seq, length] { acknowledge(seq, length); };
                co_await onQueue(std::move(work6));
                break;
            }
            std::optional<APIError> refused;
            QString description;
            if (classify(failure, refused, description) == Outcome::Rejected) {
                const QString text = rejectionText(*refused);
                pemmoCritical(logUpload).nospace() << "segment " << segment->seq << " rejected: " << Private(text);
                auto work7 = [this, text] { failUpload(text); };
                co_await onQueue(std::move(work7));
                co_return;
            }
            const double delay = kRetry.delay(attempt);
            pemmoCritical(logUpload).nospace() << "segment " << segment->seq << " failed (" << Private(description)
                                            << "); retry in " << QString::number(delay, 'f', 1) << "s";
            ++attempt;
            try {
                co_await clock_.sleep(std::chrono::milliseconds(qRound64(delay * 1000.0)), token);
            } catch (const Cancelled&) {
            }
            if (!guard || token.isCancelled()) co_return;
            if (co_await onQueue(stopped)) co_return;
            if (!guard) co_return;
        }
    }
}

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
            pemmoWarning(logUpload) << "stream delete failed:" << Private(describeFailure(e));
        }
        if (!guard) co_return;
    }
    auto work9 = [this] {
        spoolClosed_ = true;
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
    try {
        const APIClient::Reply reply = co_await api_.send(std::move(request), true);
        co_return readJSONOrNull(reply.body);
    } catch (const APIError& e) {
        // The service no longer knows the stream: it can never be finished. Keep its bytes but
        // stop offering it for recovery at every start.
        if (e.kind() == APIError::Kind::Http && (e.status() == 404 || e.status() == 410)) {
            queue_->async([this] { park(DiskSpool::ParkAbandoned); });
        }
        throw;
    }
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
            auto work18 = [this, message] {
                setState(State::failed(message));
                park(DiskSpool::ParkRefused);
            };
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

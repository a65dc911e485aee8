// The uploader's data side: creation, resuming from a spool, opening the stream, and the queue work
// that spools, cuts, lists and acknowledges segments and publishes the state. The upload loop and
// the other background tasks are in SegmentUploaderTransfer.cpp; suspension, deletion and
// finishing in SegmentUploaderFinish.cpp.
#include "capture/SegmentUploader.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>

#include "capture/SegmentUploaderParts.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

const QString kUploaderMimeType = QStringLiteral("audio/webm;codecs=opus");

// The text a resumed stream shows until it is saved.
QString resumedStateText(const std::optional<QString>& parked) {
    if (parked == DiskSpool::ParkAbandoned) return L10n::string(QStringLiteral("Recording stream was abandoned."));
    return L10n::string(QStringLiteral("The app closed before saving finished."));
}

} // namespace

// MARK: Creation

SegmentUploader::SegmentUploader(APIClient& api, QString eventId, Options options, QObject* parent)
    : QObject(parent),
      api_(api),
      clock_(options.clock ? *options.clock : Clock::system()),
      eventId_(std::move(eventId)),
      mimeType_(kUploaderMimeType),
      spoolRoot_(options.spoolRoot.isEmpty() ? DiskSpool::root() : options.spoolRoot),
      finalizePollInterval_(options.finalizePollInterval),
      drainLimit_(options.drainLimit),
      memoryLimit_(std::max<qint64>(0, options.memoryLimit)),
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
    auto reopened = reopenSpool(manifest, spoolRoot);
    if (!reopened) return std::unexpected(reopened.error());
    return resume(api, manifest, std::move(*reopened), spoolRoot, finalizePollInterval, std::move(options));
}

std::expected<SegmentUploader::ReopenedSpool, PlatformError>
SegmentUploader::reopenSpool(const DiskSpool::Manifest& manifest, const QString& spoolRoot) {
    auto opened = DiskSpool::open(spoolRoot, manifest);
    if (!opened) return std::unexpected(opened.error());
    std::shared_ptr<DiskSpool> spool = *opened;
    auto layout = spool->layout();
    if (!layout) {
        if (layout.error().code() == DiskSpool::CannotResume && manifest.parked != DiskSpool::ParkUnreadable) {
            // The bytes stay; recovery lists the stream with this reason so the user can delete it.
            spool->update([](DiskSpool::Manifest& m) { m.parked = DiskSpool::ParkUnreadable; });
            spool->saveManifest();
            pemmoWarning(logUpload) << "spooled stream" << Private(manifest.streamId) << "cannot be resumed";
        }
        spool->close(false);
        return std::unexpected(layout.error());
    }
    ReopenedSpool reopened;
    reopened.listedBefore = manifest.segmentLengths ? manifest.segmentLengths->size() : 0;
    if (layout->wholeListed < reopened.listedBefore) {
        // The file was cut short: resume after the last segment it holds whole, and say what is
        // lost. The manifest forgets the lost segments, so numbering goes on from there.
        pemmoWarning(logUpload) << "spooled stream" << Private(manifest.streamId) << "was cut short:"
                                << Public(reopened.listedBefore - layout->wholeListed) << "segments ("
                                << Public(layout->lostBytes) << "bytes) lost; resuming after segment"
                                << Public(layout->wholeListed);
        reopened.listedBefore = layout->wholeListed;
        spool->update([kept = layout->wholeListed](DiskSpool::Manifest& m) {
            m.segmentLengths->resize(kept);
            m.segmentsCut.reset();
        });
        if (auto failure = spool->saveManifest()) {
            pemmoWarning(logUpload) << "resumed manifest not saved:" << Reason(failure->localizedDescription());
        }
    }
    if (manifest.segmentLengths) {
        for (qsizetype i = 0; i < reopened.listedBefore; ++i) reopened.listedBytes += manifest.segmentLengths->at(i);
    }
    for (const DiskSpool::Range& range : layout->ranges) {
        if (range.seq <= reopened.listedBefore) continue;
        // The tail that was never cut becomes a regular segment with this number.
        const qint64 length = range.length;
        spool->update([length](DiskSpool::Manifest& m) {
            if (!m.segmentLengths) m.segmentLengths.emplace();
            m.segmentLengths->append(length);
        });
        reopened.listedBytes += length;
        if (spool->sync()) pemmoWarning(logUpload) << "spool not flushed while resuming";
        if (auto failure = spool->saveManifest()) {
            pemmoWarning(logUpload) << "resumed manifest not saved:" << Reason(failure->localizedDescription());
        }
    }
    // Nothing is appended to a resumed stream: the file is not kept open while the recording
    // waits for the user (its segments are read back by path when saving is retried).
    spool->close(false);
    reopened.spool = std::move(spool);
    reopened.ranges = std::move(layout->ranges);
    return reopened;
}

std::unique_ptr<SegmentUploader> SegmentUploader::resume(APIClient& api, const DiskSpool::Manifest& manifest,
                                                         ReopenedSpool reopened, const QString& spoolRoot,
                                                         std::chrono::milliseconds finalizePollInterval, Options options) {
    options.spoolRoot = spoolRoot;
    options.finalizePollInterval = finalizePollInterval;
    std::unique_ptr<SegmentUploader> up(new SegmentUploader(api, manifest.eventId, options, nullptr));
    up->liveSessionId_ = manifest.liveSessionId;
    up->mimeType_ = manifest.mimeType;
    up->ownerId_ = manifest.ownerId;
    up->title_ = manifest.title;

    // Every segment the service has not acknowledged, left in the spool and read back at its turn:
    // recovering (at every sign-in, maybe several recordings of an hour each) reads no audio.
    std::map<qint64, Pending> pending;
    qint64 highest = 0;
    for (const DiskSpool::Range& range : reopened.ranges) {
        pending.emplace(range.seq, Pending{QByteArray(), range.offset, range.length, false});
        up->queuedBytes_ += range.length;
        highest = std::max(highest, range.seq);
    }
    const std::shared_ptr<DiskSpool>& spool = reopened.spool;
    up->spool_ = spool;
    up->streamId_ = manifest.streamId;
    up->storageEventId_ = manifest.eventId;
    up->lastAcked_ = manifest.lastAckedSeq;
    up->recordingTime_ = manifest.recordingSeconds;
    up->parkedReason_ = manifest.parked;
    up->pendingSegments_ = std::move(pending);
    up->memoryBytes_ = 0;
    up->nextSeq_ = std::max(reopened.listedBefore, highest) + 1;
    up->listedCount_ = up->nextSeq_ - 1;
    up->listedBytes_ = reopened.listedBytes;
    up->cutBytes_ = reopened.listedBytes;
    up->durableBytes_ = spool->writtenBytes();
    up->spoolClosed_ = true; // reopenSpool() closed the file on purpose
    up->spoolResting_ = true;
    const QString text = resumedStateText(manifest.parked);
    up->fatal_ = text;
    up->state_ = State::failed(text);
    up->publishedState_ = up->state_;
    return up;
}

QString SegmentUploader::spoolDirectory() const { return spool_ ? spool_->directory() : QString(); }

qint64 SegmentUploader::bytesHeldInMemory() const {
    qint64 bytes = 0;
    queue_->sync([this, &bytes] { bytes = memoryBytes_; });
    return bytes;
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
    const auto answer = StreamCreateResponse::fromJson(uploader::readJSONOrNull(reply.body));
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
        pemmoWarning(logUpload) << "spool not created:" << Reason(created.error().localizedDescription());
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
    if (spool_ && spoolResting_) {
        // A waiting recording given more audio: its bytes go on to the file, or the spool would
        // list segments it cannot hold. A file that cannot be opened again is reported.
        spoolResting_ = false;
        spoolClosed_ = false;
        noteSpoolFailure(spool_->reopen());
    }
    if (spool_) {
        const std::optional<PlatformError> failure = spool_->write(bytes);
        noteSpoolFailure(failure);
        // Segments cut while the disk refused bytes are listed once their bytes are on it.
        if (!failure && !unlisted_.empty() && spool_->unwrittenBytes() == 0 &&
            spool_->writtenBytes() >= listedBytes_ + unlisted_.front()) {
            syncSpool();
            const qint64 before = listedCount_;
            listSegments();
            if (listedCount_ != before) noteSpoolFailure(spool_->saveManifest());
        }
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kCutBytes) flush();
}

void SegmentUploader::syncSpool() {
    const std::optional<PlatformError> failure = spool_->sync();
    if (!failure) durableBytes_ = spool_->writtenBytes();
    noteSpoolFailure(failure);
}

void SegmentUploader::listSegments() {
    // The manifest lists a segment once its bytes are on stable storage, or once the service has
    // acknowledged it (its bytes are then never read back). So a manifest never counts bytes the
    // file may not hold for a segment still to send, and a spool whose segments are all
    // acknowledged can be finalized after a restart whatever its file holds.
    QList<qint64> added;
    while (!unlisted_.empty()) {
        const qint64 length = unlisted_.front();
        const bool onDisk = listedBytes_ + length <= durableBytes_;
        const bool acknowledged = listedCount_ + 1 <= lastAcked_;
        if (!onDisk && !acknowledged) break;
        added.append(length);
        ++listedCount_;
        listedBytes_ += length;
        unlisted_.pop_front();
    }
    const qint64 cut = nextSeq_ - 1;
    const std::optional<qint64> segmentsCut = cut > listedCount_ ? std::optional(cut) : std::nullopt;
    spool_->update([&added, segmentsCut](DiskSpool::Manifest& m) {
        if (!m.segmentLengths) m.segmentLengths.emplace();
        m.segmentLengths->append(added);
        m.segmentsCut = segmentsCut;
    });
}

void SegmentUploader::flush() {
    if (buffer_.isEmpty()) return;
    const qint64 seq = nextSeq_;
    const qint64 length = buffer_.size();
    const qint64 offset = cutBytes_;
    ++nextSeq_;
    cutBytes_ += length;
    if (spool_) {
        // The bytes reach stable storage before a manifest that counts them is written, and the
        // manifest lists the segment before it can be sent: after a crash the spool never knows
        // less than the service. Bytes the disk refused are not listed until they are on it.
        unlisted_.push_back(length);
        syncSpool();
        listSegments();
        noteSpoolFailure(spool_->saveManifest());
    }
    Pending pending{std::move(buffer_), offset, length, true};
    buffer_ = QByteArray();
    // Past the memory limit a segment whose bytes are safely in the spool waits there only.
    if (memoryBytes_ + length > memoryLimit_ && spool_ && offset + length <= durableBytes_) {
        pending.inMemory = false;
        pending.data = QByteArray();
    } else {
        memoryBytes_ += length;
    }
    const qint64 cuts = ++cuts_;
    postTo(this, [this, cuts] {
        lastFlush_ = clock_.monotonic();
        cutsSeen_ = cuts;
    });
    queuedBytes_ += length;
    pendingSegments_[seq] = std::move(pending);
    if (state_.kind == State::Kind::Streaming) setState(State::streaming(lastAcked_, queuedBytes_));
    if (queuedBytes_ > kMaxQueuedBytes) {
        const QString text = L10n::string(QStringLiteral("Upload fell too far behind."));
        fatal_ = text;
        setState(State::failed(text));
    }
    if (continuation_) continuation_->put(seq);
}

void SegmentUploader::flushIfIdle(qint64 cutsSeen) {
    // A cut the main thread has not seen yet restarted the 15 s on its own.
    if (buffer_.isEmpty() || cuts_ != cutsSeen) return;
    flush();
}

SegmentUploader::Turn SegmentUploader::takeTurn(qint64 seq) {
    Turn turn;
    if (fatal_ || isSuspended()) {
        turn.stop = true;
        return turn;
    }
    auto it = pendingSegments_.find(seq);
    if (it == pendingSegments_.end()) return turn;
    if (it->second.inMemory) {
        turn.data = it->second.data;
        return turn;
    }
    auto bytes = spool_ ? spool_->read(it->second.offset, it->second.length)
                        : std::expected<QByteArray, PlatformError>(std::unexpected(DiskSpool::error(DiskSpool::FileSystem)));
    if (bytes) turn.data = std::move(*bytes);
    else turn.failure = bytes.error().localizedDescription();
    return turn;
}

void SegmentUploader::acknowledge(qint64 seq) {
    // A late answer for a segment already acknowledged (or discarded) changes nothing.
    auto it = pendingSegments_.find(seq);
    if (it == pendingSegments_.end()) return;
    const qint64 length = it->second.length;
    if (it->second.inMemory) memoryBytes_ -= length;
    pendingSegments_.erase(it);
    queuedBytes_ -= length;
    lastAcked_ = seq;
    if (spool_) {
        listSegments();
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
    // The spool is not parked: a rejected segment may well be taken when saving is retried.
    fatal_ = text;
    setState(State::failed(text));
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
    for (const auto& entry : pendingSegments_) channel->put(entry.first);
    channel->finish();
}

void SegmentUploader::discardSpool() {
    spoolClosed_ = true;
    spoolResting_ = false;
    if (spool_) spool_->close(true);
    pendingSegments_.clear();
    memoryBytes_ = 0;
}

void SegmentUploader::closeSpool() {
    spoolClosed_ = true;
    spoolResting_ = false;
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
        if (!spool_) return;
        spool_->update([seconds](DiskSpool::Manifest& m) { m.recordingSeconds = seconds; });
        // The tick comes every second and a save syncs the disk: the time alone is written at most
        // every kRecordingTimeSaveInterval (a crash loses at most that much of it), while every
        // other save of the manifest (a cut, an acknowledgement, the end) writes the newest time.
        const std::chrono::milliseconds now = clock_.monotonic();
        if (recordingTimeSavedAt_ && now - *recordingTimeSavedAt_ < kRecordingTimeSaveInterval) return;
        recordingTimeSavedAt_ = now;
        noteSpoolFailure(spool_->saveManifest());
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

} // namespace pemmo

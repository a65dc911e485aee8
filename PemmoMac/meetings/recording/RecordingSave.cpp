// Stopping and saving a recording, retrying a save and recovering recordings a crash interrupted.
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <utility>

#include "capture/AudioArchive.h"
#include "capture/CaptureEngine.h"
#include "capture/DiskSpool.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "meetings/CalendarService.h"
#include "meetings/RecentMeetingHistory.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"

namespace pemmo {

// ---- Stopping and saving.

void RecordingCoordinator::stop() {
    const Phase::Kind kind = phase_.kind();
    if (kind != Phase::Kind::live && kind != Phase::Kind::connecting && kind != Phase::Kind::preparing &&
        kind != Phase::Kind::waiting)
        return;
    const CaptureMethod method = method_;
    setPhase(Phase::of(Phase::Kind::stopping));
    if (startTask_) startTask_->cancel();
    cancelPauseTask();
    if (contextTask_) contextTask_->cancel();
    stopDone_ = std::make_shared<AsyncEvent>();
    if (method == CaptureMethod::mac) {
        spawn(this, finishMacRecording(), "recording finish");
    } else {
        spawn(this, finishNotetakerRecording(true), "notetaker finish");
    }
}

QCoro::Task<void> RecordingCoordinator::finishMacRecording() {
    auto guard = guardOf(this);
    std::shared_ptr<AsyncEvent> done = stopDone_;
    stopTicker();
    dropScreenContext();
    // A resume overtaken by the stop undoes its own restart first.
    co_await whenStartAndPauseEnded();
    if (!guard) co_return;
    co_await stopMixerAndCapture();
    if (!guard) co_return;
    capture_.setOnChunk({});
    changingCapture_ = false;
    const qint64 duration = elapsed_;
    if (archive_) {
        std::shared_ptr<AudioArchive> archive = archive_;
        co_await archive->finish();
        if (!guard) co_return;
    }
    co_await live_->stop();
    if (!guard) co_return;

    if (!ownerCheck()) {
        video_->stop();
        parkRecording();
        if (done) done->set();
        co_return;
    }
    setPhase(Phase::of(Phase::Kind::finalizing));

    Summary summary;
    summary.id = uploader_ && uploader_->streamId() ? *uploader_->streamId()
                                                    : QUuid::createUuid().toString(QUuid::WithoutBraces);
    summary.eventId = event_ ? event_->eventId : QString();
    summary.title = title();
    summary.durationSeconds = duration;
    summary.utteranceCount = utteranceCount_;
    finishVideo(summary.id, uploader_ && uploader_->streamId());

    std::optional<QString> failure;
    if (uploader_) {
        try {
            const SegmentUploader::Saved saved = co_await uploader_->finish(duration);
            if (saved.recordingId.isEmpty())
                failure = recordingText("Pemmo has not confirmed the recording. Retry saving.");
            else
                summary.recordingId = saved.recordingId;
        } catch (const Cancelled&) {
            failure = recordingText("Pemmo has not confirmed the recording. Retry saving.");
        } catch (const std::exception& e) {
            failure = describeFailure(e);
        }
        if (!guard) co_return;
    } else {
        failure = recordingText("No recording was created. Try starting the meeting again.");
    }
    // Stopped before the service opened a recording: nothing was spooled and nothing can be
    // retried, so the meeting is not listed as one that needs attention.
    const bool nothingRecorded = !uploader_;
    if (!ownerCheck()) {
        parkRecording();
        if (done) done->set();
        co_return;
    }
    summary.saveError = failure;
    if (summary.recordingId) video_->recordingSaved(summary.id, *summary.recordingId);
    if (failure && uploader_) pendingUploaders_[summary.id] = std::move(uploader_);
    if (!nothingRecorded) reviewHistory_->add(summary);
    setPhase(Phase::done(summary));
    archive_.reset();
    uploader_.reset();
    calendar_.refresh();
    notifyFinished(summary, nothingRecorded);
    if (done) done->set();
}

void RecordingCoordinator::parkRecording() {
    if (uploader_) uploader_->suspend(true);
    uploader_.reset();
    archive_.reset();
    event_.reset();
    live_->reset();
    setPhase(Phase::idle());
    recoverInterruptedRecordings();
}

void RecordingCoordinator::retrySave(const Summary& summary) {
    if (!pendingUploaders_.contains(summary.id)) return;
    if (retryingSaves_.contains(summary.id)) return;
    retryingSaves_.insert(summary.id);
    Q_EMIT changed();
    spawn(this, runSaveRetry(summary, reviewOwnerId_, accountGeneration_), "save retry");
}

QCoro::Task<void> RecordingCoordinator::runSaveRetry(Summary summary, std::optional<QString> owner, QUuid generation) {
    auto guard = guardOf(this);
    std::shared_ptr<SegmentUploader> uploader = pendingUploaders_.at(summary.id);
    std::optional<QString> recordingId;
    std::optional<QString> error;
    try {
        const SegmentUploader::Saved saved = co_await uploader->finish(summary.durationSeconds);
        recordingId = saved.recordingId;
    } catch (const std::exception& e) {
        error = describeFailure(e);
    }
    if (!guard) co_return;
    if (reviewOwnerId_ != owner || accountGeneration_ != generation) {
        retryingSaves_.remove(summary.id);
        Q_EMIT changed();
        co_return;
    }
    Summary updated = summary;
    updated.notetakerBotId.reset();
    updated.recordingId.reset();
    updated.saveError.reset();
    if (error) {
        updated.saveError = error;
    } else if (recordingId && !recordingId->isEmpty()) {
        updated.recordingId = recordingId;
        pendingUploaders_.erase(summary.id);
        video_->recordingSaved(summary.id, *recordingId);
    } else {
        // Not confirmed: keep the uploader and the way to retry.
        updated.saveError = recordingText("Pemmo has not confirmed the recording. Retry saving.");
    }
    reviewHistory_->update(updated);
    if (phase_.kind() == Phase::Kind::done && phase_.summary()->id == updated.id) setPhase(Phase::done(updated));
    calendar_.refresh();
    retryingSaves_.remove(summary.id);
    Q_EMIT changed();
}

namespace {

// The spool folders and their manifests, read on `queue`; resumes on the main thread.
QCoro::Task<std::vector<DiskSpool::Found>> recoveryScan(std::shared_ptr<SerialQueue> queue, QString root) {
    struct Pending {
        AsyncEvent done;
        std::vector<DiskSpool::Found> found;
    };
    auto pending = std::make_shared<Pending>();
    queue->async([pending, root] {
        std::vector<DiskSpool::Found> found = DiskSpool::scan(root);
        postToMain([pending, found = std::move(found)]() mutable {
            pending->found = std::move(found);
            pending->done.set();
        });
    });
    co_await pending->done;
    co_return std::move(pending->found);
}

} // namespace

void RecordingCoordinator::recoverInterruptedRecordings() {
    if (!reviewOwnerId_) return;
    video_->recoverPending(*reviewOwnerId_);
    if (!recoveryQueue_) recoveryQueue_ = std::make_shared<SerialQueue>(QStringLiteral("app.pemmo.mac.recovery"));
    ++recoveriesRunning_;
    spawn(this, runRecovery(spoolRoot(), *reviewOwnerId_, accountGeneration_), "recording recovery");
}

QCoro::Task<void> RecordingCoordinator::runRecovery(QString root, QString owner, QUuid generation) {
    auto guard = guardOf(this);
    const std::vector<DiskSpool::Found> found = co_await recoveryScan(recoveryQueue_, root);
    if (!guard) co_return;
    // The queue's thread is not kept between sign-ins.
    if (--recoveriesRunning_ == 0) recoveryQueue_.reset();
    // Another account signed in meanwhile: its own recovery lists its recordings.
    if (reviewOwnerId_ != owner || accountGeneration_ != generation) {
        Q_EMIT changed();
        co_return;
    }
    for (const DiskSpool::Found& entry : found) {
        const DiskSpool::Manifest& manifest = entry.manifest;
        if (manifest.ownerId != reviewOwnerId_) continue;
        if (reviewHistory_->unavailableEventIDs().contains(manifest.eventId)) continue;
        if (uploader_ && uploader_->streamId() == manifest.streamId) continue;
        if (pendingUploaders_.contains(manifest.streamId)) continue;
        // Reads no audio: the uploader holds nothing in memory until a segment's turn comes.
        auto resumed = SegmentUploader::resume(api_, manifest, root, options_.finalizePollInterval, uploaderOptions());
        std::optional<QString> unreadable;
        if (resumed) {
            unreadableSpools_.remove(manifest.streamId);
            pendingUploaders_[manifest.streamId] = std::move(*resumed);
        } else {
            pemmoWarning(logUpload) << "interrupted recording cannot be resumed:" << Private(manifest.streamId)
                                    << Public(resumed.error().localizedDescription());
            unreadableSpools_.insert(manifest.streamId);
            unreadable = resumed.error().localizedDescription();
        }
        const auto& reviews = reviewHistory_->reviews();
        const auto listed = std::find_if(reviews.begin(), reviews.end(),
                                         [&](const Summary& s) { return s.id == manifest.streamId; });
        if (listed != reviews.end()) {
            // Listed already: an unreadable one says why it cannot be saved.
            if (unreadable && listed->saveError != unreadable) {
                Summary updated = *listed;
                updated.saveError = unreadable;
                reviewHistory_->update(updated);
            }
            continue;
        }
        Summary recovered;
        recovered.id = manifest.streamId;
        recovered.eventId = manifest.eventId;
        recovered.title = manifest.title.value_or(recordingText("Recovered recording"));
        recovered.durationSeconds = manifest.recordingSeconds;
        recovered.saveError = unreadable.value_or(recordingText("Saving was interrupted. Retry to recover this recording."));
        reviewHistory_->add(recovered);
    }
    Q_EMIT changed();
}

bool RecordingCoordinator::canDismissReview(const QString& summaryId) const {
    const auto& reviews = reviewHistory_->reviews();
    const auto it = std::find_if(reviews.begin(), reviews.end(), [&](const Summary& s) { return s.id == summaryId; });
    if (it == reviews.end() || !it->needsAttention()) return false;
    if (pendingUploaders_.contains(summaryId) || retryingSaves_.contains(summaryId)) return false;
    if (uploader_ && uploader_->streamId() == summaryId) return false;
    // Its audio cannot be resumed: deleting it is all that is left.
    if (unreadableSpools_.contains(summaryId)) return true;
    // An interrupted recording's spool is recovered at sign-in; while it is on disk it can be saved.
    const std::optional<QString> folder = DiskSpool::folderName(summaryId);
    return !folder || !QFileInfo::exists(QDir(spoolRoot()).filePath(*folder));
}

void RecordingCoordinator::dismissReview(const QString& summaryId) {
    if (!canDismissReview(summaryId)) return;
    if (unreadableSpools_.remove(summaryId)) DiskSpool::discard(spoolRoot(), summaryId);
    reviewHistory_->remove(summaryId);
    Q_EMIT changed();
}

void RecordingCoordinator::notifyFinished(const Summary& summary, bool nothingRecorded) {
    QString body;
    if (nothingRecorded)
        body = recordingText("Nothing was recorded, so there is nothing to upload. Start the meeting again to record it.");
    else if (!summary.notetakerBotId.value_or(QString()).isEmpty())
        body = notetakerError_.value_or(recordingText("Pemmo Notetaker left the meeting. Notes are on their way."));
    else if (summary.isSaved())
        body = L10n::format(recordingText("Saved %@. Notes are on their way."), {formatDuration(summary.durationSeconds)});
    else
        body = recordingText("Recording not saved yet. Open Pemmo to retry the upload.");
    postNotice(summary.title, body, QStringLiteral("done-") + summary.eventId,
               {{QStringLiteral("event_id"), summary.eventId},
                {QStringLiteral("kind"), summary.isSaved() ? QStringLiteral("done") : QStringLiteral("save_failed")}});
}

QCoro::Task<void> RecordingCoordinator::refreshRecentMeetings() {
    auto guard = guardOf(this);
    co_await reviewHistory_->refreshAvailability();
}

} // namespace pemmo

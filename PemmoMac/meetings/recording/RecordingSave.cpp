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
    // The ticker's last count can be most of a second old (more on a busy machine): the saved
    // duration is the time up to the stop itself.
    if (startedAt_) elapsed_ = startedAt_->secsTo(clock_.now());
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
    if (failure && uploader_) {
        std::shared_ptr<SegmentUploader>& pending = pendingUploaders_[summary.id];
        pending = std::move(uploader_);
        // Until the user retries, the recording holds no thread and no open file.
        spawn(this, pending->rest(), "upload rest");
    }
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
    if (updated.saveError) {
        if (const auto it = pendingUploaders_.find(summary.id); it != pendingUploaders_.end())
            spawn(this, it->second->rest(), "upload rest");
    }
    reviewHistory_->update(updated);
    if (phase_.kind() == Phase::Kind::done && phase_.summary()->id == updated.id) setPhase(Phase::done(updated));
    calendar_.refresh();
    retryingSaves_.remove(summary.id);
    Q_EMIT changed();
}

namespace {

// Runs `work` on `queue` and resumes on the awaiting thread with its result.
template <typename R>
QCoro::Task<R> onRecoveryQueue(std::shared_ptr<SerialQueue> queue, std::function<R()> work) {
    return awaitWork<R>([queue](std::function<void()> fn) { queue->async(std::move(fn)); }, std::move(work));
}

using Reopened = std::expected<SegmentUploader::ReopenedSpool, PlatformError>;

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
    const std::shared_ptr<SerialQueue> queue = recoveryQueue_;
    // Every folder and manifest, then the spools to resume, are read on the queue: a spool file is
    // never opened on the main thread, however many there are or however slow the disk.
    std::function<std::vector<DiskSpool::Found>()> scan = [root] { return DiskSpool::scan(root); };
    std::vector<DiskSpool::Found> found = co_await onRecoveryQueue(queue, std::move(scan));
    if (!guard) co_return;
    const auto current = [this, &owner, &generation] {
        return reviewOwnerId_ == owner && accountGeneration_ == generation;
    };
    // Whether a found stream is this recovery's to resume, judged on the main thread: not one of
    // another user's, one whose meeting is gone, one that is recording or waiting for a retry, nor
    // one another recovery is reopening.
    const auto wanted = [this](const DiskSpool::Manifest& manifest) {
        return manifest.ownerId == reviewOwnerId_ && !reviewHistory_->unavailableEventIDs().contains(manifest.eventId) &&
               !(uploader_ && uploader_->streamId() == manifest.streamId) &&
               !pendingUploaders_.contains(manifest.streamId) && !reopeningSpools_.contains(manifest.streamId);
    };
    // A folder whose manifest cannot be read names no owner and cannot be resumed: it is listed
    // for whoever is signed in, so that its recording can at least be deleted.
    const auto wantedDamaged = [this](const QString& streamId) {
        return !(uploader_ && uploader_->streamId() == streamId) && !pendingUploaders_.contains(streamId) &&
               !reopeningSpools_.contains(streamId);
    };
    std::vector<DiskSpool::Manifest> chosen;
    std::vector<std::pair<DiskSpool::Manifest, QString>> damaged; // with why it cannot be read
    if (current()) {
        for (DiskSpool::Found& entry : found) {
            if (entry.manifestUnreadable) {
                if (wantedDamaged(entry.manifest.streamId))
                    damaged.emplace_back(std::move(entry.manifest), std::move(entry.unreadableReason));
                continue;
            }
            if (!wanted(entry.manifest)) continue;
            reopeningSpools_.insert(entry.manifest.streamId);
            chosen.push_back(std::move(entry.manifest));
        }
    }
    std::vector<Reopened> reopened;
    if (!chosen.empty()) {
        std::function<std::vector<Reopened>()> reopen = [chosen, root] {
            std::vector<Reopened> results;
            results.reserve(chosen.size());
            for (const DiskSpool::Manifest& manifest : chosen) results.push_back(SegmentUploader::reopenSpool(manifest, root));
            return results;
        };
        reopened = co_await onRecoveryQueue(queue, std::move(reopen));
        if (!guard) co_return;
        for (const DiskSpool::Manifest& manifest : chosen) reopeningSpools_.remove(manifest.streamId);
    }
    // The queue's thread is not kept between sign-ins.
    if (--recoveriesRunning_ == 0) recoveryQueue_.reset();
    // Another account signed in meanwhile: its own recovery lists its recordings.
    if (!current()) {
        for (Reopened& result : reopened) {
            if (result) result->spool->close(false);
        }
        Q_EMIT changed();
        co_return;
    }
    // Lists a recovered recording, or says why a listed one cannot be saved.
    const auto list = [this](const DiskSpool::Manifest& manifest, const std::optional<QString>& unreadable) {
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
            return;
        }
        Summary recovered;
        recovered.id = manifest.streamId;
        recovered.eventId = manifest.eventId;
        recovered.title = manifest.title.value_or(recordingText("Recovered recording"));
        recovered.durationSeconds = manifest.recordingSeconds;
        recovered.saveError = unreadable.value_or(recordingText("Saving was interrupted. Retry to recover this recording."));
        reviewHistory_->add(recovered);
    };
    for (size_t i = 0; i < chosen.size(); ++i) {
        const DiskSpool::Manifest& manifest = chosen[i];
        Reopened& result = reopened[i];
        // Taken meanwhile (a retry's uploader, say): that one stands.
        if (!wanted(manifest)) {
            if (result) result->spool->close(false);
            continue;
        }
        std::optional<QString> unreadable;
        if (result) {
            unreadableSpools_.remove(manifest.streamId);
            pendingUploaders_[manifest.streamId] = SegmentUploader::resume(
                api_, manifest, std::move(*result), root, options_.finalizePollInterval, uploaderOptions());
        } else {
            pemmoWarning(logUpload) << "interrupted recording cannot be resumed:" << Private(manifest.streamId)
                                    << Public(result.error().localizedDescription());
            unreadableSpools_.insert(manifest.streamId);
            unreadable = result.error().localizedDescription();
        }
        list(manifest, unreadable);
    }
    for (const auto& [manifest, why] : damaged) {
        if (!wantedDamaged(manifest.streamId)) continue;
        unreadableSpools_.insert(manifest.streamId);
        // Said with the reason found, so that the row can tell the person why.
        QString reason = DiskSpool::error(DiskSpool::CannotResume).localizedDescription();
        if (!why.isEmpty()) reason += u' ' + why;
        list(manifest, reason);
    }
    Q_EMIT changed();
}

bool RecordingCoordinator::canDismissReview(const QString& summaryId) const {
    const auto& reviews = reviewHistory_->reviews();
    const auto it = std::find_if(reviews.begin(), reviews.end(), [&](const Summary& s) { return s.id == summaryId; });
    if (it == reviews.end() || !it->needsAttention()) return false;
    if (pendingUploaders_.contains(summaryId) || retryingSaves_.contains(summaryId)) return false;
    if (uploader_ && uploader_->streamId() == summaryId) return false;
    if (reopeningSpools_.contains(summaryId)) return false;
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

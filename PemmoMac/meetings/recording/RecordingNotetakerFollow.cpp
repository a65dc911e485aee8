// Following the notetaker's transcript: the live session opened in follow mode (no audio from this
// computer), its reopening after it ended early, and the end of a notetaker recording with its
// summary in the recent meetings.
#include <QPointer>
#include <QUuid>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "insights/BattleCardMatcher.h"
#include "live/LiveSessionClient.h"
#include "meetings/CalendarService.h"
#include "meetings/NotetakerService.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

using namespace std::chrono_literals;

constexpr auto kNotetakerRefollowDelay = 2s;

} // namespace

// ---- Following the transcript.

QCoro::Task<bool> RecordingCoordinator::openNotetakerFollow(CancellationToken token) {
    StartParams params;
    if (notetaker_ && notetaker_->eventId) params.eventId = *notetaker_->eventId;
    else if (event_) params.eventId = event_->eventId;
    params.language = languages_.transcriptLanguage();
    params.responseLanguage = languages_.preferences().responsePreference;
    params.join = false;
    params.follow = true;
    openLiveSession(params);
    try {
        co_await waitForLive(token);
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> RecordingCoordinator::followNotetakerTranscript(NotetakerBot notetaker, CancellationToken token) {
    auto guard = guardOf(this);
    const Phase::Kind kind = phase_.kind();
    if (kind != Phase::Kind::waiting && kind != Phase::Kind::connecting) co_return;
    setPhase(Phase::of(Phase::Kind::connecting));
    const bool reached = co_await openNotetakerFollow(token);
    if (!guard) co_return;
    // A stop or an end of the session meanwhile owns the phase now.
    if (phase_.kind() != Phase::Kind::connecting || token.isCancelled()) co_return;
    if (!reached) {
        // The notetaker records on the service's side whether or not its transcript arrives here.
        setTranscriptStatus(recordingText("Live transcript unavailable · the notetaker keeps recording"));
        refreshCaptureNotice();
    }
    const QUuid generation = sessionGeneration_;
    const QDateTime now = clock_.now();
    startedAt_ = notetaker.recordingStartedAt.value_or(now);
    elapsed_ = notetaker.elapsedSeconds(now);
    setPhase(Phase::of(Phase::Kind::live));
    startTicker();
    loadContext();
    loadNudgePolicy();
    std::optional<QString> email;
    if (auth_.session()) email = auth_.session()->user.email;
    co_await battleCards_->prepare(event_, email);
    if (!guard) co_return;
    if (live_->utterances().isEmpty()) {
        try {
            const QList<Utterance> captions = co_await notetakerService().captions(notetaker.id);
            // Only into the session they were fetched for.
            if (guard && sessionGeneration_ == generation) live_->seedUtterances(captions);
        } catch (const std::exception&) {
            // The transcript stays empty until the live session sends lines.
        }
        if (!guard) co_return;
    }
    const QString followed = live_->params() ? live_->params()->eventId : QString();
    pemmoInfo(logLive) << "Following notetaker" << notetaker.id << "in" << followed;
}

void RecordingCoordinator::refollowNotetakerTranscript() {
    if (refollowTask_) return;
    // Nothing to follow again once the notetaker has ended.
    if (!notetaker_ || notetaker_->hasEnded()) return;
    setTranscriptStatus(recordingText("Reconnecting to the notetaker's transcript…"));
    refreshCaptureNotice();
    CancellationToken token;
    refollowTask_ = token;
    spawn(this, runNotetakerRefollow(sessionGeneration_, token), "notetaker refollow");
}

QCoro::Task<void> RecordingCoordinator::runNotetakerRefollow(QUuid generation, CancellationToken token) {
    auto guard = guardOf(this);
    bool slept = true;
    try {
        co_await clock_.sleep(kNotetakerRefollowDelay, token);
    } catch (const Cancelled&) {
        slept = false;
    }
    if (!guard) co_return;
    // A reset cleared (and perhaps replaced) the task of an older session: leave that one alone.
    const auto finished = [this, generation] {
        if (sessionGeneration_ == generation) refollowTask_.reset();
    };
    if (!slept || token.isCancelled() || sessionGeneration_ != generation || phase_.kind() != Phase::Kind::live ||
        method_ != CaptureMethod::notetaker || !notetaker_ || notetaker_->hasEnded()) {
        finished();
        co_return;
    }
    // Not reached: the reconnecting line stays; the next early end schedules another try.
    const bool reached = co_await openNotetakerFollow(token);
    if (!guard) co_return;
    if (reached && !token.isCancelled() && sessionGeneration_ == generation) {
        setTranscriptStatus(std::nullopt);
        refreshCaptureNotice();
        loadContext();
        loadNudgePolicy();
    }
    finished();
}

// ---- Ending the recording.

void RecordingCoordinator::leaveNotetakerLiveSession() {
    // The notetaker is the capturing side: this computer only leaves, it never stops the session.
    closeLiveClient();
    live_->markIdle();
}

void RecordingCoordinator::forgetNotetakerRecording() {
    event_.reset();
    live_->reset();
    setPhase(Phase::idle());
}

QCoro::Task<void> RecordingCoordinator::finishNotetakerRecording(bool requestLeave) {
    auto guard = guardOf(this);
    std::shared_ptr<AsyncEvent> done = requestLeave ? stopDone_ : nullptr;
    if (notetakerFinishing_) {
        // The notetaker ended on its own and that end is under way: it completes this one too.
        if (done) done->set();
        co_return;
    }
    notetakerFinishing_ = true;
    const auto finished = [this, done] {
        notetakerFinishing_ = false;
        if (done) done->set();
    };
    stopTicker();
    stopNotetakerWatch();
    // The start (its send included) and a pause or resume in flight end first.
    co_await whenStartAndPauseEnded();
    if (!guard) co_return;
    changingCapture_ = false;
    const qint64 duration = elapsed_;
    if (!notetaker_) {
        event_.reset();
        leaveNotetakerLiveSession();
        setPhase(Phase::idle());
        finished();
        co_return;
    }
    const NotetakerBot notetaker = *notetaker_;
    ignoredNotetakerIds_.insert(notetaker.id);
    if (requestLeave) {
        try {
            co_await notetakerService().cancel(notetaker.id);
        } catch (const std::exception& e) {
            if (guard) {
                pemmoCritical(logLive) << "notetaker cancel failed:" << describeFailure(e);
                notetakerError_ = recordingText(
                    "Could not ask the notetaker to leave — it may still be in the meeting. Try again in a moment.");
            }
        }
        if (!guard) co_return;
    }
    leaveNotetakerLiveSession();
    // Never live here, or the user or account changed meanwhile: nothing to list.
    if (!startedAt_ || !ownerCheck()) {
        forgetNotetakerRecording();
        finished();
        co_return;
    }
    setPhase(Phase::of(Phase::Kind::finalizing));
    Summary summary;
    summary.id = notetaker.id;
    summary.eventId = event_ ? event_->eventId : notetaker.eventId.value_or(QString());
    summary.title = title();
    summary.durationSeconds = duration;
    summary.utteranceCount = utteranceCount_;
    summary.notetakerBotId = notetaker.id;
    reviewHistory_->add(summary);
    setPhase(Phase::done(summary));
    calendar_.refresh();
    notifyFinished(summary);
    finished();
}

} // namespace pemmo

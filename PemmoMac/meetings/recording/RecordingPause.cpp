// Pausing and resuming a live recording, and bookmarks with a label.
//
// A recording on this computer pauses its own capture (the mixer keeps its clock and emits
// silence, so the archive and the live session stay in time); a notetaker recording asks the
// service to pause its notetaker. One change runs at a time: changingCapture_ is set from the
// request until its task ends, and requests meanwhile are ignored.
#include <QTextBoundaryFinder>
#include <QPointer>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "capture/CaptureEngine.h"
#include "capture/LaneMixer.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "live/LiveSessionCommands.h"
#include "meetings/NotetakerService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr qsizetype kBookmarkLabelLimit = 80;

// The first `limit` characters as a person counts them (grapheme clusters): an emoji, a flag or a
// letter with its accents is never cut in two.
QString bookmarkPrefix(const QString& text, qsizetype limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit) return text.left(finder.position());
    }
    return text;
}

} // namespace

NotetakerService& RecordingCoordinator::notetakerService() {
    if (!notetakerService_) notetakerService_ = std::make_unique<NotetakerService>(api_);
    return *notetakerService_;
}

void RecordingCoordinator::setPaused(bool paused) {
    if (phase_.kind() != Phase::Kind::live || changingCapture_ || paused == isPaused()) return;
    // A notetaker recording whose notetaker is not known yet has nothing here to pause.
    if (method_ == CaptureMethod::notetaker && !notetaker_) return;
    clearPauseFailure();
    CancellationToken token;
    cancelPauseTask();
    pauseTask_ = token;
    pauseDone_ = std::make_shared<AsyncEvent>();
    if (method_ == CaptureMethod::notetaker) {
        // The controls follow at once; a refusal puts the state back.
        notetakerPaused_ = paused;
        changingCapture_ = true;
        Q_EMIT changed();
        spawn(this, runNotetakerPauseChange(paused, notetaker_->id, token), "notetaker pause");
        return;
    }
    changingCapture_ = true;
    if (paused) {
        pauseScreenAndVideo();
        live_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("screen_context_state"))},
                                       {QStringLiteral("watching"), JSONValue(false)}}));
    }
    Q_EMIT changed();
    spawn(this, runMacPauseChange(paused, token), paused ? "capture pause" : "capture resume");
}

void RecordingCoordinator::clearPauseFailure() {
    if (!pauseFailureStatus_) return;
    const std::optional<QString> was = std::exchange(pauseFailureStatus_, std::nullopt);
    // A status someone else wrote meanwhile stays.
    if (transcriptStatus_ == was) setTranscriptStatus(std::nullopt);
    refreshCaptureNotice();
}

void RecordingCoordinator::cancelPauseTask() {
    if (pauseTask_) pauseTask_->cancel();
}

void RecordingCoordinator::finishPauseChange(const std::shared_ptr<AsyncEvent>& done) {
    changingCapture_ = false;
    if (done) done->set();
    Q_EMIT changed();
}

QCoro::Task<void> RecordingCoordinator::whenPauseChanged() {
    if (auto done = pauseDone_) co_await *done;
}

QCoro::Task<void> RecordingCoordinator::runMacPauseChange(bool paused, CancellationToken token) {
    auto guard = guardOf(this);
    std::shared_ptr<AsyncEvent> done = pauseDone_;
    LaneMixer& mixer = capture_.mixer();
    if (paused) {
        // Synchronously on the mixer's queue, so that no tick sees a half-changed state.
        mixer.queue().sync([&mixer] { mixer.setPaused(true); });
        capture_.setPaused(true);
        co_await capture_.stop();
        if (!guard) co_return;
        finishPauseChange(done);
        co_return;
    }

    bool started = false;
    std::optional<QString> failure;
    try {
        co_await capture_.start(targetApp_, platform_, token);
        started = true;
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        failure = describeFailure(e);
    }
    if (!guard) co_return;
    const bool overtaken = token.isCancelled() || phase_.kind() != Phase::Kind::live;
    if (started && !overtaken) {
        meetingAudioLostStatus_.reset();
        setTranscriptStatus(std::nullopt);
        refreshCaptureNotice();
        finishPauseChange(done);
        resumeVideo();
        applyScreenContext();
        co_return;
    }
    mixer.queue().sync([&mixer] { mixer.setPaused(true); });
    if (overtaken) {
        // The user stopped meanwhile: undo the restart and leave the rest to the stop.
        mixer.stop();
        co_await capture_.stop();
        if (!guard) co_return;
        capture_.setPaused(false);
    } else {
        // The recording stays paused; the user may try again.
        capture_.setPaused(true);
        co_await capture_.stop();
        if (!guard) co_return;
        pemmoWarning(logLive) << "resume failed:" << Reason(failure.value_or(QString()));
        const QString text = recordingText("Could not resume audio. Check your microphone and try again.");
        pauseFailureStatus_ = text;
        setTranscriptStatus(text);
    }
    finishPauseChange(done);
}

QCoro::Task<void> RecordingCoordinator::runNotetakerPauseChange(bool paused, QString notetakerId,
                                                                CancellationToken token) {
    auto guard = guardOf(this);
    std::shared_ptr<AsyncEvent> done = pauseDone_;
    bool failed = false;
    try {
        if (paused) co_await notetakerService().pause(notetakerId);
        else co_await notetakerService().resume(notetakerId);
    } catch (const std::exception& e) {
        failed = true;
        if (guard && !token.isCancelled()) pemmoWarning(logLive) << "notetaker pause change failed:" << describeFailure(e);
    }
    if (!guard) co_return;
    if (failed && !token.isCancelled()) {
        notetakerPaused_ = !paused;
        const QString text = recordingText(paused ? "Could not pause the notetaker. Try again."
                                              : "Could not resume the notetaker. Try again.");
        pauseFailureStatus_ = text;
        setTranscriptStatus(text);
    }
    finishPauseChange(done);
}

void RecordingCoordinator::bookmarkWithLabel(const QString& label, qint64 atSeconds) {
    const QString trimmed = label.trimmed();
    std::optional<QString> sent;
    if (!trimmed.isEmpty()) sent = bookmarkPrefix(trimmed, kBookmarkLabelLimit);
    const qint64 position = atSeconds < 1 ? 0 : atSeconds;
    live_->commands().bookmark(sent, position);
    lastBookmarkSeconds_ = position;
    bookmarks_ += 1;
    Q_EMIT changed();
}

} // namespace pemmo

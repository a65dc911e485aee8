#include "capture/VideoRecorder.h"

#include <cmath>
#include <utility>

#include "capture/VideoUploadTransport.h"
#include "platform/Async.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

QCoro::Task<void> videoRecorderStopWindow(std::shared_ptr<VideoRecorder::WindowCapture> window) {
    if (window) co_await window->stop();
}

// Removes the spool once the window capture has stopped and the upload job (if any) is discarded.
QCoro::Task<void> videoRecorderDiscardAll(std::shared_ptr<VideoRecorder::WindowCapture> window,
                                          std::shared_ptr<VideoUploadJob> job, std::shared_ptr<VideoSpool> spool) {
    if (window) co_await window->stop();
    if (job) co_await job->discard();
    spool->remove();
}

} // namespace

void stopVideoWindowLater(std::shared_ptr<VideoRecorder::WindowCapture> window) {
    if (!window) return;
    spawn(nullptr, videoRecorderStopWindow(std::move(window)), "video window stop");
}

QString VideoRecorder::State::name() const {
    switch (kind_) {
    case Kind::off: return QStringLiteral("off");
    case Kind::searching: return QStringLiteral("searching");
    case Kind::recording: return QStringLiteral("recording");
    case Kind::paused: return QStringLiteral("paused");
    case Kind::stopped: return QStringLiteral("stopped");
    case Kind::saving: return QStringLiteral("saving");
    case Kind::saved: return QStringLiteral("saved");
    case Kind::uploaded: return QStringLiteral("uploaded");
    case Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

std::shared_ptr<VideoRecorder> VideoRecorder::make(std::shared_ptr<VideoSpool> spool,
                                                   std::shared_ptr<VideoUploadTransport> transport,
                                                   VideoUploadJob::Tuning tuning, WindowFactory makeWindow) {
    return std::shared_ptr<VideoRecorder>(
        new VideoRecorder(std::move(spool), std::move(transport), std::move(tuning), std::move(makeWindow)));
}

VideoRecorder::VideoRecorder(std::shared_ptr<VideoSpool> spool, std::shared_ptr<VideoUploadTransport> transport,
                             VideoUploadJob::Tuning tuning, WindowFactory makeWindow)
    : spool_(std::move(spool)), transport_(std::move(transport)), tuning_(std::move(tuning)),
      makeWindow_(std::move(makeWindow)) {
    id_ = spool_->manifest().id;
}

void VideoRecorder::setState(State state) {
    if (state == state_) return;
    state_ = state;
    // A copy: the observer may drop this recorder, and with it the handler, while it runs.
    if (auto handler = onState) handler(state);
}

void VideoRecorder::attachCore(std::shared_ptr<Core> core) {
    core_ = std::move(core);
    if (!core_) return;
    std::weak_ptr<VideoRecorder> weak = weak_from_this();
    core_->setOnFailure([weak](QString description) { captureStopped(weak, description); });
}

void VideoRecorder::startWindowCapture(std::optional<MeetingLink::Platform> platform, int width, int height) {
    if (!makeWindow_) return;
    std::shared_ptr<WindowCapture> window = makeWindow_(platform, width, height, core_);
    if (!window) return;
    std::weak_ptr<VideoRecorder> weak = weak_from_this();
    window->onStatus = [weak](WindowCapture::Status status) {
        if (auto self = weak.lock()) self->windowStatusChanged(status);
    };
    window_ = window;
    window->start();
}

void VideoRecorder::windowStatusChanged(WindowCapture::Status status) {
    if (state_.kind() != State::Kind::searching && state_.kind() != State::Kind::recording) return;
    setState(status == WindowCapture::Status::capturing ? State::Kind::recording : State::Kind::searching);
}

void VideoRecorder::pause() {
    if (state_.kind() != State::Kind::searching && state_.kind() != State::Kind::recording) return;
    setState(State::Kind::paused);
    if (core_) core_->setPaused(true);
    // The capture is kept for the resume.
    if (window_) spawn(nullptr, videoRecorderStopWindow(window_), "video window pause");
}

void VideoRecorder::resume() {
    if (state_.kind() != State::Kind::paused) return;
    setState(State::Kind::searching);
    if (core_) core_->setPaused(false);
    if (window_) window_->start();
}

void VideoRecorder::stop(const std::optional<QString>& liveSessionId) {
    if (ended_ || !core_) return;
    ended_ = true;
    std::shared_ptr<Core> core = std::exchange(core_, nullptr);
    std::shared_ptr<WindowCapture> window = std::exchange(window_, nullptr);
    setState(State::saving(0));
    if (liveSessionId) spool_->update([&](VideoManifest& m) { m.liveSessionId = liveSessionId; });
    CancellationToken token;
    finishing_ = token;
    spawn(nullptr, finishCapture(weak_from_this(), std::move(core), std::move(window), token), "video finish");
}

QCoro::Task<void> VideoRecorder::finishCapture(std::weak_ptr<VideoRecorder> weak, std::shared_ptr<Core> core,
                                               std::shared_ptr<WindowCapture> window, CancellationToken token) {
    if (window) co_await window->stop();
    const FinishResult r = co_await core->finish();
    auto self = weak.lock();
    if (!self || token.isCancelled()) co_return;
    if (r.completed && r.frames >= 2) {
        pemmoInfo(logCapture) << Public(QStringLiteral("video captured: %1s, %2 frames, %3 dropped")
                                               .arg(qint64(r.seconds))
                                               .arg(r.frames)
                                               .arg(r.dropped));
        // Halves away from zero, as std::llround does.
        const qint64 duration = std::llround(r.seconds);
        self->spool_->update([&](VideoManifest& m) {
            m.stage = VideoManifest::Stage::Captured;
            m.durationSeconds = duration;
        });
        self->startUpload();
        co_return;
    }
    pemmoInfo(logCapture) << "video dropped:"
                          << Public(r.completed ? QStringLiteral("no meeting window was captured")
                                                : QStringLiteral("writer did not finish"));
    self->spool_->remove();
    self->setState(r.completed ? State::Kind::off : State::Kind::failed);
}

void VideoRecorder::recordingSaved(const QString& recordingId) {
    spool_->update([&](VideoManifest& m) { m.recordingId = recordingId; });
    if (job_) job_->setRecordingId(recordingId);
}

void VideoRecorder::startUpload() {
    if (job_) return;
    if (!state_.isSaving()) setState(State::saving(0));
    // The job reads the recording id the manifest holds when it is made.
    job_ = VideoUploadJob::make(spool_, transport_, tuning_);
    std::weak_ptr<VideoRecorder> weak = weak_from_this();
    job_->onProgress = [weak](double progress) {
        postToMain([weak, progress] {
            auto self = weak.lock();
            if (self && self->state_.isSaving()) self->setState(State::saving(progress));
        });
    };
    spawn(nullptr, awaitUpload(weak, job_->start()), "video upload");
}

QCoro::Task<void> VideoRecorder::awaitUpload(std::weak_ptr<VideoRecorder> weak,
                                             std::shared_ptr<VideoUploadJob::Handle> handle) {
    const VideoUploadJob::Outcome outcome = co_await handle->result();
    auto self = weak.lock();
    if (!self) co_return;
    switch (outcome.kind) {
    case VideoUploadJob::Outcome::Kind::Saved: self->setState(State::Kind::saved); break;
    case VideoUploadJob::Outcome::Kind::Uploaded: self->setState(State::Kind::uploaded); break;
    case VideoUploadJob::Outcome::Kind::Failed:
        pemmoWarning(logCapture) << "video upload failed:" << Reason(outcome.reason);
        self->setState(State::Kind::failed);
        break;
    case VideoUploadJob::Outcome::Kind::Cancelled: break;
    }
}

void VideoRecorder::shutdown() {
    if (finishing_) finishing_->cancel();
    if (job_) job_->start()->cancel(); // the running handle; start() never starts a second run
    core_.reset();
    stopVideoWindowLater(std::exchange(window_, nullptr));
}

void VideoRecorder::discard() {
    ended_ = true;
    if (finishing_) finishing_->cancel();
    if (core_) core_->cancel();
    core_.reset();
    std::shared_ptr<WindowCapture> window = std::exchange(window_, nullptr);
    setState(State::Kind::off);
    // Captures what it needs: the recorder may be dropped right after.
    spawn(nullptr, videoRecorderDiscardAll(std::move(window), job_, spool_), "video discard");
}

void VideoRecorder::captureStopped(const std::weak_ptr<VideoRecorder>& weak, const QString& description) {
    // On the core's queue: only a log line here, the rest on the main thread (which also keeps the
    // recorder's last reference from going away on this queue).
    pemmoCritical(logCapture) << "video capture stopped:" << Public(description);
    postToMain([weak] {
        if (auto self = weak.lock()) self->captureFailed();
    });
}

void VideoRecorder::captureFailed() {
    if (ended_) return;
    ended_ = true;
    core_.reset();
    stopVideoWindowLater(std::exchange(window_, nullptr));
    spool_->remove();
    setState(State::Kind::stopped);
}

} // namespace pemmo

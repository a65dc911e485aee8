// The recording's meeting-window video: the coordinator decides nothing here itself, it tells the
// video controller where the recording stands (planned, started, paused, stopped, saved).
#include "meetings/recording/RecordingCoordinator.h"

#include "capture/VideoCaptureController.h"
#include "capture/VideoRecorder.h"
#include "meetings/CalendarService.h"
#include "records/RecordingReadiness.h"

namespace pemmo {

void RecordingCoordinator::createVideoController() {
    VideoCaptureController::Options options = options_.video.value_or(VideoCaptureController::Options());
    if (!options.screenRecordingGranted) options.screenRecordingGranted = options_.screenRecordingGranted;
    if (!options.clock) options.clock = &clock_;
    video_ = std::make_unique<VideoCaptureController>(api_, std::move(options));
    connect(video_.get(), &VideoCaptureController::changed, this, &RecordingCoordinator::changed);
}

std::optional<VideoCaptureConfig> RecordingCoordinator::videoConfig() const {
    const std::optional<RecordingReadiness>& readiness = calendar_.readiness();
    if (!readiness) return std::nullopt;
    return readiness->videoCapture;
}

void RecordingCoordinator::planVideo() {
    video_->plan(videoConfig(), method_ == CaptureMethod::mac, platform_);
}

std::shared_ptr<VideoRecorder::Core> RecordingCoordinator::startVideo(const QString& eventId) {
    return video_->start(videoConfig(), method_ == CaptureMethod::mac, eventId,
                         uploader_ ? uploader_->streamId() : std::nullopt, sessionOwnerId_, live_->sessionId(),
                         platform_);
}

void RecordingCoordinator::pauseVideo() {
    if (const std::shared_ptr<VideoRecorder>& recorder = video_->current()) recorder->pause();
}

void RecordingCoordinator::resumeVideo() {
    video_->resume();
}

void RecordingCoordinator::finishVideo(const QString& key, bool hasStream) {
    if (hasStream) video_->finish(key, live_->sessionId());
    else video_->stop();
}

} // namespace pemmo

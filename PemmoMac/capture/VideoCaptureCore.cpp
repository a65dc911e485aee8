#include "capture/VideoCaptureCore.h"

#include "capture/VideoError.h"
#include "capture/VideoFileWriter.h"
#include "capture/VideoWork.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

namespace pemmo {

VideoCaptureCore::VideoCaptureCore(std::unique_ptr<VideoFileWriter> writer)
    : writer_(std::move(writer)), queue_(std::make_unique<SerialQueue>(QStringLiteral("app.pemmo.mac.video.writer"))) {}

VideoCaptureCore::~VideoCaptureCore() {
    // Joins the queue first: nothing queued may touch the writer while it goes.
    queue_.reset();
    if (writer_) writer_->cancel();
}

void VideoCaptureCore::setOnFailure(std::function<void(std::shared_ptr<const Failure>)> handler) {
    queue_->async([this, handler = std::move(handler)]() mutable { onFailure_ = std::move(handler); });
}

void VideoCaptureCore::appendAudio(std::vector<qint16> samples, double hostTime) {
    const auto count = qint64(samples.size());
    samplesWaiting_.fetch_add(count, std::memory_order_relaxed);
    queue_->async([this, samples = std::move(samples), hostTime, count] {
        samplesWaiting_.fetch_sub(count, std::memory_order_relaxed);
        // Audio is written during a pause too: it is the recording's clock.
        if (!writer_ || failed_) return;
        const qint64 at = timeline_.samples;
        timeline_.samples += count;
        timeline_.lastAudioHost = hostTime;
        if (timeline_.lastVideoTicks < 0) {
            // The video track starts at zero, with black until the first filmed frame.
            timeline_.lastVideoTicks = 0;
            if (VideoFrameRef blank = writer_->makeBlankFrame()) writer_->appendVideo(blank, 0);
        }
        writer_->setBacklog(framesWaiting_.load(std::memory_order_relaxed), samplesWaiting_.load(std::memory_order_relaxed));
        writer_->appendAudio(samples, at);
        failureCheck();
    });
}

void VideoCaptureCore::appendFrame(VideoFrameRef frame, double hostTime) {
    framesWaiting_.fetch_add(1, std::memory_order_relaxed);
    queue_->async([this, frame = std::move(frame), hostTime] {
        framesWaiting_.fetch_sub(1, std::memory_order_relaxed);
        if (!writer_ || failed_ || paused_) return;
        const std::optional<qint64> ticks = timeline_.videoTime(hostTime);
        if (!ticks) return;
        writer_->setBacklog(framesWaiting_.load(std::memory_order_relaxed), samplesWaiting_.load(std::memory_order_relaxed));
        writer_->appendVideo(frame, *ticks);
        failureCheck();
    });
}

void VideoCaptureCore::setPaused(bool paused) {
    queue_->async([this, paused] { paused_ = paused; });
}

void VideoCaptureCore::failureCheck() {
    if (failed_ || !writer_) return;
    std::shared_ptr<const Failure> failure = writer_->failure();
    if (!failure) return;
    failed_ = true;
    writer_->cancel();
    writer_.reset();
    pemmoWarning(logScreen) << "video writer failed:" << Reason(failure->localizedDescription());
    if (onFailure_) onFailure_(failure);
}

QCoro::Task<VideoCaptureCore::FinishResult> VideoCaptureCore::finish() {
    struct Taken {
        std::shared_ptr<VideoFileWriter> writer;
        qint64 end = 0;
    };
    // After everything queued before: from here on nothing queued can reach the writer.
    std::function<Taken()> take = [this] {
        Taken t;
        if (!failed_) t.writer = std::shared_ptr<VideoFileWriter>(std::move(writer_));
        writer_.reset();
        t.end = timeline_.samples;
        return t;
    };
    Taken taken = co_await videoWork<Taken>(videoWorkOnQueue(*queue_), std::move(take));
    FinishResult result;
    if (!taken.writer) co_return result;
    if (taken.end <= 0) {
        taken.writer->cancel();
        co_return result;
    }
    result.completed = co_await taken.writer->finish(taken.end);
    result.seconds = double(taken.end) / double(VideoTimeline::kTicksPerSecond);
    result.frames = taken.writer->framesWritten();
    result.dropped = taken.writer->framesDropped();
    result.audioDropped = taken.writer->audioChunksDropped();
    co_return result;
}

void VideoCaptureCore::cancel() {
    queue_->async([this] {
        failed_ = true;
        if (writer_) writer_->cancel();
        writer_.reset();
    });
}

} // namespace pemmo

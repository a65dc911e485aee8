#pragma once
// The engine of one meeting-window video recording. Takes the recording's mono 16 kHz audio and
// the captured frames from any thread, puts both on one time line (the audio's), appends them to
// its VideoFileWriter on its own serial queue ("app.pemmo.mac.video.writer"), notices when the
// writer fails, and at the stop hands the writer over to be finished.
//
// Every operation but finish() only enqueues and returns at once. After finish(), cancel() or a
// writer failure the core has no writer, and whatever is still handed in is ignored.
#include <QCoroTask>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "capture/VideoFrame.h"
#include "capture/VideoTimeline.h"
#include "platform/Failure.h"

namespace pemmo {

class SerialQueue;
class VideoFileWriter;

class VideoCaptureCore {
public:
    struct FinishResult {
        bool completed = false;
        double seconds = 0;   // the audio's end
        int frames = 0;       // written, the blank first frame included
        int dropped = 0;      // frames the writer refused
        int audioDropped = 0; // audio chunks the writer refused

        bool operator==(const FinishResult&) const = default;
    };

    explicit VideoCaptureCore(std::unique_ptr<VideoFileWriter> writer);
    // Waits for what is queued; a writer still held is cancelled (its file deleted).
    ~VideoCaptureCore();
    VideoCaptureCore(const VideoCaptureCore&) = delete;
    VideoCaptureCore& operator=(const VideoCaptureCore&) = delete;

    // Called on the writer queue with the writer's failure; must not block. Set before appending.
    void setOnFailure(std::function<void(std::shared_ptr<const Failure>)> handler);

    // One chunk of mono 16 kHz samples and the host time (videoHostTimeNow) it was handed over.
    void appendAudio(std::vector<qint16> samples, double hostTime);
    // One frame of the writer's size and its arrival host time.
    void appendFrame(VideoFrameRef frame, double hostTime);
    // Frames are ignored while paused; audio is still written.
    void setPaused(bool paused);

    // Takes the writer out after everything queued before, and finishes the file at the audio's
    // end. All false and zero when there was no writer or no audio (the file is then deleted).
    // Resumes on the main thread.
    QCoro::Task<FinishResult> finish();
    // Throws the video away: the writer is cancelled and its file deleted.
    void cancel();

    // What waits on the writer queue: frames, and audio samples. Any thread.
    int framesWaiting() const { return framesWaiting_.load(std::memory_order_relaxed); }
    qint64 samplesWaiting() const { return samplesWaiting_.load(std::memory_order_relaxed); }

private:
    void failureCheck();

    std::unique_ptr<VideoFileWriter> writer_;
    VideoTimeline timeline_;
    bool paused_ = false;
    bool failed_ = false;
    std::function<void(std::shared_ptr<const Failure>)> onFailure_;
    std::atomic<int> framesWaiting_{0};
    std::atomic<qint64> samplesWaiting_{0};
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace pemmo

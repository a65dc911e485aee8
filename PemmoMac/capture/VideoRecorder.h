#pragma once
// One recording's meeting-window video: the state machine from the start of the capture, through
// pauses, to the finished file and its upload. The recorder decides when the capture core runs,
// pauses, finishes or is thrown away, and what becomes of the spool afterwards; it never touches
// audio or frames itself (the window capture hands frames straight to the core, the coordinator
// hands the mixer's audio straight to the core).
//
// Threads: a main-thread object, owned through a shared pointer by the video capture controller.
// Everything it starts (finishing, upload outcome, window stops) runs on the main thread and holds
// it weakly, so a dropped recorder acts no more. The core reports a writer failure on its own
// queue; the recorder only logs there and hops to the main thread.
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "capture/VideoCaptureCore.h"
#include "capture/VideoSpool.h"
#include "capture/VideoUploadJob.h"
#include "records/MeetingLink.h"

namespace pemmo {

class VideoUploadTransport;

class VideoRecorder : public std::enable_shared_from_this<VideoRecorder> {
public:
    class State {
    public:
        enum class Kind { off, searching, recording, paused, stopped, saving, saved, uploaded, failed };
        State() = default;
        State(Kind kind) : kind_(kind) {} // NOLINT: a plain case reads as its kind
        static State saving(double progress) {
            State s(Kind::saving);
            s.progress_ = progress;
            return s;
        }
        Kind kind() const { return kind_; }
        // The share finished or uploaded while saving (0 to 1); 0 otherwise.
        double progress() const { return progress_; }
        bool isSaving() const { return kind_ == Kind::saving; }
        // "off", "searching", ..., "saving" (reports and test output).
        QString name() const;
        bool operator==(const State& other) const {
            return kind_ == other.kind_ && (kind_ != Kind::saving || progress_ == other.progress_);
        }

    private:
        Kind kind_ = Kind::off;
        double progress_ = 0;
    };

    // What finishing the capture core gave: whether the file was completed, the audio's length in
    // seconds, and the frames written (the blank first frame included) or refused.
    using FinishResult = VideoCaptureCore::FinishResult;

    // The capture core as the recorder and the coordinator drive it: it puts the recording's
    // audio and the window's frames on one time line and writes "capture.mp4". Every operation
    // but finish() only enqueues work on the core's own queue and may be called from any thread.
    class Core {
    public:
        virtual ~Core() = default;
        // One mono 16 kHz chunk of the recording, stamped with the moment it is handed over (the
        // clock the window capture stamps its frames with); the audio is the video's clock.
        virtual void appendAudio(std::span<const qint16> samples) = 0;
        virtual void setPaused(bool paused) = 0;
        // Stops taking audio and frames and completes the file.
        virtual QCoro::Task<FinishResult> finish() = 0;
        // Throws the capture away, its file included.
        virtual void cancel() = 0;
        // Called on the core's queue with the failure's description when the writer failed.
        virtual void setOnFailure(std::function<void(QString)> onFailure) = 0;
    };

    // The source of the meeting window's frames (frames go to the core it was made for).
    class WindowCapture {
    public:
        enum class Status { idle, searching, capturing, failed };
        virtual ~WindowCapture() = default;
        // Starts (again) looking for the meeting window and filming it.
        virtual void start() = 0;
        virtual QCoro::Task<void> stop() = 0;
        // Every status change, on the main thread.
        std::function<void(Status)> onStatus;
    };
    // Makes the window capture for a platform and a size that hands its frames to `core`.
    using WindowFactory = std::function<std::shared_ptr<WindowCapture>(
        std::optional<MeetingLink::Platform> platform, int width, int height, std::shared_ptr<Core> core)>;

    static std::shared_ptr<VideoRecorder> make(std::shared_ptr<VideoSpool> spool,
                                               std::shared_ptr<VideoUploadTransport> transport,
                                               VideoUploadJob::Tuning tuning, WindowFactory makeWindow = {});
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The spool manifest's id.
    const QString& id() const { return id_; }
    const State& state() const { return state_; }
    const std::shared_ptr<VideoSpool>& spool() const { return spool_; }
    const std::shared_ptr<Core>& core() const { return core_; }
    const std::shared_ptr<WindowCapture>& window() const { return window_; }
    const std::shared_ptr<VideoUploadJob>& job() const { return job_; }
    bool ended() const { return ended_; }
    // Told every state change, synchronously, on the main thread.
    std::function<void(const State&)> onState;

    // Attaches the capture core (the controller does it once, before the state turns searching).
    void attachCore(std::shared_ptr<Core> core);
    void startWindowCapture(std::optional<MeetingLink::Platform> platform, int width, int height);
    void windowStatusChanged(WindowCapture::Status status);
    void pause();
    void resume();
    // The normal end: finishes the file and, when a meeting window was filmed, uploads it.
    void stop(const std::optional<QString>& liveSessionId);
    void recordingSaved(const QString& recordingId);
    void startUpload();
    // The application quits: tasks cancelled, the spool left for the next start.
    void shutdown();
    // The video is not wanted: everything thrown away, the spool deleted.
    void discard();
    // The core's failure handler (any thread), and its main-thread half.
    static void captureStopped(const std::weak_ptr<VideoRecorder>& weak, const QString& description);
    void captureFailed();
    void setState(State state);

private:
    VideoRecorder(std::shared_ptr<VideoSpool> spool, std::shared_ptr<VideoUploadTransport> transport,
                  VideoUploadJob::Tuning tuning, WindowFactory makeWindow);
    static QCoro::Task<void> finishCapture(std::weak_ptr<VideoRecorder> weak, std::shared_ptr<Core> core,
                                           std::shared_ptr<WindowCapture> window, CancellationToken token);
    static QCoro::Task<void> awaitUpload(std::weak_ptr<VideoRecorder> weak,
                                         std::shared_ptr<VideoUploadJob::Handle> handle);

    QString id_;
    State state_;
    std::shared_ptr<Core> core_;
    std::shared_ptr<VideoSpool> spool_;
    std::shared_ptr<VideoUploadTransport> transport_;
    VideoUploadJob::Tuning tuning_;
    WindowFactory makeWindow_;
    std::shared_ptr<WindowCapture> window_;
    std::shared_ptr<VideoUploadJob> job_;
    std::optional<CancellationToken> finishing_;
    bool ended_ = false;

    friend class VideoCaptureController;
};

// Stops a window capture in a task of its own on the main thread.
void stopVideoWindowLater(std::shared_ptr<VideoRecorder::WindowCapture> window);

} // namespace pemmo

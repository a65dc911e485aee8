#pragma once
// Whether a recording on this computer carries a video of the meeting window, and the one place
// that makes those videos: it plans the video's size while the recording session is requested,
// makes one recorder per recording (with its spool, file writer, capture core and window capture),
// hands a stopped recording's video to its upload and attachment, resumes the uploads an earlier
// run left behind, and publishes the video state of the recording in progress and of every video
// still being saved.
//
// Threads: a main-thread object owned by the recording coordinator for the life of the
// application. It takes no lock of its own; manifests are changed under their spool's lock.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QCoroTask>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "capture/VideoFileWriter.h"
#include "capture/VideoRecorder.h"
#include "capture/VideoUploadJob.h"
#include "records/MeetingLink.h"
#include "records/VideoCaptureConfig.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
class Clock;
class VideoUploadTransport;

// Why a recording does or does not carry video; only `ready` lets it go ahead.
enum class VideoCaptureDecision { unavailable, switchedOff, notetakerRecording, needsScreenRecording, formatNotAccepted, ready };

class VideoCaptureController final : public QObject {
    Q_OBJECT

public:
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };
    static constexpr Size kDefaultSize{1280, 720};

    // The file every recording's video is written with (the writer's defaults, at the planned size).
    using WriterSettings = VideoFileWriter::Settings;

    // How videos are made on this desktop: the file writer and capture core, the meeting-window
    // capture, the meeting-window lookup for planning, and the upload copy of a finished file.
    struct Backend {
        // The writer on `path` and a core over it; the writer's failure text when it cannot be made.
        std::function<std::expected<std::shared_ptr<VideoRecorder::Core>, QString>(const QString& path,
                                                                                    const WriterSettings& settings)>
            makeCore;
        VideoRecorder::WindowFactory makeWindow;
        // The meeting window's frame size (in the units `pixelsPerUnit` converts), none when none.
        std::function<QCoro::Task<std::optional<QSizeF>>(std::optional<MeetingLink::Platform> platform)> findWindow;
        // Pixels per unit of findWindow's sizes: a window is filmed at this many pixels per unit.
        double pixelsPerUnit = 1.0;
        VideoUploadJob::Prepare prepare;
    };
    // The X11 window capture, the FFmpeg writer and its upload copy.
    static Backend desktopBackend();

    struct Options {
        QString root;                                   // VideoSpool::defaultRoot() when empty
        std::function<bool()> screenRecordingGranted;   // the display server's answer when absent
        bool capturesWindow = true;
        std::optional<Backend> backend;                 // desktopBackend() when absent
        // Makes the transport handed to each new recorder; the service's, through `api`, when absent.
        std::function<std::shared_ptr<VideoUploadTransport>()> makeTransport;
        // The upload tuning; the standard one with the backend's `prepare` when absent.
        std::optional<VideoUploadJob::Tuning> tuning;
        Clock* clock = nullptr;                         // "now" of new manifests and of the recovery
    };

    VideoCaptureController(APIClient& api, Options options, QObject* parent = nullptr);
    explicit VideoCaptureController(APIClient& api, QObject* parent = nullptr);
    ~VideoCaptureController() override;

    // ---- Published (changed() after every change).
    const VideoRecorder::State& liveState() const { return liveState_; }
    // The recording in progress has no video although the person switched it on, because no
    // screen was shared with Pemmo (the decision needsScreenRecording); false once it ends.
    bool liveWithoutShare() const { return liveWithoutShare_; }
    const std::map<QString, VideoRecorder::State>& savedStates() const { return savedStates_; }
    std::optional<VideoRecorder::State> savedState(const QString& key) const;

    // ---- Read by tests and the coordinator.
    const std::shared_ptr<VideoRecorder>& current() const { return current_; }
    const std::map<QString, std::shared_ptr<VideoRecorder>>& finishing() const { return finishing_; }
    const std::optional<Size>& plannedSize() const { return plannedSize_; }
    bool isPlanning() const { return planTask_.has_value(); }
    const QString& root() const { return root_; }

    // ---- Pure rules. `capturedHere`: the recording is captured on this computer (not by the
    // service's notetaker, which films the meeting itself).
    static VideoCaptureDecision decide(const std::optional<VideoCaptureConfig>& config, bool capturedHere,
                                       const std::function<bool()>& screenRecordingGranted);
    VideoCaptureDecision decide(const std::optional<VideoCaptureConfig>& config, bool capturedHere) const;
    // The video size for a window of `width` x `height` units at `pixelsPerUnit`: the window's
    // aspect ratio within 1280 x 720, never enlarged, even sides of at least 2.
    static Size planSize(double width, double height, double pixelsPerUnit);
    static QString decisionName(VideoCaptureDecision decision);

    // ---- Operations of one recording, in order.
    void plan(const std::optional<VideoCaptureConfig>& config, bool capturedHere,
              std::optional<MeetingLink::Platform> platform);
    // The core the coordinator feeds with the recording's audio, or none without video.
    std::shared_ptr<VideoRecorder::Core> start(const std::optional<VideoCaptureConfig>& config, bool capturedHere,
                                               const QString& eventId, const std::optional<QString>& streamId,
                                               const std::optional<QString>& ownerId,
                                               const std::optional<QString>& liveSessionId,
                                               std::optional<MeetingLink::Platform> platform);
    // Pausing is the current recorder's own pause().
    void resume();
    void setLiveSessionId(const QString& liveSessionId);
    void finish(const QString& key, const std::optional<QString>& liveSessionId);
    void stop();
    void recordingSaved(const QString& key, const QString& recordingId);
    // At quit and account changes: everything stopped, every spool kept for recoverPending().
    void stopAll();
    // Resumes the uploads of `ownerId`'s videos that an earlier run left behind.
    void recoverPending(const QString& ownerId);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> runPlan(QPointer<VideoCaptureController> self, std::optional<MeetingLink::Platform> platform,
                                     CancellationToken token);
    void cancelPlan();
    void setLiveState(VideoRecorder::State state);
    void setLiveWithoutShare(bool without);
    void currentStateChanged(const std::weak_ptr<VideoRecorder>& recorder, const VideoRecorder::State& state);
    void finishingStateChanged(const QString& key, const std::weak_ptr<VideoRecorder>& recorder,
                               const VideoRecorder::State& state);
    void watchFinishing(const QString& key, const std::shared_ptr<VideoRecorder>& recorder);
    // Keeps the upload that `recorder` was running until it has really ended.
    void keepStopping(const std::shared_ptr<VideoRecorder>& recorder);
    static QCoro::Task<void> uploadAfter(QPointer<VideoCaptureController> self, QString key,
                                         std::weak_ptr<VideoRecorder> recorder,
                                         std::shared_ptr<VideoUploadJob::Handle> previous);
    std::shared_ptr<VideoUploadTransport> newTransport() const;
    QDateTime now() const;

    APIClient& api_;
    Options options_;
    Backend backend_;
    QString root_;
    VideoUploadJob::Tuning tuning_;
    VideoRecorder::State liveState_;
    bool liveWithoutShare_ = false;
    std::map<QString, VideoRecorder::State> savedStates_;
    std::shared_ptr<VideoRecorder> current_;
    std::map<QString, std::shared_ptr<VideoRecorder>> finishing_;
    std::optional<Size> plannedSize_;
    std::optional<CancellationToken> planTask_;
    // Uploads cancelled by stopAll() that have not ended yet, by spool folder: a cancelled job can
    // still be writing the spool's files, so a recovery of the same spool waits for it and goes
    // on with its spool (whose manifest in memory is the newest).
    struct Stopping {
        std::shared_ptr<VideoSpool> spool;
        std::shared_ptr<VideoUploadJob::Handle> handle;
    };
    std::map<QString, Stopping> stopping_;
};

} // namespace pemmo

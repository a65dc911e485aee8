// The desktop's way of making meeting videos, kept apart from the controller's rules: the only
// place that knows the concrete file writer, capture core and window capture.
#include "capture/VideoCaptureController.h"

#include <exception>
#include <utility>
#include <vector>

#include "capture/MeetingWindowCapture.h"
#include "capture/MeetingWindowPicker.h"
#include "capture/ScreenCastVideoWindow.h"
#include "capture/VideoCaptureCore.h"
#include "capture/VideoError.h"
#include "capture/VideoFileWriter.h"
#include "capture/VideoTimeline.h"
#include "platform/Failure.h"
#include "platform/screencast/ScreenCast.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

// The capture core behind the recorder's view of it.
class DesktopVideoCore final : public VideoRecorder::Core {
public:
    explicit DesktopVideoCore(std::unique_ptr<VideoFileWriter> writer)
        : core_(std::make_shared<VideoCaptureCore>(std::move(writer))) {}

    void appendAudio(std::span<const qint16> samples) override {
        // Stamped at the hand-over, on the clock the window capture stamps its frames with.
        core_->appendAudio(std::vector<qint16>(samples.begin(), samples.end()), videoHostTimeNow());
    }
    void setPaused(bool paused) override { core_->setPaused(paused); }
    QCoro::Task<VideoRecorder::FinishResult> finish() override {
        std::shared_ptr<VideoCaptureCore> core = core_;
        const VideoRecorder::FinishResult result = co_await core->finish();
        co_return result;
    }
    void cancel() override { core_->cancel(); }
    void setOnFailure(std::function<void(QString)> onFailure) override {
        core_->setOnFailure([onFailure = std::move(onFailure)](std::shared_ptr<const Failure> failure) {
            if (onFailure)
                onFailure(failure ? failure->localizedDescription() : VideoError::writerFailed().localizedDescription());
        });
    }
    const std::shared_ptr<VideoCaptureCore>& core() const { return core_; }

private:
    std::shared_ptr<VideoCaptureCore> core_;
};

// The meeting-window capture, its frames going straight to the core it was made for.
class DesktopVideoWindow final : public VideoRecorder::WindowCapture {
public:
    DesktopVideoWindow(std::optional<MeetingLink::Platform> platform, int width, int height,
                       std::shared_ptr<VideoCaptureCore> core)
        : capture_(std::make_unique<MeetingWindowCapture>(platform, width, height)) {
        capture_->onFrame = [core = std::move(core)](const VideoFrameRef& frame, double host) {
            if (core) core->appendFrame(frame, host);
        };
        capture_->onStatus = [this](const MeetingWindowCapture::Status& status) {
            if (!onStatus) return;
            switch (status.kind()) {
            case MeetingWindowCapture::Status::Kind::idle: onStatus(Status::idle); break;
            case MeetingWindowCapture::Status::Kind::searching: onStatus(Status::searching); break;
            case MeetingWindowCapture::Status::Kind::capturing: onStatus(Status::capturing); break;
            case MeetingWindowCapture::Status::Kind::failed: onStatus(Status::failed); break;
            }
        };
    }
    void start() override { capture_->start(); }
    QCoro::Task<void> stop() override { co_await capture_->stop(); }

private:
    std::unique_ptr<MeetingWindowCapture> capture_;
};

QCoro::Task<std::optional<QSizeF>> desktopVideoFindWindow(std::optional<MeetingLink::Platform> platform) {
    const std::optional<MeetingWindowPicker::Pick> pick = co_await MeetingWindowPicker::find(platform);
    if (!pick) co_return std::nullopt;
    co_return pick->window.frame.size();
}

} // namespace

VideoCaptureController::Backend VideoCaptureController::desktopBackend() {
    Backend backend;
    backend.makeCore = [](const QString& path, const WriterSettings& settings)
        -> std::expected<std::shared_ptr<VideoRecorder::Core>, QString> {
        try {
            std::unique_ptr<VideoFileWriter> file = VideoFileWriter::create(path, settings);
            if (!file) return std::unexpected(VideoError::writerFailed().localizedDescription());
            return std::make_shared<DesktopVideoCore>(std::move(file));
        } catch (const Failure& failure) {
            return std::unexpected(failure.localizedDescription());
        }
    };
    if (ShareableContent::isWaylandSession()) {
        // No window can be read on Wayland: the screen or window shared through the portal is
        // filmed, at the default size (its size is known only once the person picked it).
        backend.makeWindow = [](std::optional<MeetingLink::Platform>, int width, int height,
                                std::shared_ptr<VideoRecorder::Core> core) -> std::shared_ptr<VideoRecorder::WindowCapture> {
            auto* desktop = dynamic_cast<DesktopVideoCore*>(core.get());
            std::shared_ptr<VideoCaptureCore> frames = desktop ? desktop->core() : nullptr;
            return std::make_shared<ScreenCastVideoWindow>(
                ScreenCast::shared(), width, height, [frames](const VideoFrameRef& frame, double host) {
                    if (frames) frames->appendFrame(frame, host);
                });
        };
        backend.findWindow = [](std::optional<MeetingLink::Platform>) -> QCoro::Task<std::optional<QSizeF>> {
            co_return std::nullopt;
        };
    } else {
        backend.makeWindow = [](std::optional<MeetingLink::Platform> platform, int width, int height,
                                std::shared_ptr<VideoRecorder::Core> core) -> std::shared_ptr<VideoRecorder::WindowCapture> {
            auto* desktop = dynamic_cast<DesktopVideoCore*>(core.get());
            return std::make_shared<DesktopVideoWindow>(platform, width, height, desktop ? desktop->core() : nullptr);
        };
        backend.findWindow = desktopVideoFindWindow;
    }
    // The X11 window list gives a window's frame in pixels: filmed at its own size.
    backend.pixelsPerUnit = 1.0;
    backend.prepare = [](QString source, QString destination, CancellationToken token) {
        return VideoFileWriter::makeUploadCopy(std::move(source), std::move(destination), std::move(token));
    };
    return backend;
}

} // namespace pemmo

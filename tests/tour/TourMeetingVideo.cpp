#include "TourMeetingVideo.h"

#include "app/AppState.h"
#include "capture/VideoCaptureController.h"
#include "devservice/DevService.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/RecordingVideo.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/x11/ShareableContent.h"
#include "records/RecordingReadiness.h"
#include "support/TestSupport.h"
#include "video/VideoProbe.h"
#include "x11/X11TestSupport.h"

#include <QTemporaryDir>

namespace pemmo::test {

using namespace std::chrono_literals;

TourMeetingVideo::TourMeetingVideo() = default;
TourMeetingVideo::~TourMeetingVideo() = default;

std::optional<QString> TourMeetingVideo::prepare(dev::DevService& service, AppState& app) {
    if (!VideoCaptureController::desktopBackend().makeCore) return QStringLiteral("this build makes no meeting video");
    service_ = &service;
    // On Wayland the video is what the person shared through the portal, not a window we find.
    if (!ShareableContent::isWaylandSession()) {
        windows_ = std::make_unique<TestWindows>(
            QStringLiteral("zoom"), QList<TestWindow>{{QStringLiteral("Zoom Meeting"), 960, 540, QStringLiteral("zoom")}});
        if (!windows_->isReady() || windows_->windowIds().isEmpty() || !windowIsManaged(windows_->windowIds().first(), 10s) ||
            !windows_->showScene(0, "tiles"))
            return QStringLiteral("the meeting window did not open");
    }
    dev::CalendarModule::of(service)->wantVideo();
    CalendarService& calendar = app.calendar();
    calendar.refresh();
    const bool wanted = waitUntil([&] {
        const auto& readiness = calendar.readiness();
        return readiness && readiness->videoCapture && readiness->videoCapture->enabled &&
               readiness->videoCapture->preference;
    }, 30s);
    if (!wanted) return QStringLiteral("the service's readiness never wanted video");
    return std::nullopt;
}

std::optional<QString> TourMeetingVideo::awaitAttached(AppState& app, const QString& id) {
    // The rest of the tour goes on without a meeting application on the display.
    windows_.reset();
    const VideoCaptureController& video = app.recording().video();
    if (!waitUntil([&] { return !video.finishing().contains(id); }, 180s)) return QStringLiteral("the video was never saved");
    const auto state = video.savedState(id);
    if (state != VideoRecorder::State(VideoRecorder::State::Kind::saved))
        return QStringLiteral("the video ended %1").arg(state ? state->name() : QStringLiteral("without a state"));
    if (!ShareableContent::isWaylandSession()) return std::nullopt;
    // The portal's stream is the one source of its pictures: the file the service got must hold them.
    auto* uploads = dev::RecordingVideo::of(*service_);
    QString completed;
    for (const QString& upload : uploads ? uploads->uploadIds() : QStringList())
        if (uploads->upload(upload)->status == QLatin1String("completed")) completed = upload;
    if (completed.isEmpty()) return QStringLiteral("no completed video reached the service");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meeting.mp4"));
    if (!uploads->writeAssembled(completed, path)) return QStringLiteral("the uploaded video could not be read back");
    const auto probed = probeVideoFile(path);
    if (!probed || !probed->stream(QStringLiteral("h264"))) return QStringLiteral("ffprobe finds no video stream in the upload");
    int frames = 0;
    if (!decodesCleanly(path, &frames) || frames < 2)
        return QStringLiteral("the uploaded video does not decode to frames (%1 decoded)").arg(frames);
    return std::nullopt;
}

} // namespace pemmo::test

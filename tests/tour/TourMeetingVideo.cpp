#include "TourMeetingVideo.h"

#include "app/AppState.h"
#include "capture/VideoCaptureController.h"
#include "devservice/DevService.h"
#include "devservice/modules/Calendar.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "records/RecordingReadiness.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {

using namespace std::chrono_literals;

TourMeetingVideo::TourMeetingVideo() = default;
TourMeetingVideo::~TourMeetingVideo() = default;

std::optional<QString> TourMeetingVideo::prepare(dev::DevService& service, AppState& app) {
    if (!VideoCaptureController::desktopBackend().makeCore) return QStringLiteral("this build makes no meeting video");
    windows_ = std::make_unique<TestWindows>(
        QStringLiteral("zoom"), QList<TestWindow>{{QStringLiteral("Zoom Meeting"), 960, 540, QStringLiteral("zoom")}});
    if (!windows_->isReady() || windows_->windowIds().isEmpty() || !windowIsManaged(windows_->windowIds().first(), 10s) ||
        !windows_->showScene(0, "tiles"))
        return QStringLiteral("the meeting window did not open");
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
    return std::nullopt;
}

} // namespace pemmo::test

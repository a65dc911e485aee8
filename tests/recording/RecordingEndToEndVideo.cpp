#include "recording/RecordingEndToEndVideo.h"

#include <QJsonArray>
#include <QProcess>
#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "capture/MeetingWindowPicker.h"
#include "capture/VideoCaptureController.h"
#include "devservice/DevService.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/RecordingVideo.h"
#include "meetings/CalendarService.h"
#include "records/RecordingReadiness.h"
#include "recording/RecordingHarness.h"
#include "video/VideoProbe.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {

namespace {

using namespace std::chrono_literals;

QJsonArray e2eArray(const QStringList& list) {
    QJsonArray array;
    for (const QString& item : list) array.append(item);
    return array;
}

} // namespace

E2EVideo::E2EVideo() = default;
E2EVideo::~E2EVideo() = default;

bool E2EVideo::videoBuilt() {
    return bool(VideoCaptureController::desktopBackend().makeCore);
}

std::optional<QString> E2EVideo::prepare(dev::DevService& service) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return QStringLiteral("--video needs an X display (DISPLAY)");
    if (!ewmhWindowManagerRuns()) {
        windowManager_ = std::make_unique<WindowManager>();
        if (!windowManager_->isRunning()) return QStringLiteral("no window manager on the display");
    }
    // A meeting application's window whose tiles change five times a second.
    // A window the manager never took on is never shown: it is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        windows_ = std::make_unique<TestWindows>(QStringLiteral("zoom"),
                                                 QList<TestWindow>{{QStringLiteral("Zoom Meeting"), 960, 540,
                                                                    QStringLiteral("zoom")}});
        if (windows_->isReady() && !windows_->windowIds().isEmpty() && windowIsManaged(windows_->windowIds().first(), 5s))
            break;
        windows_.reset();
    }
    if (!windows_ || !windows_->showScene(0, "tiles")) return QStringLiteral("the meeting window did not open");
    dev::CalendarModule* calendar = dev::CalendarModule::of(service);
    if (!calendar) return QStringLiteral("the service has no calendar");
    calendar->wantVideo();
    return std::nullopt;
}

bool E2EVideo::becomeStill() {
    return windows_ && windows_->showScene(0, "blank"); // drawn once, never again
}

bool E2EVideo::awaitReadiness(RecordingHarness& harness) {
    harness.calendar->refresh();
    return recordingWait([&] {
        const auto& readiness = harness.calendar->readiness();
        return readiness && readiness->videoCapture && readiness->videoCapture->enabled &&
               readiness->videoCapture->preference;
    }, 30s);
}

std::optional<QString> E2EVideo::awaitFilming(RecordingCoordinator& coordinator) {
    const VideoCaptureController& video = coordinator.video();
    if (recordingWait([&] { return video.liveState().kind() == VideoRecorder::State::Kind::recording; }, 30s))
        return std::nullopt;
    // The windows as the recorder lists them, on a thread of its own: a listing that never returns
    // (its display connection held) is an answer too.
    auto listed = std::make_shared<std::promise<QString>>();
    std::future<QString> answer = listed->get_future();
    std::thread([listed] {
        QStringList seen;
        const auto windows = MeetingWindowPicker::currentWindows();
        if (!windows) seen.append(windows.error().localizedDescription());
        else
            for (const MeetingWindowPicker::Window& w : *windows)
                seen.append(QStringLiteral("%1 \"%2\" %3 %4x%5%6")
                                .arg(w.id)
                                .arg(w.title, w.bundleId.isEmpty() ? QStringLiteral("(no owner)") : w.bundleId)
                                .arg(w.frame.width())
                                .arg(w.frame.height())
                                .arg(w.onScreen ? QString() : QStringLiteral(" off screen")));
        listed->set_value(seen.isEmpty() ? QStringLiteral("none") : seen.join(QStringLiteral("; ")));
    }).detach();
    const QString windows = answer.wait_for(10s) == std::future_status::ready
                                ? answer.get()
                                : QStringLiteral("the window list did not answer in 10 s");
    // And the window manager's view, from a connection of its own.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                          QStringLiteral("_NET_CLIENT_LIST_STACKING"), QStringLiteral("_NET_CURRENT_DESKTOP")});
    const QString root = xprop.waitForFinished(10000) ? QString::fromUtf8(xprop.readAllStandardOutput()).simplified()
                                                      : QStringLiteral("xprop did not answer in 10 s");
    return QStringLiteral("the video never filmed the meeting window (%1); windows the recorder lists: %2; the root: %3")
        .arg(video.liveState().name(), windows, root);
}

void E2EVideo::watch(RecordingCoordinator& coordinator) {
    liveStates_ = {coordinator.video().liveState().name()};
    QObject::connect(&coordinator, &RecordingCoordinator::changed, &coordinator, [this, &coordinator] {
        const VideoCaptureController& video = coordinator.video();
        if (liveStates_.last() != video.liveState().name()) liveStates_.append(video.liveState().name());
        for (const auto& [key, state] : video.savedStates()) {
            QStringList& states = savedStates_[key];
            if (states.isEmpty() || states.last() != state.name()) states.append(state.name());
        }
    });
}

bool E2EVideo::noUploads(dev::DevService& service) {
    return dev::RecordingVideo::of(service)->uploadIds().isEmpty();
}

QJsonObject E2EVideo::finish(RecordingCoordinator& coordinator, const RecordingCoordinator::Summary& summary,
                             dev::DevService& service, const QString& out,
                             std::optional<double> recordingSeconds, const QStringList& finalStates,
                             bool whole, QString* failure) {
    const VideoCaptureController& video = coordinator.video();
    // The video's key is the recording's: its audio stream.
    // A video that was never finished (none recorded) or ended "off" leaves no saved state.
    recordingWait([&] { return !video.finishing().contains(summary.id); }, 180s);
    const std::optional<VideoRecorder::State> state = video.savedState(summary.id);
    QJsonObject report{{QStringLiteral("state"), state ? state->name() : QStringLiteral("none")},
                       {QStringLiteral("live_states"), e2eArray(liveStates_)},
                       {QStringLiteral("saved_states"), e2eArray(savedStates_.value(summary.id))}};
    auto fail = [&](const QString& why) {
        if (failure->isEmpty()) *failure = why;
        return report;
    };
    if (!state || !finalStates.contains(state->name()))
        return fail(QStringLiteral("the video ended %1").arg(state ? state->name() : QStringLiteral("without a state")));

    dev::RecordingVideo* module = dev::RecordingVideo::of(service);
    const QStringList uploads = module->uploadIds();
    if (uploads.size() != 1) return fail(QStringLiteral("%1 video uploads").arg(uploads.size()));
    const dev::RecordingVideo::Upload* upload = module->upload(uploads.first());
    report.insert(QStringLiteral("upload_id"), upload->id);
    report.insert(QStringLiteral("attached"), upload->attached);
    if (!upload->attachBodies.isEmpty()) report.insert(QStringLiteral("attach"), upload->attachBodies.last());
    const QString mp4 = out + QStringLiteral("/video.mp4");
    if (upload->status != u"completed" || !module->writeAssembled(upload->id, mp4))
        return fail(QStringLiteral("the service holds no assembled video"));
    if (state->kind() == VideoRecorder::State::Kind::saved) {
        // Attached by the recording's id, or by its audio stream when the upload got there before
        // the recording was saved.
        const QJsonObject attach = upload->attachBodies.isEmpty() ? QJsonObject() : upload->attachBodies.last();
        const bool byRecording = summary.recordingId &&
                                 attach.value(QStringLiteral("recording_id")) == QJsonValue(*summary.recordingId);
        const bool byStream = attach.value(QStringLiteral("stream_id")) == QJsonValue(summary.id);
        if (!upload->attached || !(byRecording || byStream))
            return fail(QStringLiteral("the video is not attached to recording %1").arg(summary.recordingId.value_or(QString())));
    }

    const std::optional<ProbedFile> probe = probeVideoFile(mp4);
    if (!probe) return fail(QStringLiteral("ffprobe cannot read video.mp4"));
    const std::optional<ProbedStream> videoTrack = probe->stream(QStringLiteral("h264"));
    const std::optional<ProbedStream> audioTrack = probe->stream(QStringLiteral("aac"));
    const QString videoCodec = probe->streams.size() > 0 ? probe->streams[0].codec : QString();
    const QString audioCodec = probe->streams.size() > 1 ? probe->streams[1].codec : QString();
    const bool indexFirst = indexComesFirst(mp4);
    const std::optional<double> audio = recordingSeconds;
    report.insert(QStringLiteral("duration_s"), probe->seconds);
    report.insert(QStringLiteral("recording_s"), audio.value_or(-1));
    report.insert(QStringLiteral("width"), videoTrack ? videoTrack->width : 0);
    report.insert(QStringLiteral("height"), videoTrack ? videoTrack->height : 0);
    report.insert(QStringLiteral("index_first"), indexFirst);
    report.insert(QStringLiteral("codecs"), e2eArray({videoCodec, audioCodec}));
    if (!videoTrack) return fail(QStringLiteral("video codec %1").arg(videoCodec));
    if (!audioTrack) return fail(QStringLiteral("codecs %1 and %2").arg(videoCodec, audioCodec));
    // Also after a crash: whatever fragments survived hold both tracks up to the same time.
    if (videoTrack->duration >= 0 && audioTrack->duration >= 0 && std::abs(videoTrack->duration - audioTrack->duration) > 0.5)
        return fail(QStringLiteral("video track %1 s, audio track %2 s").arg(videoTrack->duration).arg(audioTrack->duration));
    report.insert(QStringLiteral("video_track_s"), videoTrack->duration);
    report.insert(QStringLiteral("audio_track_s"), audioTrack->duration);
    report.insert(QStringLiteral("video_frames"), int(probe->video.size()));
    if (!whole) return report;
    // Whole, the picture lasts as long as the sound, however still the window was.
    if (std::abs(videoTrack->duration - audioTrack->duration) > 2.0 / 12)
        return fail(QStringLiteral("video track %1 s, audio track %2 s").arg(videoTrack->duration).arg(audioTrack->duration));
    if (!indexFirst) return fail(QStringLiteral("the index does not come first"));
    if (!audio || std::abs(probe->seconds - *audio) > 1.0)
        return fail(QStringLiteral("video %1 s, recording %2 s").arg(probe->seconds).arg(audio.value_or(-1)));
    return report;
}

} // namespace pemmo::test

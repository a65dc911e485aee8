#include "recording/RecordingEndToEndVideo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtGlobal>
#include <chrono>
#include <cmath>

#include "capture/VideoCaptureController.h"
#include "devservice/DevService.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/RecordingVideo.h"
#include "meetings/CalendarService.h"
#include "meetings/records/RecordingReadiness.h"
#include "recording/RecordingHarness.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {

namespace {

using namespace std::chrono_literals;

// What ffprobe reads of an MP4: each stream's codec and duration, and the file's duration.
struct E2EProbe {
    QString videoCodec;
    QString audioCodec;
    double videoSeconds = -1;
    double audioSeconds = -1;
    double seconds = -1;
    int width = 0;
    int height = 0;
};

std::optional<E2EProbe> e2eProbe(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,duration,width,height:format=duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0) return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    E2EProbe probe;
    probe.seconds = json.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    for (const QJsonValue& value : json.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const double duration = stream.value(QStringLiteral("duration")).toString().toDouble();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == u"video") {
            probe.videoCodec = stream.value(QStringLiteral("codec_name")).toString();
            probe.videoSeconds = duration;
            probe.width = stream.value(QStringLiteral("width")).toInt();
            probe.height = stream.value(QStringLiteral("height")).toInt();
        } else if (type == u"audio") {
            probe.audioCodec = stream.value(QStringLiteral("codec_name")).toString();
            probe.audioSeconds = duration;
        }
    }
    return probe;
}

// Whether the file's index ("moov") comes before its media data ("mdat"), from the top-level boxes.
bool e2eIndexFirst(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd()) {
        const QByteArray header = file.read(8);
        if (header.size() < 8) return false;
        quint64 size = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16) |
                       (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
        const QByteArray type = header.mid(4, 4);
        if (type == "moov") return true;
        if (type == "mdat" || type == "moof") return false;
        qint64 headerSize = 8;
        if (size == 1) {
            const QByteArray large = file.read(8);
            if (large.size() < 8) return false;
            size = 0;
            for (char byte : large) size = (size << 8) | quint8(byte);
            headerSize = 16;
        }
        if (size < quint64(headerSize)) return false;
        if (!file.seek(file.pos() + qint64(size) - headerSize)) return false;
    }
    return false;
}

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

bool E2EVideo::awaitReadiness(RecordingHarness& harness) {
    harness.calendar->refresh();
    return recordingWait([&] {
        const auto& readiness = harness.calendar->readiness();
        return readiness && readiness->videoCapture && readiness->videoCapture->enabled &&
               readiness->videoCapture->preference;
    }, 30s);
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

    const std::optional<E2EProbe> probe = e2eProbe(mp4);
    if (!probe) return fail(QStringLiteral("ffprobe cannot read video.mp4"));
    const std::optional<double> audio = recordingSeconds;
    report.insert(QStringLiteral("duration_s"), probe->seconds);
    report.insert(QStringLiteral("recording_s"), audio.value_or(-1));
    report.insert(QStringLiteral("width"), probe->width);
    report.insert(QStringLiteral("height"), probe->height);
    report.insert(QStringLiteral("index_first"), e2eIndexFirst(mp4));
    report.insert(QStringLiteral("codecs"), e2eArray({probe->videoCodec, probe->audioCodec}));
    if (probe->videoCodec != u"h264") return fail(QStringLiteral("video codec %1").arg(probe->videoCodec));
    if (probe->audioCodec != u"aac")
        return fail(QStringLiteral("codecs %1 and %2").arg(probe->videoCodec, probe->audioCodec));
    // Also after a crash: whatever fragments survived hold both tracks up to the same time.
    if (probe->videoSeconds >= 0 && probe->audioSeconds >= 0 && std::abs(probe->videoSeconds - probe->audioSeconds) > 0.5)
        return fail(QStringLiteral("video track %1 s, audio track %2 s").arg(probe->videoSeconds).arg(probe->audioSeconds));
    if (!whole) return report;
    if (!e2eIndexFirst(mp4)) return fail(QStringLiteral("the index does not come first"));
    if (!audio || std::abs(probe->seconds - *audio) > 1.0)
        return fail(QStringLiteral("video %1 s, recording %2 s").arg(probe->seconds).arg(audio.value_or(-1)));
    return report;
}

} // namespace pemmo::test

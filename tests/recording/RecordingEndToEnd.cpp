// Records a quick meeting from the sound server against a development service of its own, from
// start to saved recording, and writes what happened:
//
//   recording-e2e --seconds N --out DIR
//       DIR/report.json {"phases": [...], "summary": {...}, "audio_frames": n} and DIR/recording.webm
//       (the finalized recording); exit 0 when the phases, the summary and the decoded length
//       (N ± 1.5 s) are right.
//   recording-e2e --seconds N --pause-at A --resume-at B --out DIR
//       the same, paused A s after going live and resumed at B s: the recording is silent (below
//       −60 dBFS) from A+1 to B−1 s and carries the microphone tone elsewhere, the live session was
//       told the screen context stopped, and the duration still counts the pause.
//   recording-e2e --kill-after S --seed K --out DIR
//       a child process records and is killed with SIGKILL after about S s; a new coordinator of
//       the same user must list the interrupted recording for retry (another user's must not),
//       and retrying must save it; exit 0 only then, with DIR/recording.webm at least S − 2 s.
//   --video (with either): a test meeting window on the current display and a service that wants
//       meeting video; the video must be uploaded, attached to the saved recording ("saved"; after
//       a kill also "uploaded"), DIR/video.mp4 (H.264 and AAC, index first) must last as long as
//       DIR/recording.webm within 1 s, its two tracks as long as each other within two frames,
//       and DIR/report.json gains "video". With --still the meeting window stops changing 3 s in.
//   recording-e2e --notetaker STATUSES --out DIR
//       a meeting recorded by the notetaker instead (RecordingNotetakerEndToEnd.cpp).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <csignal>
#include <sys/types.h>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/LiveSession.h"
#include "devservice/modules/RecordingStreams.h"
#include "foundation/Announcer.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "meetings/RecentMeetingHistory.h"
#include "recording/RecordingEndToEndVideo.h"
#include "recording/RecordingHarness.h"
#include "recording/RecordingNotetakerEndToEnd.h"
#include "support/TestSupport.h"

namespace pemmo::test {

int e2eFail(const QString& why, const char* option) {
    std::fprintf(stderr, "recording-e2e%s%s: %s\n", option ? " " : "", option ? option : "", qPrintable(why));
    return 1;
}

namespace {

using namespace std::chrono_literals;

// Makes sure a sound server with a test microphone is reachable (starts a private one if not).
bool e2eEnsureSoundServer() {
    auto reachable = [] {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    };
    if (reachable()) return true;
    static QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/pemmo-e2e-audio.XXXXXX"));
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString fifo = runtime.filePath(QStringLiteral("mic.fifo"));
    QProcess::execute(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                       QStringLiteral("--system=false"), QStringLiteral("--load=module-native-protocol-unix"),
                       QStringLiteral("--load=module-null-sink sink_name=pemmo_e2e_sink"),
                       QStringLiteral("--load=module-pipe-source source_name=pemmo_e2e_mic file=") + fifo +
                           QStringLiteral(" format=s16le rate=48000 channels=1")});
    // Asked ten times a second until it answers, for a (scaled) minute at most.
    QElapsedTimer waited;
    waited.start();
    while (!reachable() && waited.elapsed() < scaled(kSafetyNet).count()) QThread::msleep(100);
    // The microphone's voice, as scripts/test gives it (a pipe source works on every server).
    static qint64 writer = 0;
    QProcess::startDetached(QStringLiteral(PEMMO_TONE_WRITER),
                            {QStringLiteral("440"), QStringLiteral("48000"), fifo}, QString(), &writer);
    // The private server and its voice go with this program.
    std::atexit([] {
        if (writer > 0) ::kill(pid_t(writer), SIGTERM);
        QProcess::execute(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    });
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("pemmo_e2e_sink")});
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("pemmo_e2e_mic")});
    return reachable();
}

// The decoded length of a recording in seconds (a live WebM carries no duration of its own).
std::optional<double> e2eDecodedSeconds(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return std::nullopt;
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    static const QRegularExpression time(QStringLiteral("time=(\\d+):(\\d+):(\\d+\\.\\d+)"));
    std::optional<double> last;
    for (auto it = time.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        last = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
    }
    return last;
}

// The recording decoded to 16 kHz mono samples.
std::optional<QList<qint16>> e2eDecodedSamples(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-i"), path, QStringLiteral("-ac"), QStringLiteral("1"),
                                            QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-f"),
                                            QStringLiteral("s16le"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return std::nullopt;
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    QList<qint16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
}

// The loudness of the samples from `from` to `to` seconds, in dBFS (−inf for digital silence).
double e2eLevelDb(const QList<qint16>& samples, double from, double to) {
    const qsizetype begin = std::clamp<qsizetype>(qsizetype(from * 16000), 0, samples.size());
    const qsizetype end = std::clamp<qsizetype>(qsizetype(to * 16000), begin, samples.size());
    if (end == begin) return -INFINITY;
    double sum = 0;
    for (qsizetype i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(end - begin)) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : -INFINITY;
}

bool e2eWaitForPhase(RecordingCoordinator& coordinator, RecordingCoordinator::Phase::Kind kind,
                     std::chrono::milliseconds limit) {
    return recordingWait([&] { return coordinator.phase().kind() == kind; }, limit);
}

// The child of --kill-after: records a quick meeting until it is killed.
int e2eChild(const QCommandLineParser& args) {
    const Environment environment = recordingEnvironment(QUrl(args.value(QStringLiteral("rest"))),
                                                   QUrl(args.value(QStringLiteral("ws"))),
                                                   QUrl(args.value(QStringLiteral("web"))));
    UserDefaults defaults(args.value(QStringLiteral("config")));
    RecordingHarness harness(environment, Clock::system(), args.value(QStringLiteral("spool")), defaults);
    if (!harness.signedIn()) return e2eFail(QStringLiteral("child: sign-in failed"));
    if (args.isSet(QStringLiteral("video")) && !E2EVideo::awaitReadiness(harness))
        return e2eFail(QStringLiteral("child: the service never wanted video"));
    harness.coordinator->startRecording(std::nullopt, std::nullopt);
    if (!e2eWaitForPhase(*harness.coordinator, RecordingCoordinator::Phase::Kind::live, 30s))
        return e2eFail(QStringLiteral("child: never live (") + harness.coordinator->phase().message() + u')');
    // The kill is to cut a video that films: its moment counts from the first picture.
    if (args.isSet(QStringLiteral("video")))
        if (const auto why = E2EVideo::awaitFilming(*harness.coordinator)) return e2eFail(QStringLiteral("child: ") + *why);
    std::printf("live\n");
    std::fflush(stdout);
    recordingWait([] { return false; }, std::chrono::hours(1));
    return 0;
}

int e2eQuick(const QString& out, int seconds, std::optional<double> pauseAt, std::optional<double> resumeAt,
             E2EVideo* video) {
    dev::DevServiceTestHarness dev;
    if (video)
        if (const auto why = video->prepare(dev.service())) return e2eFail(*why);
    UserDefaults defaults(out + QStringLiteral("/quick.conf"));
    RecordingHarness harness(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(),
                             out + QStringLiteral("/spool"), defaults);
    if (!harness.signedIn()) return e2eFail(QStringLiteral("sign-in failed"));
    RecordingCoordinator& coordinator = *harness.coordinator;
    if (video) {
        if (!E2EVideo::awaitReadiness(harness)) return e2eFail(QStringLiteral("the service never wanted video"));
        video->watch(coordinator);
    }
    coordinator.startRecording(std::nullopt, std::nullopt);
    if (!e2eWaitForPhase(coordinator, RecordingCoordinator::Phase::Kind::live, 30s))
        return e2eFail(QStringLiteral("never live: ") + coordinator.phase().message());
    QElapsedTimer sinceLive;
    sinceLive.start();
    if (video)
        if (const auto why = E2EVideo::awaitFilming(coordinator)) return e2eFail(*why);
    auto waitUntilSecond = [&sinceLive](double second) {
        recordingRunFor(std::chrono::milliseconds(std::max<qint64>(0, qint64(second * 1000) - sinceLive.elapsed())));
    };
    if (video && video->still) {
        waitUntilSecond(3);
        if (!video->becomeStill()) return e2eFail(QStringLiteral("the meeting window did not stop changing"));
    }
    if (pauseAt && resumeAt) {
        waitUntilSecond(*pauseAt);
        coordinator.setPaused(true);
        if (!recordingWait([&] { return coordinator.isPaused() && !coordinator.changingCapture(); }, 60s))
            return e2eFail(QStringLiteral("never paused"));
        waitUntilSecond(*resumeAt);
        coordinator.setPaused(false);
        if (!recordingWait([&] { return !coordinator.changingCapture(); }, 30s) || coordinator.isPaused())
            return e2eFail(QStringLiteral("never resumed: ") + coordinator.pauseFailureStatus().value_or(QString()));
    }
    waitUntilSecond(seconds);
    coordinator.stop();
    if (!e2eWaitForPhase(coordinator, RecordingCoordinator::Phase::Kind::done, 120s))
        return e2eFail(QStringLiteral("never done"));
    const RecordingCoordinator::Summary summary = *coordinator.phase().summary();

    auto* live = dev::LiveSessionModule::of(dev.service());
    qint64 frames = 0;
    int stops = 0;
    for (const auto& session : live->sessions()) {
        frames += session.audioFrames;
        stops += session.stops;
    }
    QJsonArray phases;
    for (const QString& phase : harness.phases) phases.append(phase);
    QJsonObject report{{QStringLiteral("phases"), phases},
                       {QStringLiteral("summary"), QJsonDocument::fromJson(writeJSON(summary.toJson())).object()},
                       {QStringLiteral("audio_frames"), frames}};
    const QString webm = out + QStringLiteral("/recording.webm");
    const bool written = dev::RecordingStreams::of(dev.service())->writeRecording(summary.id, webm);
    QString videoFailure;
    if (video && written)
        report.insert(QStringLiteral("video"), video->finish(coordinator, summary, dev.service(), out,
                                                             e2eDecodedSeconds(webm), {QStringLiteral("saved")}, true,
                                                             &videoFailure));
    QFile file(out + QStringLiteral("/report.json"));
    if (!file.open(QIODevice::WriteOnly)) return e2eFail(QStringLiteral("cannot write the report"));
    file.write(QJsonDocument(report).toJson());
    file.close();
    if (!written) return e2eFail(QStringLiteral("no finalized recording for ") + summary.id);
    if (!videoFailure.isEmpty()) return e2eFail(videoFailure);
    const QStringList expected{QStringLiteral("idle"), QStringLiteral("preparing"), QStringLiteral("connecting"),
                               QStringLiteral("live"), QStringLiteral("stopping"), QStringLiteral("finalizing"),
                               QStringLiteral("done")};
    if (harness.phases != expected) return e2eFail(QStringLiteral("phases: ") + harness.phases.join(u' '));
    if (!summary.isSaved()) return e2eFail(QStringLiteral("not saved: ") + summary.saveError.value_or(QString()));
    if (frames <= 0 || stops < 1) return e2eFail(QStringLiteral("the live session got no audio or no stop"));
    if (coordinator.reviewHistory().reviews().value(0).id != summary.id)
        return e2eFail(QStringLiteral("the summary is not in the recent meetings"));
    const std::optional<double> decoded = e2eDecodedSeconds(webm);
    if (!decoded || std::abs(*decoded - seconds) > 1.5)
        return e2eFail(QStringLiteral("decoded length %1 s for %2 s").arg(decoded.value_or(-1)).arg(seconds));
    // The summary counts whole seconds from going live; the file also holds what the microphone gave
    // while the session connected, longer on a busy machine: 1.5 s of slack, as for the length.
    if (std::abs(summary.durationSeconds - seconds) > 1 || std::abs(*decoded - summary.durationSeconds) > 1.5)
        return e2eFail(QStringLiteral("summary duration %1 s, decoded %2 s").arg(summary.durationSeconds).arg(*decoded));
    if (pauseAt && resumeAt) {
        const auto screenStates = live->commands(QStringLiteral("screen_context_state"));
        if (screenStates.isEmpty() || screenStates.first().value(QStringLiteral("watching")) != QJsonValue(false))
            return e2eFail(QStringLiteral("the live session was not told that the screen context stopped"));
        const auto samples = e2eDecodedSamples(webm);
        if (!samples) return e2eFail(QStringLiteral("cannot decode the recording"));
        const double before = e2eLevelDb(*samples, 1, *pauseAt - 0.5);
        const double paused = e2eLevelDb(*samples, *pauseAt + 1, *resumeAt - 1);
        const double after = e2eLevelDb(*samples, *resumeAt + 1, seconds - 0.5);
        std::printf("recording-e2e: %.1f dBFS before the pause, %.1f dBFS paused, %.1f dBFS after\n", before, paused, after);
        if (!(paused < -60)) return e2eFail(QStringLiteral("the paused stretch is not silent: %1 dBFS").arg(paused));
        if (!(before > -40) || !(after > -40))
            return e2eFail(QStringLiteral("no tone around the pause: %1 / %2 dBFS").arg(before).arg(after));
    }
    std::printf("recording-e2e: %d s recorded, %lld frames, %.2f s decoded\n", seconds, qint64(frames), *decoded);
    return 0;
}

int e2eKill(const QString& out, double killAfter, quint32 seed, E2EVideo* video) {
    dev::DevServiceTestHarness dev;
    if (video)
        if (const auto why = video->prepare(dev.service())) return e2eFail(*why);
    const QString spool = out + QStringLiteral("/spool");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList childArgs{QStringLiteral("--child"), QStringLiteral("--rest"), dev.restBase().toString(),
                          QStringLiteral("--ws"), dev.wsBase().toString(), QStringLiteral("--web"),
                          dev.webBase().toString(), QStringLiteral("--spool"), spool, QStringLiteral("--config"),
                          out + QStringLiteral("/child.conf")};
    if (video) childArgs.append(QStringLiteral("--video"));
    child.start(QCoreApplication::applicationFilePath(), childArgs);
    bool childLive = false;
    recordingWait([&] {
        while (child.canReadLine())
            if (child.readLine().startsWith("live")) childLive = true;
        return childLive || child.state() == QProcess::NotRunning;
    }, 120s); // the child signs in, goes live and (with --video) waits for its first picture
    if (!childLive) {
        child.kill();
        child.waitForFinished(10000);
        return e2eFail(QStringLiteral("the child never went live"));
    }
    // About S seconds: the seed moves the kill within half a second so runs hit different moments.
    QRandomGenerator random(seed);
    const auto wait = std::chrono::milliseconds(qint64(killAfter * 1000 + random.bounded(500)));
    recordingRunFor(wait);
    child.kill();
    child.waitForFinished(10000);

    UserDefaults defaults(out + QStringLiteral("/recovery.conf"));
    RecordingHarness harness(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(), spool,
                             defaults);
    if (!harness.signedIn()) return e2eFail(QStringLiteral("sign-in failed"));
    RecordingCoordinator& coordinator = *harness.coordinator;
    const QString owner = harness.userId();
    const QString interrupted = QStringLiteral("Saving was interrupted. Retry to recover this recording.");
    coordinator.switchAccount(QStringLiteral("someone-else"));
    if (!coordinator.reviewHistory().reviews().isEmpty() || !coordinator.pendingRecordings().isEmpty())
        return e2eFail(QStringLiteral("another user sees the interrupted recording"));
    if (video) {
        if (!coordinator.video().finishing().empty() || !E2EVideo::noUploads(dev.service()))
            return e2eFail(QStringLiteral("another user's start took up the interrupted video"));
        video->watch(coordinator);
    }
    coordinator.switchAccount(owner);
    if (!recordingWait([&] { return !coordinator.isRecovering(); }, 30s))
        return e2eFail(QStringLiteral("the recovery never listed anything"));
    const auto reviews = coordinator.reviewHistory().reviews();
    if (reviews.size() != 1 || reviews[0].saveError != interrupted)
        return e2eFail(QStringLiteral("the interrupted recording is not listed for its user (%1 listed, %2 pending)")
                           .arg(reviews.size())
                           .arg(coordinator.pendingRecordings().size()));
    coordinator.retrySave(reviews[0]);
    if (!recordingWait([&] { return coordinator.retryingSaves().isEmpty(); }, 120s))
        return e2eFail(QStringLiteral("the retry never ended"));
    const RecordingCoordinator::Summary saved = coordinator.reviewHistory().reviews().value(0);
    if (!saved.isSaved()) return e2eFail(QStringLiteral("not saved: ") + saved.saveError.value_or(QString()));
    const QString webm = out + QStringLiteral("/recording.webm");
    if (!dev::RecordingStreams::of(dev.service())->writeRecording(saved.id, webm))
        return e2eFail(QStringLiteral("no finalized recording"));
    if (video) {
        QString failure;
        const QJsonObject report{{QStringLiteral("summary"), QJsonDocument::fromJson(writeJSON(saved.toJson())).object()},
                                 {QStringLiteral("video"),
                                  video->finish(coordinator, saved, dev.service(), out, e2eDecodedSeconds(webm),
                                                {QStringLiteral("saved"), QStringLiteral("uploaded")}, false,
                                                &failure)}};
        QFile file(out + QStringLiteral("/report.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(report).toJson());
        if (!failure.isEmpty()) return e2eFail(failure);
    }
    const std::optional<double> decoded = e2eDecodedSeconds(webm);
    if (!decoded || *decoded < killAfter - 2)
        return e2eFail(QStringLiteral("decoded length %1 s after %2 s").arg(decoded.value_or(-1)).arg(killAfter));
    std::printf("recording-e2e: killed after %.1f s, recovered %.2f s\n", killAfter, *decoded);
    return 0;
}

} // namespace
} // namespace pemmo::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // A run ends outside the event loop: the services it destroyed cancelled their waits, which end
    // through posted calls. Deliver those before the program goes, or their frames are left behind.
    struct DeliverPostedAtExit {
        ~DeliverPostedAtExit() {
            for (int round = 0; round < 8; ++round) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    } deliverPostedAtExit;
    pemmo::L10n::setLanguage(QStringLiteral("en"));
    pemmo::announcer::setScreenReaderActiveForTesting(false);
    QCommandLineParser args;
    for (const char* name : {"seconds", "out", "kill-after", "seed", "rest", "ws", "web", "spool", "config", "pause-at",
                             "resume-at"})
        args.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    args.addOption(QCommandLineOption(QStringLiteral("child")));
    args.addOption(QCommandLineOption(QStringLiteral("video")));
    args.addOption(QCommandLineOption(QStringLiteral("still")));
    pemmo::test::e2eNotetakerOptions(args);
    args.process(app);
    // A notetaker records on the service's side: no sound server is needed.
    if (const int notetakerRun = pemmo::test::e2eNotetakerMain(args); notetakerRun >= 0) return notetakerRun;
    if (!pemmo::test::e2eEnsureSoundServer()) return pemmo::test::e2eFail(QStringLiteral("no sound server"));
    if (args.isSet(QStringLiteral("child"))) return pemmo::test::e2eChild(args);
    const QString out = args.value(QStringLiteral("out"));
    if (out.isEmpty() || !QDir().mkpath(out)) return pemmo::test::e2eFail(QStringLiteral("--out DIR is needed"));
    // Each run starts from an empty spool and empty settings: its service numbers streams from 1
    // again, and a history kept from an earlier run would already list them.
    QDir(out + QStringLiteral("/spool")).removeRecursively();
    for (const char* conf : {"/quick.conf", "/child.conf", "/recovery.conf"}) QFile::remove(out + QString::fromLatin1(conf));
    std::unique_ptr<pemmo::test::E2EVideo> video;
    if (args.isSet(QStringLiteral("video"))) {
        // Told apart from a failure: ctest counts it as skipped.
        if (!pemmo::test::E2EVideo::videoBuilt()) {
            std::fprintf(stderr, "recording-e2e: this build makes no meeting video\n");
            return pemmo::test::E2EVideo::kNotBuilt;
        }
        video = std::make_unique<pemmo::test::E2EVideo>();
        video->still = args.isSet(QStringLiteral("still"));
    }
    QFile::remove(out + QStringLiteral("/video.mp4"));
    if (args.isSet(QStringLiteral("kill-after")))
        return pemmo::test::e2eKill(out, args.value(QStringLiteral("kill-after")).toDouble(),
                                    args.value(QStringLiteral("seed")).toUInt(), video.get());
    std::optional<double> pauseAt;
    std::optional<double> resumeAt;
    if (args.isSet(QStringLiteral("pause-at")) || args.isSet(QStringLiteral("resume-at"))) {
        bool pauseOk = false;
        bool resumeOk = false;
        pauseAt = args.value(QStringLiteral("pause-at")).toDouble(&pauseOk);
        resumeAt = args.value(QStringLiteral("resume-at")).toDouble(&resumeOk);
        const int seconds = args.value(QStringLiteral("seconds")).toInt();
        if (!pauseOk || !resumeOk || *pauseAt < 1 || *resumeAt < *pauseAt + 2 || *resumeAt > seconds - 1)
            return pemmo::test::e2eFail(QStringLiteral("--pause-at A --resume-at B need 1 <= A, A + 2 <= B <= seconds - 1"));
    }
    return pemmo::test::e2eQuick(out, args.value(QStringLiteral("seconds")).toInt(), pauseAt, resumeAt, video.get());
}

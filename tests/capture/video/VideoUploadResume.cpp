// video-upload-resume: uploads a real MP4 capture from a spool through a real VideoUploadJob in a
// child process, kills the child with SIGKILL at random moments, restarts it from the spool each
// time, and lets the last run finish. Passes (exit status 0) only when the file the development
// service assembled equals this program's own fast-start copy of the capture byte for byte, no
// part whose ETag was recorded in the manifest was sent again, the index (moov) comes before the
// media data (mdat) and ffprobe reads the file, and the spool is gone.
//
//   video-upload-resume --kills N --seed S [--seconds CAPTURE_SECONDS] [--keep]
//
// The child mode (--child ...) is what the parent starts; it is not meant to be run by hand.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

#include "UploadFixture.h"
#include "VideoFixture.h"
#include "capture/APIVideoTransport.h"
#include "capture/VideoError.h"
#include "capture/VideoSpool.h"
#include "capture/VideoUploadJob.h"
#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/RecordingVideo.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"

using namespace std::chrono_literals;

namespace {

using pemmo::VideoUploadJob;

using pemmo::uploadfixture::say;
using pemmo::uploadfixture::spinUntil;

QStringList fastStartArguments(const QString& source, const QString& destination) {
    return {"-v", "error", "-y", "-i", source, "-c", "copy", "-movflags", "+faststart", destination};
}

// The fast-start remux the job runs: ffmpeg copies the streams and moves the index to the front.
// ffmpeg dies with the process that started it, so a killed run leaves no writer behind.
QCoro::Task<void> ffmpegFastStart(QString source, QString destination, pemmo::CancellationToken token) {
    QFile::remove(destination);
    QProcess ffmpeg;
    ffmpeg.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    ffmpeg.start(QStringLiteral("ffmpeg"), fastStartArguments(source, destination));
    pemmo::CancelRegistration stop(token, [&ffmpeg] { QMetaObject::invokeMethod(&ffmpeg, [&ffmpeg] { ffmpeg.kill(); }); });
    co_await qCoro(ffmpeg).waitForFinished(std::chrono::minutes(5));
    if (ffmpeg.state() != QProcess::NotRunning) ffmpeg.kill();
    token.throwIfCancelled();
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        QFile::remove(destination);
        throw pemmo::VideoError::remuxFailed();
    }
}

// ---- child ----------------------------------------------------------------------------------------

int runChild(const QCommandLineParser& args) {
    const auto api = pemmo::videofixture::tokenClient(args.value("rest"), qEnvironmentVariable("PEMMO_VIDEO_RESUME_TOKEN"));
    auto transport = std::make_shared<pemmo::APIVideoTransport>(*api, pemmo::APIVideoTransport::makeStorageSession());

    const auto spools = pemmo::VideoSpool::sweep(args.value("spool"), QDateTime::currentDateTimeUtc());
    if (spools.empty()) {
        say(QStringLiteral("child: no spool left"));
        return 0;
    }
    auto tuning = VideoUploadJob::Tuning::standard(ffmpegFastStart);
    tuning.attachInterval = 0.2; // the service's pending answers need no real patience here
    auto job = VideoUploadJob::make(spools.front(), transport, tuning);
    const auto manifest = spools.front()->manifest();
    say(QStringLiteral("child: %1 at %2 with %3 parts stored")
                  .arg(manifest.uploadId.value_or(QStringLiteral("no upload")),
                       pemmo::VideoManifest::stageText(manifest.stage))
                  .arg(manifest.etags.size()));
    std::printf("running\n");
    std::fflush(stdout);
    QElapsedTimer started;
    started.start();
    auto handle = job->start();
    if (!spinUntil([&] { return handle->outcome().has_value(); }, 600000)) return 6;
    const VideoUploadJob::Outcome outcome = *handle->outcome();
    if (outcome.kind != VideoUploadJob::Outcome::Kind::Saved) {
        say(QStringLiteral("child: ended without saving: ") + outcome.reason);
        return 2;
    }
    say(QStringLiteral("child: saved after %1 ms").arg(started.elapsed()));
    return 0;
}

// ---- parent ---------------------------------------------------------------------------------------

bool makeCapture(const QString& path, int seconds) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=30", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=16000", "-t", QString::number(seconds), "-vf", "noise=alls=25:allf=t",
                  "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20", "-c:a", "aac", "-movflags",
                  "+frag_keyframe+empty_moov", path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool fastStartCopy(const QString& source, const QString& destination) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), fastStartArguments(source, destination));
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The offsets of the top-level boxes "moov" and "mdat"; -1 when missing.
std::pair<qint64, qint64> indexAndMediaOffsets(const QByteArray& file) {
    qint64 moov = -1, mdat = -1, offset = 0;
    while (offset + 8 <= file.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.constData() + offset);
        quint64 size = (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | quint64(p[3]);
        const QByteArray type = file.mid(offset + 4, 4);
        if (size == 1 && offset + 16 <= file.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | p[i];
        } else if (size == 0) {
            size = quint64(file.size() - offset);
        }
        if (type == "moov" && moov < 0) moov = offset;
        if (type == "mdat" && mdat < 0) mdat = offset;
        if (size < 8) break;
        offset += qint64(size);
    }
    return {moov, mdat};
}

bool probes(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0) return false;
    return ffprobe.readAllStandardOutput().trimmed().toDouble() > 0;
}

// What the manifest on disk says was stored, at a moment.
struct StoredSoFar {
    QString uploadId;
    QSet<QString> parts;
    qsizetype requestsBefore = 0; // requests the service had received at that moment
};

std::optional<StoredSoFar> readStored(const QString& spoolRoot, qsizetype requests) {
    for (const QString& entry : QDir(spoolRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(spoolRoot + u'/' + entry + QStringLiteral("/manifest.json"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const auto manifest = pemmo::VideoManifest::decode(file.readAll());
        if (!manifest || !manifest->uploadId) continue;
        StoredSoFar stored{*manifest->uploadId, {}, requests};
        for (const auto& [number, etag] : manifest->etags) stored.parts.insert(number);
        return stored;
    }
    return std::nullopt;
}

int runParent(const QCommandLineParser& args) {
    const int kills = args.value("kills").toInt();
    const quint32 seed = args.value("seed").toUInt();
    QRandomGenerator random(seed);
    QTemporaryDir work;
    work.setAutoRemove(!args.isSet("keep"));
    const QString capture = work.path() + QStringLiteral("/capture.mp4");
    const QString expectedPath = work.path() + QStringLiteral("/expected.mp4");
    const QString spoolRoot = work.path() + QStringLiteral("/video");
    if (!makeCapture(capture, args.value("seconds").toInt()) || !fastStartCopy(capture, expectedPath)) {
        say(QStringLiteral("ffmpeg could not make the capture"));
        return 1;
    }
    QFile expectedFile(expectedPath);
    if (!expectedFile.open(QIODevice::ReadOnly)) return 1;
    const QByteArray expected = expectedFile.readAll();

    pemmo::VideoManifest manifest;
    manifest.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    manifest.ownerId = QStringLiteral("user-1");
    manifest.eventId = QStringLiteral("event-resume");
    manifest.recordingId = QStringLiteral("recording-1");
    manifest.createdAt = QDateTime::currentDateTimeUtc();
    manifest.stage = pemmo::VideoManifest::Stage::Captured;
    manifest.width = 640;
    manifest.height = 360;
    manifest.durationSeconds = args.value("seconds").toInt();
    const auto spool = pemmo::VideoSpool::create(manifest, spoolRoot);
    if (!spool || !QFile::copy(capture, (*spool)->capturePath())) return 1;

    pemmo::dev::DevService service;
    if (auto started = service.start(); !started) {
        say(QStringLiteral("devservice: ") + started.error());
        return 1;
    }
    auto* video = pemmo::dev::RecordingVideo::of(service);
    // Parts of 1 MiB: a few dozen requests, so that the kills land all over the upload.
    video->ticket = QJsonObject{{QStringLiteral("part_size_bytes"), 1 << 20}, {QStringLiteral("min_part_size_bytes"), 1 << 18}};
    video->attachPending = 2;
    // Each part takes a moment on the storage, so that kills also land while a part is in flight.
    service.injectFault(QStringLiteral("PUT"), pemmo::dev::RecordingVideo::kStoragePattern, pemmo::dev::Fault::delay(20ms),
                        pemmo::dev::Times::always());
    qputenv("PEMMO_VIDEO_RESUME_TOKEN", pemmo::dev::AuthModule::of(service)->issueAccessToken().toUtf8());
    say(QStringLiteral("capture %1 bytes, upload file %2 bytes, %3 kills, seed %4")
                  .arg(QFileInfo(capture).size()).arg(expected.size()).arg(kills).arg(seed));

    std::vector<StoredSoFar> checkpoints;
    int killed = 0;
    bool finished = false;
    for (int run = 0; run <= kills && !finished; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--child", "--rest", service.restUrl(QString()).toString(QUrl::StripTrailingSlash), "--spool", spoolRoot});
        if (!child.waitForStarted(10000)) return 1;
        const bool last = run == kills;
        // A random moment: while the file to upload is being made (a fifth of the runs), at the
        // k-th request the service receives from this run, or a random time after its first
        // request. The more kills asked for, the earlier each run dies, so that they all land
        // before the upload is through (a whole upload is about 60 requests and a few seconds).
        enum class Plan { Preparing, AtRequest, AfterFirstRequest };
        const quint32 draw = random.bounded(5);
        const Plan plan = draw == 0 ? Plan::Preparing : draw < 3 ? Plan::AtRequest : Plan::AfterFirstRequest;
        const qsizetype requestsBefore = service.requests().size();
        const int killAtRequest = 1 + int(random.bounded(std::max(2, 64 / (kills + 1))));
        const qint64 killAfter = plan == Plan::Preparing ? 20 + random.bounded(300)
                                                         : 5 + random.bounded(std::max(100, 3000 / (kills + 1)));
        QElapsedTimer clock;
        bool timing = false;
        QByteArray output;
        const bool exited = spinUntil([&] {
            if (child.state() == QProcess::NotRunning) return true;
            const qsizetype requests = service.requests().size() - requestsBefore;
            if (!timing) {
                output += child.readAllStandardOutput();
                if ((plan == Plan::Preparing && output.contains("running")) || (plan == Plan::AfterFirstRequest && requests > 0)) {
                    timing = true;
                    clock.start();
                }
            }
            if (last) return false;
            if (plan == Plan::AtRequest) return requests >= killAtRequest;
            return timing && clock.elapsed() >= killAfter;
        }, last ? 600000 : 120000) && child.state() == QProcess::NotRunning;
        if (!exited) {
            child.kill(); // SIGKILL
            spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60000);
            if (last) {
                say(QStringLiteral("the last run did not finish"));
                return 1;
            }
            ++killed;
            const qsizetype requests = service.requests().size() - requestsBefore;
            say(plan == Plan::AtRequest ? QStringLiteral("run %1 killed at request %2").arg(run).arg(requests)
                                              : QStringLiteral("run %1 killed %2 ms after %3, %4 requests")
                                                    .arg(run).arg(killAfter)
                                                    .arg(plan == Plan::Preparing ? QStringLiteral("starting") : QStringLiteral("its first request"))
                                                    .arg(requests));
            if (auto stored = readStored(spoolRoot, service.requests().size())) checkpoints.push_back(*stored);
            continue;
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            say(QStringLiteral("run %1 failed with status %2").arg(run).arg(child.exitCode()));
            return 1;
        }
        finished = true;
    }
    if (!finished) return 1;

    QStringList completed;
    for (const QString& id : video->uploadIds()) {
        if (video->upload(id)->status == u"completed") completed.append(id);
    }
    if (completed.size() != 1) {
        say(QStringLiteral("expected one completed upload, found %1").arg(completed.size()));
        return 1;
    }
    const auto* upload = video->upload(completed.first());
    if (!upload->attached) {
        say(QStringLiteral("the upload was not attached"));
        return 1;
    }
    if (video->assembled(upload->id) != expected) {
        say(QStringLiteral("the assembled file (%1 bytes) differs from the fast-start copy (%2 bytes)")
                      .arg(video->assembled(upload->id).size()).arg(expected.size()));
        return 1;
    }
    // After each kill, no part the manifest held an ETag for went to storage again.
    int resent = 0;
    const auto& requests = service.requests();
    for (const StoredSoFar& stored : checkpoints) {
        for (qsizetype i = stored.requestsBefore; i < requests.size(); ++i) {
            const auto& r = requests[i];
            if (r.method == u"PUT" && r.param(QStringLiteral("upload")) == stored.uploadId &&
                stored.parts.contains(r.param(QStringLiteral("part"))))
                ++resent;
        }
    }
    if (resent > 0) {
        say(QStringLiteral("%1 parts with a recorded ETag were sent again").arg(resent));
        return 1;
    }
    const QString assembledPath = work.path() + QStringLiteral("/assembled.mp4");
    const auto [moov, mdat] = indexAndMediaOffsets(video->assembled(upload->id));
    if (moov < 0 || mdat < 0 || moov > mdat || !video->writeAssembled(upload->id, assembledPath) || !probes(assembledPath)) {
        say(QStringLiteral("the assembled file is not a fast-start MP4 that ffprobe reads (moov %1, mdat %2)").arg(moov).arg(mdat));
        return 1;
    }
    if (!QDir(spoolRoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) {
        say(QStringLiteral("the spool is still there"));
        return 1;
    }
    say(QStringLiteral("ok: %1 kills, %2 parts, %3 storage PUTs, %4 uploads opened, file identical to the fast-start copy")
                  .arg(killed).arg(upload->parts.size()).arg(service.requestCount("PUT", pemmo::dev::RecordingVideo::kStoragePattern))
                  .arg(video->uploadIds().size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pemmo::L10n::setLanguage(QStringLiteral("en"));
    QCommandLineParser args;
    args.addOptions({{"kills", "SIGKILLs before the last run", "N", "5"},
                     {"seed", "seed of the kill moments", "S", "1"},
                     {"seconds", "length of the capture", "SECONDS", "6"},
                     {"keep", "keep the work folder"},
                     {"child", "run as the uploading child"},
                     {"rest", "REST base of the service", "URL"},
                     {"spool", "spool root", "DIR"}});
    args.process(app);
    return args.isSet("child") ? runChild(args) : runParent(args);
}

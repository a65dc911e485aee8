// upload-crash-resume: feeds a prepared WebM stream through a real SegmentUploader in a child
// process, kills the child with SIGKILL at random moments, restarts it from the spool each time,
// and lets the last run finish. Passes (exit status 0) only when the recording the development
// service finalized is byte-identical to the input, with every segment number once and no gap.
//
//   upload-crash-resume --kills N --seed S [--seconds AUDIO_SECONDS] [--keep] [--die-after-save]
//
// A run can be killed after the service confirmed the recording and the spool was removed, but
// before it could report success: the next run then finds no spool. That is a finished recording,
// not a run that never started, and the driver tells the two apart by asking the service. With
// --die-after-save the first run kills itself at exactly that moment.
//
// The child mode (--child ...) is what the parent starts; it is not meant to be run by hand.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>

#include "UploadFixture.h"
#include "capture/SegmentUploader.h"
#include "devservice/DevService.h"
#include "devservice/modules/RecordingStreams.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"

using namespace pemmo;
using namespace std::chrono_literals;
using uploadfixture::say;
using uploadfixture::spinUntil;

namespace {

// ---- child ------------------------------------------------------------------------------------

QCoro::Task<int> childRun(QString restBase, QString spoolRoot, QString inputPath, qint64 feedMs, bool dieAfterSave) {
    QFile inputFile(inputPath);
    if (!inputFile.open(QIODevice::ReadOnly)) co_return 3;
    const QByteArray input = inputFile.readAll();

    const std::unique_ptr<APIClient> api = uploadfixture::fixedTokenClient(restBase);
    SegmentUploaderOptions options;
    options.spoolRoot = spoolRoot;
    options.finalizePollInterval = 100ms;

    // The spool of an earlier run, if one was left (a folder without a readable manifest is a run
    // killed before its stream was recorded locally: it is started afresh).
    std::unique_ptr<SegmentUploader> uploader;
    qint64 offset = 0;
    for (const DiskSpool::Found& found : DiskSpool::scan(spoolRoot)) {
        auto resumed = SegmentUploader::resume(*api, found.manifest, spoolRoot, 100ms, options);
        if (!resumed) {
            say(QStringLiteral("child: cannot resume: ") + resumed.error().localizedDescription());
            co_return 4;
        }
        uploader = std::move(*resumed);
        offset = QFileInfo(uploader->spoolDirectory() + QStringLiteral("/stream.webm")).size();
        say(QStringLiteral("child: resumed %1 at byte %2").arg(*uploader->streamId()).arg(offset));
        break;
    }
    if (!uploader) {
        uploader = std::make_unique<SegmentUploader>(*api, QStringLiteral("event-crash"), std::nullopt,
                                                     QStringLiteral("owner-1"), QStringLiteral("Crash test"), options);
        co_await uploader->start(QStringLiteral("meeting_audio"));
        say(QStringLiteral("child: opened %1").arg(*uploader->streamId()));
    }
    if (offset > 0) {
        // What survived the kills must be exactly the beginning of the input.
        QFile spooled(uploader->spoolDirectory() + QStringLiteral("/stream.webm"));
        if (offset > input.size() || !spooled.open(QIODevice::ReadOnly) || spooled.readAll() != input.left(offset)) {
            say(QStringLiteral("child: the spool is not a prefix of the input"));
            co_return 5;
        }
    }

    // Feed the rest as the audio archive would: small pieces, steadily, at a rate that makes the
    // whole input take `feedMs` of wall time however busy the machine is (long enough for the
    // kills asked for to land while bytes still arrive). The parent starts its kill clock at the
    // "feeding" line.
    std::printf("feeding\n");
    std::fflush(stdout);
    const double bytesPerMs = double(input.size()) / double(std::max<qint64>(1, feedMs));
    const qint64 startOffset = offset;
    QElapsedTimer feeding;
    feeding.start();
    while (offset < input.size()) {
        const qint64 due = std::min<qint64>(input.size(), startOffset + qint64(bytesPerMs * double(feeding.elapsed())));
        if (due > offset) {
            uploader->append(input.mid(offset, due - offset));
            offset = due;
        }
        co_await sleepFor(5ms);
    }
    const auto saved = co_await uploader->finish(input.size() / 3000);
    if (dieAfterSave) std::raise(SIGKILL); // as a kill right after the spool was removed
    say(QStringLiteral("child: saved %1").arg(saved.recordingId));
    co_return 0;
}

int runChild(const QCommandLineParser& args) {
    int status = -1;
    [](QString rest, QString spool, QString input, qint64 feedMs, bool die, int* out) -> QCoro::Task<void> {
        try {
            *out = co_await childRun(rest, spool, input, feedMs, die);
        } catch (const std::exception& e) {
            say(QStringLiteral("child: failed: ") + describeFailure(e));
            *out = 2;
        }
    }(args.value("rest"), args.value("spool"), args.value("input"), args.value("feed-ms").toLongLong(),
      args.isSet("die-after-save"), &status);
    spinUntil([&] { return status >= 0; }, 120000);
    return status < 0 ? 6 : status;
}

// ---- parent -----------------------------------------------------------------------------------

// The stream the service completed, once one is; and whether a spool of it is still on disk.
std::optional<QString> completedStream(const dev::RecordingStreams& streams) {
    for (const QString& id : streams.streamIds()) {
        if (streams.stream(id)->status == QStringLiteral("completed")) return id;
    }
    return std::nullopt;
}

bool spooled(const QString& spoolRoot, const QString& streamId) {
    for (const DiskSpool::Found& found : DiskSpool::scan(spoolRoot)) {
        if (found.manifest.streamId == streamId) return true;
    }
    return false;
}

bool probes(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0) return false;
    return ffprobe.readAllStandardOutput().trimmed().toDouble() > 0;
}

int runParent(const QCommandLineParser& args) {
    const int kills = args.value("kills").toInt();
    const quint32 seed = args.value("seed").toUInt();
    const int seconds = args.value("seconds").toInt();
    QRandomGenerator random(seed);
    QTemporaryDir work;
    work.setAutoRemove(!args.isSet("keep"));
    const QString spoolRoot = work.path() + QStringLiteral("/spool");
    QDir().mkpath(spoolRoot);
    const QByteArray input = uploadfixture::prepareWebM(work.path(), seconds);
    if (input.isEmpty()) return 1;

    dev::DevServiceOptions options;
    dev::DevService service(options);
    if (auto started = service.start(); !started) {
        say(QStringLiteral("devservice: ") + started.error());
        return 1;
    }
    auto* streams = dev::RecordingStreams::of(service);
    streams->finalizePolls = 2;
    say(QStringLiteral("input %1 bytes, %2 kills, seed %3").arg(input.size()).arg(kills).arg(seed));

    int killed = 0;
    bool finished = false;
    const bool dieAfterSave = args.isSet("die-after-save");
    for (int run = 0; run <= kills && !finished; ++run) {
        // A run killed after the service confirmed the recording and its spool was removed left
        // a finished recording: another run would open a second stream for the same audio.
        if (const auto done = completedStream(*streams); done && !spooled(spoolRoot, *done)) {
            say(QStringLiteral("run %1 not needed: %2 was completed before the last kill").arg(run).arg(*done));
            finished = true;
            break;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList childArgs{"--child", "--rest", service.restUrl(QString()).toString(QUrl::StripTrailingSlash),
                              "--spool", spoolRoot, "--input", work.path() + QStringLiteral("/input.webm"),
                              "--feed-ms", QString::number(std::max(2000, kills * 250))};
        const bool diesAfterSave = dieAfterSave && run == 0;
        if (diesAfterSave) childArgs.append(QStringLiteral("--die-after-save"));
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        if (!child.waitForStarted(10000)) return 1;
        const bool last = run == kills || diesAfterSave;
        // A random moment: every run dies after a random time, half of them earlier if the
        // service receives their k-th request first (mid-upload, before the answer reaches the
        // child). A resumed run sends nothing until it finishes, so a wait for requests alone
        // would let it feed everything left.
        const int requestsBefore = int(service.requests().size());
        const bool byRequest = random.bounded(2) == 1;
        const int killAtRequest = 1 + int(random.bounded(5));
        const qint64 killAfter = last ? 300000 : 50 + random.bounded(750);
        // The time counts from the moment the child starts feeding, so that a slow start on a
        // busy machine does not eat every run.
        QElapsedTimer clock;
        bool feeding = false;
        QByteArray childOutput;
        const bool exited = spinUntil([&] {
            if (child.state() == QProcess::NotRunning) return true;
            if (!feeding && (childOutput += child.readAllStandardOutput()).contains("feeding")) {
                feeding = true;
                clock.start();
            }
            if (last) return false;
            if (byRequest && int(service.requests().size()) - requestsBefore >= killAtRequest) return true;
            return feeding && clock.elapsed() >= killAfter;
        }, last ? killAfter : 60000) && child.state() == QProcess::NotRunning;
        if (!exited) {
            if (last) {
                say(QStringLiteral("the last run did not finish"));
                child.kill();
                child.waitForFinished();
                return 1;
            }
            child.kill(); // SIGKILL
            spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60000);
            ++killed;
            const int requests = int(service.requests().size()) - requestsBefore;
            say(byRequest && requests >= killAtRequest ? QStringLiteral("run %1 killed at request %2").arg(run).arg(killAtRequest)
                                                       : QStringLiteral("run %1 killed after %2 ms").arg(run).arg(killAfter));
            continue;
        }
        if (diesAfterSave && child.exitStatus() == QProcess::CrashExit) {
            ++killed;
            say(QStringLiteral("run %1 died right after saving").arg(run));
            continue;
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            say(QStringLiteral("run %1 failed with status %2").arg(run).arg(child.exitCode()));
            return 1;
        }
        finished = true;
    }
    if (!finished && completedStream(*streams) && !spooled(spoolRoot, *completedStream(*streams))) finished = true;
    if (!finished) return 1;

    QStringList completed;
    for (const QString& id : streams->streamIds()) {
        if (streams->stream(id)->status == QStringLiteral("completed")) completed.append(id);
    }
    if (completed.size() != 1) {
        say(QStringLiteral("expected one finished recording, found %1").arg(completed.size()));
        return 1;
    }
    const auto* stream = streams->stream(completed.first());
    qint64 expected = 1;
    for (const auto& [seq, bytes] : stream->segments) {
        if (seq != expected++) {
            say(QStringLiteral("gap before segment %1").arg(seq));
            return 1;
        }
    }
    if (stream->recording != input) {
        say(QStringLiteral("the recording (%1 bytes) differs from the input (%2 bytes)").arg(stream->recording.size()).arg(input.size()));
        return 1;
    }
    const QString recordingPath = work.path() + QStringLiteral("/recording.webm");
    if (!streams->writeRecording(completed.first(), recordingPath) || !probes(recordingPath)) {
        say(QStringLiteral("ffprobe cannot read the recording"));
        return 1;
    }
    if (!QDir(spoolRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(completed.first()).isEmpty()) {
        say(QStringLiteral("the spool of the saved recording is still there"));
        return 1;
    }
    say(QStringLiteral("ok: %1 kills, %2 segments, %3 repeated uploads, recording identical to the input")
            .arg(killed).arg(stream->segments.size()).arg(stream->repeatedPuts));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    QCommandLineParser args;
    args.addOptions({{"kills", "SIGKILLs before the last run", "N", "5"},
                     {"seed", "seed of the kill times", "S", "1"},
                     {"seconds", "length of the prepared audio", "SECONDS", "600"},
                     {"keep", "keep the work folder"},
                     {"die-after-save", "the first run kills itself right after saving"},
                     {"child", "run as the uploading child"},
                     {"rest", "REST base of the service", "URL"},
                     {"spool", "spool root", "DIR"},
                     {"input", "the WebM stream to feed", "FILE"},
                     {"feed-ms", "how long feeding the whole input takes", "MS", "2000"}});
    args.process(app);
    return args.isSet("child") ? runChild(args) : runParent(args);
}

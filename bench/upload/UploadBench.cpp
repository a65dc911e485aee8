// Uploads a real recording stream (a WebM tone encoded by ffmpeg at the archive's 24 kb/s: about
// 11 MB for an hour) through a SegmentUploader to pemmo-devservice, which runs as its own process
// so that what it keeps does not count here. The stream is handed over in pieces as the audio
// archive does (about one per second of audio) but as fast as the upload takes it: the next
// minute is appended once all but the last segment cut are acknowledged, so the uploader holds
// about two segments at most.
//
//   bench_upload [--minutes 60] [--piece-bytes 3000]
//
// Prints wall time, CPU time and memory (resident set at a quarter and at the end, and the peak),
// which must not grow with the length of the recording beyond the unacknowledged bytes.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "UploadFixture.h"
#include "capture/SegmentUploader.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"

using namespace pemmo;
using namespace std::chrono_literals;

namespace {

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    QCommandLineParser args;
    args.addOptions({{"minutes", "length of the recording", "MINUTES", "60"},
                     {"piece-bytes", "bytes per second of audio", "BYTES", "3000"}});
    args.process(app);
    const int minutes = args.value("minutes").toInt();
    const int pieceBytes = args.value("piece-bytes").toInt();

    QTemporaryDir work;
    const QByteArray stream = uploadfixture::prepareWebM(work.path(), minutes * 60);
    if (stream.isEmpty()) return 1;

    QProcess devservice;
    devservice.start(QStringLiteral(PEMMO_DEVSERVICE_PROGRAM), {"--rest-port", "0", "--ws-port", "0", "--web-port", "0"});
    QByteArray banner;
    if (!uploadfixture::spinUntil([&] {
            banner += devservice.readAllStandardOutput();
            return banner.contains('\n');
        }, 20000)) {
        std::fprintf(stderr, "pemmo-devservice did not start\n");
        return 1;
    }
    const QByteArray port = banner.mid(banner.indexOf("rest=") + 5).split(' ').first();
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);

    const std::unique_ptr<APIClient> api = uploadfixture::fixedTokenClient(base);
    QTemporaryDir spool;
    SegmentUploaderOptions options;
    options.spoolRoot = spool.path();
    options.finalizePollInterval = 50ms;
    SegmentUploader uploader(*api, QStringLiteral("event-bench"), std::nullopt, std::nullopt, std::nullopt, options);
    qint64 maxPending = 0;
    uploader.onState = [&](const SegmentUploader::State& s) { maxPending = std::max(maxPending, s.pendingBytes); };

    const qint64 rssBefore = residentKiB();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int status = -1;
    qint64 rssQuarter = 0;
    QString recordingId;
    [](SegmentUploader& up, const QByteArray& input, int minutes, int pieceBytes, qint64* quarter, QString* id,
       int* out) -> QCoro::Task<void> {
        try {
            co_await up.start(QStringLiteral("meeting_audio"));
            // Every segment is the first whole number of pieces that reaches the cut size.
            const qint64 segmentBytes = (SegmentUploader::kCutBytes + pieceBytes - 1) / pieceBytes * pieceBytes;
            const qint64 minuteBytes = (input.size() + minutes - 1) / std::max(1, minutes);
            qint64 appended = 0;
            for (int minute = 0; minute < minutes && appended < input.size(); ++minute) {
                const qint64 end = std::min<qint64>(input.size(), appended + minuteBytes);
                while (appended < end) {
                    const QByteArray piece = input.mid(appended, std::min<qint64>(pieceBytes, end - appended));
                    up.append(piece);
                    appended += piece.size();
                }
                // Before the next minute, wait until at most one cut segment is unacknowledged, as
                // a source in real time would (a minute of audio is far less than a segment takes
                // to upload on loopback).
                const qint64 cuts = appended / segmentBytes;
                while (up.state().kind == SegmentUploader::State::Kind::Streaming && up.state().lastSeq < cuts - 1) {
                    co_await sleepFor(1ms);
                }
                if (minute + 1 == minutes / 4) *quarter = residentKiB();
            }
            const auto saved = co_await up.finish(minutes * 60);
            *id = saved.recordingId;
            *out = 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "upload failed: %s\n", qPrintable(describeFailure(e)));
            *out = 1;
        }
    }(uploader, stream, minutes, pieceBytes, &rssQuarter, &recordingId, &status);
    uploadfixture::spinUntil([&] { return status >= 0; }, 600000);
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    devservice.terminate();
    devservice.waitForFinished(5000);
    if (status != 0) return 1;

    const double megabytes = double(stream.size()) / 1e6;
    std::printf("recording: %d min, %.1f MB in %d-byte pieces, recording %s\n", minutes, megabytes, pieceBytes,
                qPrintable(recordingId));
    std::printf("wall time: %.2f s (%.1f MB/s)\n", wallSeconds, megabytes / wallSeconds);
    std::printf("cpu time:  %.2f s\n", cpu);
    std::printf("resident:  %lld KiB before, %lld KiB at a quarter, %lld KiB at the end; peak %ld KiB\n",
                (long long)rssBefore, (long long)rssQuarter, (long long)residentKiB(), usage.ru_maxrss);
    std::printf("largest unacknowledged: %lld bytes\n", (long long)maxPending);
    return 0;
}

// Uploads a recording stream of the archive's size (24 kb/s: about 11 MB for an hour) through a
// real SegmentUploader to pemmo-devservice, which runs as its own process so that what it keeps
// does not count here. The stream is handed over as the audio archive does (one piece per second
// of audio) but as fast as the upload takes it: the next minute of audio is appended once all
// but the last segment cut are acknowledged, so the uploader holds about two segments at most.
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
#include <cstdio>
#include <sys/resource.h>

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

bool spin(const std::function<bool()>& done, qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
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

    QProcess devservice;
    devservice.start(QStringLiteral(PEMMO_DEVSERVICE_PROGRAM), {"--rest-port", "0", "--ws-port", "0", "--web-port", "0"});
    QByteArray banner;
    if (!spin([&] {
            banner += devservice.readAllStandardOutput();
            return banner.contains('\n');
        }, 20000)) {
        std::fprintf(stderr, "pemmo-devservice did not start\n");
        return 1;
    }
    const QByteArray port = banner.mid(banner.indexOf("rest=") + 5).split(' ').first();
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);

    Environment environment{QStringLiteral("development"), QUrl(base), QUrl(base), QUrl(base)};
    APIClient api(environment, HTTPSession::forService(),
                  []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token-1"); },
                  []() -> QCoro::Task<bool> { co_return false; });
    QTemporaryDir spool;
    SegmentUploaderOptions options;
    options.spoolRoot = spool.path();
    options.finalizePollInterval = 50ms;
    SegmentUploader uploader(api, QStringLiteral("event-bench"), std::nullopt, std::nullopt, std::nullopt, options);
    qint64 maxPending = 0;
    uploader.onState = [&](const SegmentUploader::State& s) { maxPending = std::max(maxPending, s.pendingBytes); };

    const qint64 rssBefore = residentKiB();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int status = -1;
    qint64 rssQuarter = 0;
    QString recordingId;
    [](SegmentUploader& up, int minutes, int pieceBytes, qint64* quarter, QString* id, int* out) -> QCoro::Task<void> {
        try {
            co_await up.start(QStringLiteral("meeting_audio"));
            QByteArray piece(pieceBytes, Qt::Uninitialized);
            for (int i = 0; i < pieceBytes; ++i) piece[i] = char(i * 131);
            // Every segment is the first whole number of pieces that reaches the cut size.
            const qint64 segmentBytes = (SegmentUploader::kCutBytes + pieceBytes - 1) / pieceBytes * pieceBytes;
            qint64 appended = 0;
            for (int minute = 0; minute < minutes; ++minute) {
                for (int second = 0; second < 60; ++second) up.append(piece);
                appended += 60LL * pieceBytes;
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
    }(uploader, minutes, pieceBytes, &rssQuarter, &recordingId, &status);
    spin([&] { return status >= 0; }, 600000);
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    devservice.terminate();
    devservice.waitForFinished(5000);
    if (status != 0) return 1;

    const double megabytes = double(minutes) * 60 * pieceBytes / 1e6;
    std::printf("recording: %d min, %.1f MB in %d-byte pieces, recording %s\n", minutes, megabytes, pieceBytes,
                qPrintable(recordingId));
    std::printf("wall time: %.2f s (%.1f MB/s)\n", wallSeconds, megabytes / wallSeconds);
    std::printf("cpu time:  %.2f s\n", cpu);
    std::printf("resident:  %lld KiB before, %lld KiB at a quarter, %lld KiB at the end; peak %ld KiB\n",
                (long long)rssBefore, (long long)rssQuarter, (long long)residentKiB(), usage.ru_maxrss);
    std::printf("largest unacknowledged: %lld bytes\n", (long long)maxPending);
    return 0;
}

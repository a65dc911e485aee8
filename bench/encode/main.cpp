// pemmo-encode INPUT.raw OUTPUT.webm
//
// Reads 16 kHz mono s16le PCM and feeds it, in the mixer's 150 ms chunks, to the same AudioArchive
// the application records with; writes the header and every Cluster to OUTPUT, then prints the
// process's CPU seconds and peak resident memory (getrusage). At most a few seconds of audio are
// in flight at once, so memory stays flat however long the input is.
#include <QCoreApplication>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>

#include "capture/AudioArchive.h"

using namespace pemmo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.raw OUTPUT.webm\n", argv[0]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }

    std::mutex mutex;
    std::condition_variable progressed;
    qint64 secondsOut = 0;
    bool writeFailed = false;
    auto archive = AudioArchive::create([&](const QByteArray& cluster) {
        const bool ok = std::fwrite(cluster.constData(), 1, size_t(cluster.size()), out) == size_t(cluster.size());
        std::lock_guard lock(mutex);
        writeFailed |= !ok;
        ++secondsOut;
        progressed.notify_one();
    });
    if (!archive) {
        std::fprintf(stderr, "%s\n", qPrintable((archive.error()).localizedDescription()));
        return 1;
    }
    const QByteArray& header = (*archive)->header();
    std::fwrite(header.constData(), 1, size_t(header.size()), out);

    constexpr qint64 kInFlightSeconds = 3;
    std::vector<qint16> chunk(2400);
    qint64 samplesIn = 0;
    for (;;) {
        const size_t n = std::fread(chunk.data(), sizeof(qint16), chunk.size(), in);
        if (n == 0) break;
        (*archive)->append(std::span<const qint16>(chunk.data(), n));
        samplesIn += qint64(n);
        std::unique_lock lock(mutex);
        progressed.wait(lock, [&] { return samplesIn / 16000 - secondsOut <= kInFlightSeconds; });
    }
    std::fclose(in);

    bool finished = false;
    [](AudioArchive& a, bool& done) -> QCoro::Task<void> {
        co_await a.finish();
        done = true;
        QCoreApplication::quit();
    }(**archive, finished);
    if (!finished) QCoreApplication::exec();
    archive->reset();
    const bool closed = std::fclose(out) == 0;
    if (writeFailed || !closed) {
        std::fprintf(stderr, "%s: write failed\n", argv[2]);
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                       double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    std::printf("audio_seconds %.3f\ncpu_seconds %.3f\npeak_rss_kb %ld\n", double(samplesIn) / 16000.0, cpu,
                usage.ru_maxrss);
    return 0;
}

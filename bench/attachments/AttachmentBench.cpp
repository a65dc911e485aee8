// Preparing a 6000 × 4000 PNG of about 30 MB as an attachment: one decode, the 96-pixel preview
// and the 2048-pixel JPEG. Goal: under 3 s of CPU on one core, and a peak of resident memory
// below twice the decoded picture plus the file. The peak is measured by resetting the kernel's
// high-water mark (/proc/self/clear_refs) before each preparation.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>

#include "assistant/OruAttachment.h"

namespace {

// A photo-like picture: smooth colour gradients with enough grain that PNG cannot squeeze it
// much, so the file lands near 30 MB.
QByteArray attachmentBenchPhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(48u));
            line[x] = qRgb((x * 255 / width + grain) & 0xFF, (y * 255 / height + grain) & 0xFF, (128 + grain) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

long attachmentBenchStatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool attachmentBenchResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void BM_PrepareLargePhoto(benchmark::State& state) {
    static const QByteArray file = attachmentBenchPhoto(6000, 4000);
    const double decodedMB = 6000.0 * 4000 * 4 / 1048576;
    const double fileMB = double(file.size()) / 1048576;
    double peakMB = 0;
    for (auto _ : state) {
        const bool measured = attachmentBenchResetPeak();
        const long before = attachmentBenchStatusKiB("VmRSS");
        auto prepared = pemmo::OruAttachment::fromData(QStringLiteral("photo.png"), file);
        if (!prepared) {
            state.SkipWithError("preparation refused the photo");
            break;
        }
        benchmark::DoNotOptimize(prepared);
        if (measured) peakMB = std::max(peakMB, double(attachmentBenchStatusKiB("VmHWM") - before) / 1024);
    }
    state.counters["file_MB"] = fileMB;
    state.counters["peak_MB"] = peakMB;
    state.counters["peak_goal_MB"] = 2 * decodedMB + fileMB;
}
BENCHMARK(BM_PrepareLargePhoto)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

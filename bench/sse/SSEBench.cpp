// The event-stream reader (ChunkStream → SSEFrames) fed 16-byte pieces, as a slow connection
// delivers them: one huge event, or many small ones, of 1 to 10 MB in all. Its cost must grow
// linearly with the body (compare the time per byte across sizes, and the fitted complexity).
// For contrast, a reader that decodes and searches its whole buffer on every piece, on small
// bodies only: its time per byte grows with the size of the event.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <malloc.h>

#include "foundation/SSEFrames.h"

namespace {

using namespace pemmo;

constexpr qsizetype kPiece = 16;

// One event whose data is a text delta of `size` bytes in all.
QByteArray oneEvent(qsizetype size) {
    const QByteArray head = "data: {\"type\":\"text_delta\",\"text\":\"";
    const QByteArray tail = "\"}\n\n";
    QByteArray text;
    text.reserve(size);
    const QByteArray word = "caf\xC3\xA9 \xE2\x86\x92 ";
    while (text.size() + word.size() < size - head.size() - tail.size()) text.append(word);
    return head + text + tail;
}

// Events of about 200 bytes, `size` bytes in all.
QByteArray manyEvents(qsizetype size) {
    const QByteArray event = "data: {\"type\":\"text_delta\",\"text\":\"" + QByteArray(150, 'x') + "\"}\r\n\r\n";
    QByteArray body;
    body.reserve(size + event.size());
    while (body.size() < size) body.append(event);
    return body;
}

QList<QByteArray> pieces(const QByteArray& body) {
    QList<QByteArray> list;
    list.reserve(body.size() / kPiece + 1);
    for (qsizetype at = 0; at < body.size(); at += kPiece) list.append(body.mid(at, kPiece));
    return list;
}

QCoro::Task<void> countFrames(SSEFrames& frames, int& count) {
    count = 0;
    for (;;) {
        const std::optional<JSONValue> frame = co_await frames.next();
        if (!frame) break;
        ++count;
    }
}

// The reader as the application runs it: a reader task resumed by every piece pushed.
int readStream(const QList<QByteArray>& list) {
    auto [stream, producer] = ChunkStream::make();
    SSEFrames frames(std::move(stream));
    int count = -1;
    auto reader = countFrames(frames, count);
    for (const QByteArray& piece : list) producer.push(piece);
    producer.finish();
    return count;
}

void runReader(benchmark::State& state, QByteArray (*make)(qsizetype), int expectedFrames) {
    const qsizetype size = state.range(0);
    const QByteArray body = make(size);
    const QList<QByteArray> list = pieces(body);
    readStream(list); // warm-up: the heap grows to its working size outside the measurement
    for (auto _ : state) {
        int frames = readStream(list); // not const: benchmark 1.8 deprecates DoNotOptimize of a const value
        if (expectedFrames >= 0 && frames != expectedFrames) state.SkipWithError("wrong frame count");
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(body.size());
    state.counters["ns/byte"] = benchmark::Counter(double(body.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReaderOneEvent(benchmark::State& state) {
    runReader(state, oneEvent, 1);
}
BENCHMARK(BM_ReaderOneEvent)
    ->Arg(1 << 20)->Arg(2 << 20)->Arg(5 << 20)->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The cutting alone, without the stream and the reader task around it.
void BM_ParserOneEvent(benchmark::State& state) {
    const QByteArray body = oneEvent(state.range(0));
    const QList<QByteArray> list = pieces(body);
    for (auto _ : state) {
        SSEFrameParser parser;
        std::vector<JSONValue> frames;
        for (const QByteArray& piece : list) parser.push(piece, frames);
        parser.finish(frames);
        if (frames.size() != 1) state.SkipWithError("wrong frame count");
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(body.size());
    state.counters["ns/byte"] = benchmark::Counter(double(body.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParserOneEvent)
    ->Arg(1 << 20)->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ReaderManyEvents(benchmark::State& state) {
    runReader(state, manyEvents, -1);
}
BENCHMARK(BM_ReaderManyEvents)
    ->Arg(1 << 20)->Arg(2 << 20)->Arg(5 << 20)->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A reader that decodes its whole buffer and looks for the last blank line on every piece.
int rescanningReader(const QList<QByteArray>& list) {
    QByteArray buffer;
    int frames = 0;
    for (const QByteArray& piece : list) {
        buffer.append(piece);
        QString text = QString::fromUtf8(buffer);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const qsizetype blank = text.lastIndexOf(QStringLiteral("\n\n"));
        if (blank < 0) continue;
        frames += int(text.left(blank).count(QStringLiteral("\n\n"))) + 1;
        buffer = text.mid(blank + 2).toUtf8();
    }
    return frames;
}

void BM_RescanningReaderOneEvent(benchmark::State& state) {
    const QByteArray body = oneEvent(state.range(0));
    const QList<QByteArray> list = pieces(body);
    for (auto _ : state) benchmark::DoNotOptimize(rescanningReader(list));
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(body.size());
    state.counters["ns/byte"] = benchmark::Counter(double(body.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RescanningReaderOneEvent)
    ->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Arg(128 << 10)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

} // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process: on some virtual machines a fresh page costs far more than
    // the work done on it, and handing each iteration's buffers back to the kernel would measure
    // that instead of the reader.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

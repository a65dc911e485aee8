// Two lanes of 48 kHz stereo float, delivered in 10 ms buffers as an audio server hands them
// over, through the production capture path: Resampler per lane → LaneMixer (push, 150 ms tick)
// → AudioArchive (Opus + WebM on its own queue) → an output that only counts bytes.
//
// BM_CapturePathOneHour: the process's CPU time (all threads) per simulated hour and its share of
// one core at real time; heap allocations per chunk in the steady state on the mixer queue
// (resampling, mixing, the hop to the archive) and on the archive queue (encoding, writing).
// BM_ResampleAndMixOneHour: the lanes and the mixer alone. BM_SerialQueueHop and
// BM_SerialQueueTimerTick: what the two queue mechanisms the path uses once per chunk at real time
// (a queued call to the archive, the mixer's timer) allocate.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <time.h>

#include "capture/AudioArchive.h"
#include "capture/LaneMixer.h"
#include "capture/Resampler.h"

using namespace pemmo;

namespace {

// Heap allocation counters: every malloc, calloc and realloc (operator new and Qt's containers
// end there) counts against the calling thread's counter.
std::atomic<long> otherAllocs{0};
std::atomic<long> mixerAllocs{0};
std::atomic<long> archiveAllocs{0};
thread_local std::atomic<long>* threadCounter = &otherAllocs;

} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t size) {
    threadCounter->fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    threadCounter->fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    threadCounter->fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

constexpr int kRate = 48000;
constexpr int kBufferFrames = 480; // 10 ms
constexpr int kBuffersPerChunk = 15;
constexpr qint64 kChunksPerHour = 3600 * 1000 / 150;
constexpr qint64 kWarmupChunks = 200;

// One second of interleaved stereo float: a voice-band tone with a little noise, per lane.
std::vector<float> laneSignal(double frequency, unsigned seed) {
    std::vector<float> out(size_t(kRate) * 2);
    std::srand(seed);
    for (int i = 0; i < kRate; ++i) {
        const float noise = (float(std::rand()) / float(RAND_MAX) - 0.5f) * 0.02f;
        const float v = 0.3f * float(std::sin(2 * std::numbers::pi * frequency * i / kRate)) + noise;
        out[size_t(2 * i)] = v;
        out[size_t(2 * i + 1)] = v * 0.8f;
    }
    return out;
}

void BM_CapturePathOneHour(benchmark::State& state) {
    const PCMFormat format{kRate, 2, PCMFormat::SampleType::Float32, true};
    const auto micSignal = laneSignal(220, 1);
    const auto meetingSignal = laneSignal(330, 2);
    double cpuSeconds = 0, mixerPerChunk = 0, archivePerChunk = 0, bytesPerHour = 0;

    for (auto _ : state) {
        const double cpuAtStart = processCpuSeconds();
        std::atomic<qint64> bytes{0};
        std::atomic<bool> archiveCounted{false};
        // The archive may lag at most a few seconds, as it would at real time (it would not lag
        // at all); an unpaced producer would only measure how a backlog grows.
        std::mutex mutex;
        std::condition_variable clusterOut;
        qint64 clusters = 0;
        auto archive = AudioArchive::create([&](const QByteArray& cluster) {
            if (!archiveCounted.exchange(true)) threadCounter = &archiveAllocs;
            bytes += cluster.size();
            std::lock_guard lock(mutex);
            ++clusters;
            clusterOut.notify_one();
        });
        if (!archive) {
            state.SkipWithError("no encoder");
            return;
        }
        LaneMixer mixer(Clock::system(), false);
        mixer.setOnChunk([&](const LaneMixer::Chunk& chunk) { (*archive)->append(chunk.monoSamples()); });
        mixer.start();
        Resampler mic, meeting;
        long mixerAtWarmup = 0, archiveAtWarmup = 0;

        // Everything the lanes and the timer would do, on the mixer's queue.
        mixer.queue().sync([&] {
            threadCounter = &mixerAllocs;
            qint64 frame = 0;
            for (qint64 chunk = 0; chunk < kChunksPerHour; ++chunk) {
                if (chunk == kWarmupChunks) {
                    mixerAtWarmup = mixerAllocs.load();
                    archiveAtWarmup = archiveAllocs.load();
                }
                for (int b = 0; b < kBuffersPerChunk; ++b, frame += kBufferFrames) {
                    const qint64 at = frame % kRate; // the one-second signals repeat
                    mixer.push(LaneMixer::Lane::mic,
                               mic.convert(PCMBufferView::interleaved(format, micSignal.data() + 2 * at, kBufferFrames)));
                    mixer.push(LaneMixer::Lane::meeting,
                               meeting.convert(PCMBufferView::interleaved(format, meetingSignal.data() + 2 * at, kBufferFrames)));
                }
                mixer.tick();
                std::unique_lock lock(mutex);
                clusterOut.wait(lock, [&] { return (chunk * 150) / 1000 - clusters <= 3; });
            }
            threadCounter = &otherAllocs;
        });
        const long mixerSteady = mixerAllocs.load() - mixerAtWarmup;
        bool done = false;
        [](AudioArchive& a, bool& finished) -> QCoro::Task<void> {
            co_await a.finish();
            finished = true;
        }(**archive, done);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const long archiveSteady = archiveAllocs.load() - archiveAtWarmup;

        const double steadyChunks = double(kChunksPerHour - kWarmupChunks);
        mixerPerChunk = double(mixerSteady) / steadyChunks;
        archivePerChunk = double(archiveSteady) / steadyChunks;
        bytesPerHour = double(bytes.load());
        mixer.stop();
        cpuSeconds = processCpuSeconds() - cpuAtStart;
    }
    state.counters["mixer_allocs_per_chunk"] = mixerPerChunk;
    state.counters["archive_allocs_per_chunk"] = archivePerChunk;
    state.counters["stream_MB_per_hour"] = bytesPerHour / 1e6;
    state.counters["cpu_seconds_per_hour"] = cpuSeconds;
    // CPU per simulated hour over an hour of real time: the share of one core while recording.
    state.counters["core_percent_at_real_time"] = cpuSeconds / 3600.0 * 100.0;
}
BENCHMARK(BM_CapturePathOneHour)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

// The lanes and the mixer alone (no archive): what resampling and mixing allocate per chunk.
void BM_ResampleAndMixOneHour(benchmark::State& state) {
    const PCMFormat format{kRate, 2, PCMFormat::SampleType::Float32, true};
    const auto micSignal = laneSignal(220, 1);
    const auto meetingSignal = laneSignal(330, 2);
    long steady = 0;
    qint64 monoSum = 0;
    for (auto _ : state) {
        LaneMixer mixer(Clock::system(), false);
        mixer.setOnChunk([&](const LaneMixer::Chunk& chunk) { monoSum += chunk.mono[0]; });
        mixer.start();
        Resampler mic, meeting;
        mixer.queue().sync([&] {
            threadCounter = &mixerAllocs;
            long atWarmup = 0;
            qint64 frame = 0;
            for (qint64 chunk = 0; chunk < kChunksPerHour; ++chunk) {
                if (chunk == kWarmupChunks) atWarmup = mixerAllocs.load();
                for (int b = 0; b < kBuffersPerChunk; ++b, frame += kBufferFrames) {
                    const qint64 at = frame % kRate;
                    mixer.push(LaneMixer::Lane::mic,
                               mic.convert(PCMBufferView::interleaved(format, micSignal.data() + 2 * at, kBufferFrames)));
                    mixer.push(LaneMixer::Lane::meeting,
                               meeting.convert(PCMBufferView::interleaved(format, meetingSignal.data() + 2 * at, kBufferFrames)));
                }
                mixer.tick();
            }
            steady = mixerAllocs.load() - atWarmup;
            threadCounter = &otherAllocs;
        });
        mixer.stop();
    }
    benchmark::DoNotOptimize(monoSum);
    state.counters["allocs_per_chunk"] = double(steady) / double(kChunksPerHour - kWarmupChunks);
}
BENCHMARK(BM_ResampleAndMixOneHour)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

// At real time the archive is idle when a chunk arrives, so every append queues one drain on the
// archive's SerialQueue: what one such hop costs in heap allocations (Qt's queued call).
void BM_SerialQueueHop(benchmark::State& state) {
    SerialQueue queue(QStringLiteral("bench.hop"));
    std::mutex mutex;
    std::condition_variable ran;
    long hops = 0, allocations = 0;
    for (auto _ : state) {
        bool done = false;
        const long before = otherAllocs.load();
        queue.async([&] {
            std::lock_guard lock(mutex);
            done = true;
            ran.notify_one();
        });
        allocations += otherAllocs.load() - before;
        ++hops;
        std::unique_lock lock(mutex);
        ran.wait(lock, [&] { return done; });
    }
    state.counters["allocs_per_hop"] = double(allocations) / double(hops);
}
BENCHMARK(BM_SerialQueueHop);

// The mixer's 150 ms timer: allocations per tick of SerialQueue::every on the queue's thread.
void BM_SerialQueueTimerTick(benchmark::State& state) {
    for (auto _ : state) {
        SerialQueue queue(QStringLiteral("bench.timer"));
        std::atomic<long> ticks{0}, allocations{0};
        long atWarmup = 0;
        std::mutex mutex;
        std::condition_variable ticked;
        queue.sync([&] { threadCounter = &mixerAllocs; });
        const long start = mixerAllocs.load();
        const auto id = queue.every(std::chrono::milliseconds(1), [&] {
            if (++ticks == 20) atWarmup = mixerAllocs.load();
            std::lock_guard lock(mutex);
            ticked.notify_one();
        });
        std::unique_lock lock(mutex);
        ticked.wait(lock, [&] { return ticks >= 220; });
        lock.unlock();
        queue.cancel(id);
        queue.sync([] {});
        allocations = mixerAllocs.load() - atWarmup;
        state.counters["allocs_per_tick"] = double(allocations) / double(ticks - 20);
        Q_UNUSED(start);
    }
}
BENCHMARK(BM_SerialQueueTimerTick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The live session's hot paths.
//   BM_LiveAudioHour/reading: 24,000 chunks (one hour at 150 ms) through sendAudio to the
//     development service on loopback; the main thread's CPU time, its allocations per chunk and
//     the share of one core that an hour of real-time chunks costs.
//   BM_LiveAudioHour/stalled: the same while the service reads nothing (its thread blocked):
//     the process's resident memory must stay flat, as chunks beyond one second are dropped.
//   BM_LiveStartedReplay5000: handling a "live_session_started" that replays 5,000 lines.
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <new>
#include <semaphore>

#include "bench/support/BenchService.h"
#include "devservice/DevService.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "live/LiveSessionClient.h"

namespace {

// Allocations made by the thread that counts (the client's), not by the service's thread.
std::atomic<long long> liveBenchAllocations{0};
thread_local bool liveBenchCounting = false;

} // namespace

void* operator new(std::size_t size) {
    if (liveBenchCounting) liveBenchAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace pemmo;

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double liveBenchStatusMiB(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The live-session channel takes only the benchmark's token.
void acceptBenchToken(bench::BenchService& server) {
    server.run([](dev::DevService& service) {
        dev::LiveSessionModule::of(service)->acceptedToken = QStringLiteral("bench-token");
    });
}

void BM_LiveAudioHour(benchmark::State& state) {
    const bool stalled = state.range(0) == 1;
    constexpr int kChunks = 24'000;
    bench::BenchService service(64);
    acceptBenchToken(service);
    Environment environment = Environment::development();
    environment.wsBase = service.wsBase();
    LiveSessionClient client(environment, [] { return std::optional<QString>(QStringLiteral("bench-token")); });
    StartParams params;
    params.eventId = QStringLiteral("bench");
    client.setParams(params);
    client.connect();
    while (client.status() != LiveSessionStatus::live()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QByteArray chunk(9600, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 31);
    if (stalled) service.stall();
    const double rssBefore = liveBenchStatusMiB("VmRSS:");

    for (auto _ : state) {
        liveBenchAllocations = 0;
        const double cpuStart = bench::threadCpuSeconds();
        liveBenchCounting = true;
        for (int i = 0; i < kChunks; ++i) {
            client.sendAudio(chunk);
            QCoreApplication::processEvents();
        }
        liveBenchCounting = false;
        const double cpu = bench::threadCpuSeconds() - cpuStart;
        state.counters["cpu_ms_per_chunk"] = cpu * 1000.0 / kChunks;
        // One chunk every 150 ms in real time.
        state.counters["core_percent_realtime"] = cpu / (kChunks * 0.150) * 100.0;
        state.counters["allocs_per_chunk"] = double(liveBenchAllocations.load()) / kChunks;
    }
    state.counters["rss_growth_MiB"] = liveBenchStatusMiB("VmRSS:") - rssBefore;
    state.counters["peak_MiB"] = liveBenchStatusMiB("VmHWM:");
    service.resume();
    client.setClosing(true);
    client.teardown();
}
BENCHMARK(BM_LiveAudioHour)->Arg(0)->Arg(1)->ArgNames({"stalled"})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LiveStartedReplay5000(benchmark::State& state) {
    JSONValue::Array lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back(JSONValue::object({{QStringLiteral("result_id"), JSONValue(QStringLiteral("r%1").arg(i))},
                                           {QStringLiteral("speaker"), JSONValue("Speaker 1")},
                                           {QStringLiteral("text"), JSONValue("A line of the meeting as it was said, of ordinary length.")},
                                           {QStringLiteral("start_ms"), JSONValue(i * 3000)},
                                           {QStringLiteral("end_ms"), JSONValue(i * 3000 + 2500)},
                                           {QStringLiteral("source"), JSONValue("meeting")}}));
    const JSONValue message = JSONValue::object({{QStringLiteral("type"), JSONValue("live_session_started")},
                                                 {QStringLiteral("session_id"), JSONValue("ls-1")},
                                                 {QStringLiteral("resumed"), JSONValue(true)},
                                                 {QStringLiteral("utterances"), JSONValue(std::move(lines))}});
    LiveSessionClient client(Environment::development(), [] { return std::optional<QString>(); });
    for (auto _ : state) {
        client.reset();
        client.handleMessage(message);
        benchmark::DoNotOptimize(client.utterances().size());
    }
}
BENCHMARK(BM_LiveStartedReplay5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

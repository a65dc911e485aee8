// A 40 KB answer in 5,000 "text_delta" events, streamed by the development service (on a thread of
// its own) to a conversation thread on the main thread. Goals: the main thread's CPU for the whole
// turn under 50 ms, and the last 500 deltas costing less than twice the first 500 (a reply that
// grows must not make each delta dearer).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <optional>
#include <vector>

#include "assistant/OruThread.h"
#include "bench/support/BenchService.h"
#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/ContextChat.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

constexpr int kDeltas = 5000;
constexpr int kEdge = 500;

// Each event written on its own (as a service streams them), or the whole stream in one write.
void scriptLongAnswer(bench::BenchService& server, bool oneWrite) {
    server.run([oneWrite](dev::DevService& service) {
        dev::ContextChatStream events;
        QString whole;
        for (int i = 0; i < kDeltas; ++i) {
            const QString word = QStringLiteral("word%1 ").arg(i % 1000, 3, 10, QLatin1Char('0'));
            whole += word;
            events.event(QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                     {QStringLiteral("text"), word}});
        }
        events.event(QJsonObject{{QStringLiteral("type"), QStringLiteral("done")},
                                 {QStringLiteral("response"), whole}});
        dev::ContextChatStream stream;
        if (oneWrite) {
            QByteArray all;
            for (const dev::ContextChatStream::Step& step : events.steps) all += step.bytes;
            stream.raw(all);
        } else {
            stream = std::move(events);
        }
        dev::ContextChatModule::of(service)->scriptStream(std::move(stream));
    });
}

void BM_LongStreamedAnswer(benchmark::State& state) {
    bench::BenchService service;
    Environment environment = Environment::development();
    environment.apiBase = service.restBase();
    const QString token = service.token();
    APIClient api(
        environment, HTTPSession::forService(),
        [token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
        []() -> QCoro::Task<bool> { co_return false; });
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));

    double worstCpu = 0;
    double worstRatio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scriptLongAnswer(service, state.range(0) == 1);
        OruThread thread(api, defaults, Clock::system());
        std::vector<double> marks; // the main thread's CPU at each published change
        marks.reserve(kDeltas + 4);
        QObject::connect(&thread, &OruThread::changed, [&] { marks.push_back(bench::threadCpuSeconds()); });
        state.ResumeTiming();

        const double start = bench::threadCpuSeconds();
        std::optional<QCoro::Task<void>> task = thread.send(QStringLiteral("Tell me everything"), {}, {}, 20, std::chrono::seconds(60));
        QEventLoop loop;
        bool done = false;
        [](QCoro::Task<void> t, bool& flag, QEventLoop& l) -> QCoro::Task<void> {
            co_await std::move(t);
            flag = true;
            l.quit();
        }(std::move(*task), done, loop);
        if (!done) loop.exec();
        const double cpu = bench::threadCpuSeconds() - start;

        state.PauseTiming();
        // marks[0] is the question; marks[1..kDeltas] the deltas (one change each).
        if (marks.size() < size_t(kDeltas) + 2 || thread.messages().back().text.size() != 40000) {
            state.SkipWithError("the answer did not arrive whole");
            break;
        }
        const double first = marks[kEdge] - marks[0];
        const double last = marks[kDeltas] - marks[kDeltas - kEdge];
        worstCpu = std::max(worstCpu, cpu);
        worstRatio = std::max(worstRatio, last / std::max(first, 1e-9));
        state.ResumeTiming();
    }
    state.counters["thread_cpu_ms"] = worstCpu * 1000;
    state.counters["last_over_first"] = worstRatio;
}
// Argument 0: one write per event, the way the service streams; the main thread also pays for
// thousands of small deliveries from the network layer. Argument 1: the same bytes in one write,
// which leaves mostly the thread's own work (cutting frames, applying events).
BENCHMARK(BM_LongStreamedAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process: on some virtual machines a fresh page costs far more than
    // the work done on it, and that would be measured instead of the turn.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

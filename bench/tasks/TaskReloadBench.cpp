// A reload of 2,000 lean tasks, 10 pages of 200, served by the development service (on a thread of
// its own) to the task service on the main thread. Goal: under 60 ms of the main thread's CPU for
// the whole reload, with the list published once (two changes: loading on, then the list).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>
#include <ctime>
#include <malloc.h>
#include <optional>

#include "bench/support/BenchService.h"
#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Tasks.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "tasks/TaskService.h"

namespace {

using namespace pemmo;

constexpr int kTasks = 2000;

void seedTasks(bench::BenchService& server) {
    server.run([](dev::DevService& service) {
        // Tasks shaped like the service's lean list objects.
        QList<QJsonObject> tasks;
        for (int i = 0; i < kTasks; ++i) {
            const QString stamp = QStringLiteral("2025-0%1-%2T09:%3:00.000Z")
                                      .arg(1 + i % 9)
                                      .arg(10 + i % 18)
                                      .arg(i % 60, 2, 10, QLatin1Char('0'));
            tasks.append(QJsonObject{
                {QStringLiteral("task_id"), QStringLiteral("bench-task-%1").arg(i)},
                {QStringLiteral("title"), QStringLiteral("Follow up with account %1 about the renewal").arg(i)},
                {QStringLiteral("status"), i % 5 == 0 ? QStringLiteral("done") : QStringLiteral("todo")},
                {QStringLiteral("priority"), i % 3 == 0 ? QStringLiteral("high") : QStringLiteral("medium")},
                {QStringLiteral("type"), QStringLiteral("personal")},
                {QStringLiteral("due_date"), QStringLiteral("2025-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("assignee"), QStringLiteral("dev-user-1")},
                {QStringLiteral("created_at"), stamp},
                {QStringLiteral("updated_at"), stamp},
                {QStringLiteral("description"), QStringLiteral("Notes about the next step for this account.")},
            });
        }
        dev::TasksModule::of(service)->setTasks(std::move(tasks));
    });
}

void BM_TaskListReload(benchmark::State& state) {
    bench::BenchService service;
    seedTasks(service);
    Environment environment = Environment::development();
    environment.apiBase = service.restBase();
    const QString token = service.token();
    APIClient api(
        environment, HTTPSession::forService(),
        [token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
        []() -> QCoro::Task<bool> { co_return false; });

    double worstCpu = 0;
    int changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TaskService tasks(api);
        tasks.bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
        changes = 0;
        QObject::connect(&tasks, &TaskService::changed, [&] { ++changes; });
        state.ResumeTiming();

        const double start = bench::threadCpuSeconds();
        QEventLoop loop;
        bool done = false;
        [](QCoro::Task<void> t, bool& flag, QEventLoop& l) -> QCoro::Task<void> {
            co_await std::move(t);
            flag = true;
            l.quit();
        }(tasks.refresh(), done, loop);
        if (!done) loop.exec();
        const double cpu = bench::threadCpuSeconds() - start;

        state.PauseTiming();
        if (tasks.tasks().size() != size_t(kTasks) || tasks.listError()) {
            state.SkipWithError("the list did not arrive whole");
            break;
        }
        worstCpu = std::max(worstCpu, cpu);
        state.ResumeTiming();
    }
    state.counters["main_thread_cpu_ms"] = worstCpu * 1000;
    state.counters["goal_ms"] = 60;
    state.counters["changes_per_reload"] = changes;
}
BENCHMARK(BM_TaskListReload)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process, so that fresh pages are not what is measured.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One keystroke in the command bar: CommandPalette::update of a 120-character line on the main
// thread, with 50 found records loaded from the development service. Goal: median under 1 ms (it
// runs on every keystroke inside a 16 ms frame). Two lines: a task with a date (parse, date
// recognition, rows; a task has no record term, so its update also lets the records go) and a
// plain line of the same length whose term keeps the 50 records (filtering, destinations, verbs
// and rows; each update reschedules the record search).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>

#include "palette/CommandPalette.h"
#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"

namespace {

using namespace pemmo;

constexpr int kRecords = 50;

// 120 characters each; the two task lines differ in their last character, as two keystrokes do.
const QString kTaskLines[2] = {
    QStringLiteral("task call the supplier about the renewal terms and the new pricing tiers for next quarter tomorrow at 3pm !high #acme #q"),
    QStringLiteral("task call the supplier about the renewal terms and the new pricing tiers for next quarter tomorrow at 3pm !high #acme #r"),
};
const QString kPlainLine =
    QStringLiteral("acme subsidiary pricing review with the procurement team about renewal terms, seat counts and the onboarding plan for q3");

void runLoopUntil(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    [](QCoro::Task<void> t, bool& flag, QEventLoop& l) -> QCoro::Task<void> {
        co_await std::move(t);
        flag = true;
        l.quit();
    }(std::move(task), done, loop);
    if (!done) loop.exec();
}

struct Fixture {
    Fixture() {
        L10n::setLanguage(QStringLiteral("en"));
        dev::DevServiceOptions options;
        options.logLimit = 16;
        service = std::make_unique<dev::DevService>(options);
        (void)service->start();
        QJsonArray accounts;
        for (int i = 0; i < kRecords; ++i) {
            accounts.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("acct-%1").arg(i)},
                                        {QStringLiteral("type"), QStringLiteral("account")},
                                        {QStringLiteral("title"), QStringLiteral("Acme subsidiary %1").arg(i)},
                                        {QStringLiteral("subtitle"), QStringLiteral("Manufacturing")}});
        }
        const QJsonObject reply{{QStringLiteral("results"), QJsonObject{{QStringLiteral("accounts"), accounts}}}};
        service->route(QStringLiteral("GET"), QStringLiteral("/search"), [reply](const dev::Request&) { return dev::Reply::json(reply); });
        const QString token = dev::AuthModule::of(*service)->issueAccessToken();
        Environment environment = Environment::development();
        environment.apiBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(service->restPort()));
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        palette = std::make_unique<CommandPalette>(*api);
    }
    void loadRecords() {
        palette->update(kPlainLine, false);
        runLoopUntil(palette->searchRecords(palette->recordTerm()));
    }
    std::unique_ptr<dev::DevService> service;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<CommandPalette> palette;
};

void BM_TaskLineUpdate(benchmark::State& state) {
    Fixture f;
    f.loadRecords();
    if (f.palette->records().size() != kRecords) {
        state.SkipWithError("the records did not arrive");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        f.palette->update(kTaskLines[i++ % 2], false);
        benchmark::DoNotOptimize(f.palette->rows().size());
    }
    state.counters["goal_ms"] = 1;
}
BENCHMARK(BM_TaskLineUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainLineUpdateWithRecords(benchmark::State& state) {
    Fixture f;
    f.loadRecords();
    if (f.palette->records().size() != kRecords) {
        state.SkipWithError("the records did not arrive");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        f.palette->update(kPlainLine, false);
        benchmark::DoNotOptimize(f.palette->rows().size());
        if (++n % 256 == 0) {
            // Let the cancelled search pauses finish outside the measurement.
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["records"] = double(f.palette->records().size());
    state.counters["goal_ms"] = 1;
}
BENCHMARK(BM_PlainLineUpdateWithRecords)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The task list screen over 2,000 tasks. Goals: recomputing the visible list (scope, filter,
// search, order) under 5 ms; each step of scrolling the list from top to bottom, rendered
// offscreen, under 16 ms. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QScrollArea>
#include <QScrollBar>

#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"
#include "platform/Clock.h"
#include "tasks/TaskService.h"
#include "tasks/views/TasksView.h"

namespace {

using namespace pemmo;

constexpr int kTasks = 2000;

std::vector<PemmoTask> benchTasks() {
    std::vector<PemmoTask> tasks;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < kTasks; ++i) {
        JSONObject raw{
            {QStringLiteral("task_id"), QStringLiteral("bench-%1").arg(i)},
            {QStringLiteral("title"), QStringLiteral("Follow up with account %1 about the renewal").arg(i)},
            {QStringLiteral("status"), i % 5 == 0 ? QStringLiteral("done") : QStringLiteral("todo")},
            {QStringLiteral("priority"), i % 3 == 0 ? QStringLiteral("high") : QStringLiteral("medium")},
            {QStringLiteral("assignee"), i % 7 == 0 ? QStringLiteral("u-2") : QStringLiteral("u-1")},
            {QStringLiteral("description"), QStringLiteral("Notes about the next step for this account.")},
            {QStringLiteral("updated_at"), QStringLiteral("2025-03-%1T09:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
        };
        if (i % 4 != 0) raw.insert(QStringLiteral("due_date"), today.addDays(i % 30 - 10).toString(Qt::ISODate));
        tasks.push_back(*PemmoTask::fromJson(JSONValue(std::move(raw))));
    }
    return tasks;
}

APIClient& benchClient() {
    static APIClient* client = new APIClient(
        Environment{QStringLiteral("bench"), QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("ws://127.0.0.1:9")),
                    QUrl(QStringLiteral("http://127.0.0.1:9"))},
        HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        []() -> QCoro::Task<bool> { co_return false; });
    return *client;
}

void BM_VisibleTasks(benchmark::State& state) {
    const std::vector<PemmoTask> tasks = benchTasks();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto filter = TaskFilter(state.range(0));
    const QString search = state.range(1) ? QStringLiteral("renewal") : QString();
    for (auto _ : state) {
        auto visible = TasksView::visibleTasks(TasksView::scopedTasks(tasks, QStringLiteral("u-1"), false), filter, search, now);
        benchmark::DoNotOptimize(visible.data());
    }
}
BENCHMARK(BM_VisibleTasks)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({2, 0})->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    TaskService service(benchClient());
    TaskService::Sample sample;
    sample.tasks = benchTasks();
    sample.userID = QStringLiteral("u-1");
    service.showSample(sample);
    PemmoUser user;
    user.userId = QStringLiteral("u-1");
    TasksView view(service, user, std::nullopt, {}, {}, nullptr, Clock::system());
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(380, 640);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    const int step = view.scrollArea()->viewport()->height() / 2;
    qint64 rows = 0;
    for (auto _ : state) {
        int next = bar->value() + step;
        if (next > bar->maximum()) next = 0; // from the bottom back to the top
        bar->setValue(next);
        const QPixmap frame = view.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        rows = std::max<qint64>(rows, view.rows().size());
    }
    state.counters["rows"] = double(rows);
    state.counters["visible"] = double(view.visible().size());
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

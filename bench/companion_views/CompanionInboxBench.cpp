// The companion's inbox tab over 300 loaded notifications of which 20 are snoozed on this
// computer: building the tab (goal: under 60 ms per run), and the redraw after one new row
// arrives (goal: under 10 ms per run); and how both grow from 20 to 20,000 notifications (goal:
// building at most linearly; a new row at 20,000 under 4 ms, its cost independent of the list's
// length). The Time column, in ms; offscreen, nothing is sent.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/NotificationsInbox.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

struct InboxModels {
    explicit InboxModels(int count = 300)
        : defaults(QDir::temp().filePath(QStringLiteral("pemmo-inbox-bench.ini"))),
          api(Environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                          QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))},
              HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
              []() -> QCoro::Task<bool> { co_return false; }),
          companion(api, defaults, Clock::system()) {
        companion.bind(QStringLiteral("u"), QStringLiteral("w"));
        std::vector<CompanionRow> rows;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i) {
            rows.push_back(*CompanionRow::fromJson(JSONValue::fromAny(QJsonObject{
                {"id", QStringLiteral("n%1").arg(i)},
                {"title", QStringLiteral("Notification %1 about the Acme renewal").arg(i)},
                {"description", QStringLiteral("Dana asked for the updated pricing sheet before Friday.")},
                {"read", i % 3 == 0},
                {"created_at", now.addSecs(-120 * i).toString(Qt::ISODate)}})));
        }
        companion.injectNotifications(rows, true, true);
        for (int i = 0; i < std::min(20, count / 7); ++i) companion.snoozeNotification(QStringLiteral("n%1").arg(i * 7), std::nullopt);
    }
    UserDefaults defaults;
    APIClient api;
    WorkspaceCompanion companion;
};

void BM_BuildInbox(benchmark::State& state) {
    InboxModels models;
    for (auto _ : state) {
        NotificationsInbox inbox(models.companion, Clock::system(), {});
        benchmark::DoNotOptimize(inbox.listedCount());
    }
}
BENCHMARK(BM_BuildInbox)->Unit(benchmark::kMillisecond);

// Every row built, as when the view is scrolled to the end of the 300 (not a goal: spread over
// the scrolling).
void BM_BuildInboxEveryRow(benchmark::State& state) {
    InboxModels models;
    for (auto _ : state) {
        NotificationsInbox inbox(models.companion, Clock::system(), {});
        inbox.entry(inbox.listedIDs().constLast());
        benchmark::DoNotOptimize(inbox.builtCount());
    }
}
BENCHMARK(BM_BuildInboxEveryRow)->Unit(benchmark::kMillisecond);

void BM_RedrawAfterNewRow(benchmark::State& state) {
    InboxModels models;
    NotificationsInbox inbox(models.companion, Clock::system(), {});
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        // receiveNotification publishes a change: the tab redraws with one more row on top.
        models.companion.receiveNotification(JSONValue::fromAny(
            QJsonObject{{"id", QStringLiteral("new-%1").arg(++n)}, {"title", QStringLiteral("New row")}, {"read", false}}));
        benchmark::DoNotOptimize(inbox.listedCount());
    }
}
BENCHMARK(BM_RedrawAfterNewRow)->Unit(benchmark::kMillisecond);

// How the tab's cost grows with the inbox: building it over 20, 2,000 and 20,000 loaded
// notifications, and the redraw after one new row (goal: each at most linear in the rows).
void BM_InboxGrowthBuild(benchmark::State& state) {
    InboxModels models(int(state.range(0)));
    for (auto _ : state) {
        NotificationsInbox inbox(models.companion, Clock::system(), {});
        benchmark::DoNotOptimize(inbox.listedCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InboxGrowthBuild)->Arg(20)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_InboxGrowthNewRow(benchmark::State& state) {
    InboxModels models(int(state.range(0)));
    NotificationsInbox inbox(models.companion, Clock::system(), {});
    int n = 0;
    for (auto _ : state) {
        models.companion.receiveNotification(JSONValue::fromAny(
            QJsonObject{{"id", QStringLiteral("grown-%1").arg(++n)}, {"title", QStringLiteral("New row")}, {"read", false}}));
        benchmark::DoNotOptimize(inbox.listedCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InboxGrowthNewRow)->Arg(20)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

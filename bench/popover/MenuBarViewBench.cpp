// Opening the status item's popover: building its view, signed in, over real services that hold
// 30 tasks and 50 notifications, on the Today tab and on the Inbox tab (goal: under 120 ms per
// run). The Time column, in ms; offscreen, nothing is sent (the service's port is closed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonObject>

#include "PopoverDesk.h"
#include "companion/WorkspaceCompanion.h"
#include "companion/popover/MenuBarView.h"
#include "foundation/L10n.h"
#include "tasks/TaskService.h"

namespace {

using namespace pemmo;

void fillPopoverDesk(gallery::PopoverDesk& desk) {
    TaskService::Sample tasks;
    tasks.userID = QStringLiteral("u-ada");
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 30; ++i)
        if (auto task = PemmoTask::fromJson(JSONValue::fromAny(QJsonObject{
                {"id", QStringLiteral("t%1").arg(i)},
                {"title", QStringLiteral("Send the pricing sheet to account %1").arg(i)},
                {"status", i % 4 == 0 ? QStringLiteral("done") : QStringLiteral("todo")},
                {"assignee", QStringLiteral("u-ada")},
                {"due_date", today.addDays(i % 5 - 2).toString(Qt::ISODate)}})))
            tasks.tasks.push_back(*task);
    desk.tasks.showSample(std::move(tasks));
    std::vector<CompanionRow> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(*CompanionRow::fromJson(JSONValue::fromAny(QJsonObject{
            {"id", QStringLiteral("n%1").arg(i)},
            {"title", QStringLiteral("Notification %1 about the Acme renewal").arg(i)},
            {"read", i % 3 == 0}})));
    desk.workspace.injectNotifications(rows, true, false);
}

void buildPopover(benchmark::State& state, const QString& tab) {
    gallery::PopoverDesk desk(gallery::PopoverFace{});
    fillPopoverDesk(desk);
    desk.workspace.setTab(tab);
    desk.workspace.setPane(tab == QLatin1String("Inbox") ? std::optional<QString>(QStringLiteral("inbox")) : std::nullopt);
    for (auto _ : state) {
        MenuBarView view(*desk.context, 640);
        view.resize(MenuBarView::kWidth, 640);
        benchmark::DoNotOptimize(view.showsSignedIn());
    }
}

void BM_OpenPopoverToday(benchmark::State& state) { buildPopover(state, QStringLiteral("Meetings")); }
BENCHMARK(BM_OpenPopoverToday)->Unit(benchmark::kMillisecond);

void BM_OpenPopoverInbox(benchmark::State& state) { buildPopover(state, QStringLiteral("Inbox")); }
BENCHMARK(BM_OpenPopoverInbox)->Unit(benchmark::kMillisecond);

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

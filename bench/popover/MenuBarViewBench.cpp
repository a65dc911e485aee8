// Opening the status item's popover: building its view, signed in, over real services that hold
// 20 of today's calendar events, 30 tasks and 50 notifications, on the Today tab and on the Inbox
// tab (goal: under 120 ms per run). The Time column, in ms; offscreen. The events are loaded once
// from the development service, before the runs; nothing else is sent.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonObject>

#include "PopoverDesk.h"
#include "bench/support/BenchService.h"
#include "devservice/DevService.h"
#include "devservice/modules/Calendar.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarView.h"
#include "foundation/Formatting.h"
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

// Twenty half-hour meetings from 8:00 today, every other one with a meeting link.
QList<QJsonObject> benchDay() {
    QList<QJsonObject> events;
    const QDateTime first(QDate::currentDate(), QTime(8, 0));
    for (int i = 0; i < 20; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 1800);
        QJsonObject event{{"event_id", QStringLiteral("e%1").arg(i)},
                          {"title", QStringLiteral("Acme renewal call %1").arg(i)},
                          {"start_time", formatISODatePlain(start)},
                          {"end_time", formatISODatePlain(start.addSecs(1800))},
                          {"status", QStringLiteral("confirmed")}};
        if (i % 2 == 0) event.insert("meeting_url", QStringLiteral("https://zoom.us/j/42%1").arg(i));
        events.push_back(event);
    }
    return events;
}

void buildPopover(benchmark::State& state, const QString& tab) {
    bench::BenchService service;
    const QList<QJsonObject> day = benchDay();
    service.run([&](dev::DevService& dev) { dev::CalendarModule::of(dev)->setEvents(day); });
    gallery::PopoverFace face;
    face.service = Environment{QStringLiteral("development"), service.restBase(), service.wsBase(), service.restBase()};
    face.accessToken = service.token();
    gallery::PopoverDesk desk(face);
    desk.calendar.refresh();
    gallery::PopoverDesk::settle([&] { return desk.calendar.today().size() == day.size(); });
    if (desk.calendar.today().size() != day.size()) {
        state.SkipWithError("the day's events did not load");
        return;
    }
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

// One run of the companion activity derivation, as the one-second tick makes it: signed in, a
// live recording, a focus session, an opened work item and a day of 40 events whose upcoming
// meeting is the last of them (every event is scanned). Goal: under 50 µs per run (the Time
// column, in ns).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimeZone>

#include "companion/ActivityDerivation.h"
#include "foundation/L10n.h"

namespace {

using namespace pemmo;

QList<CalendarEvent> derivationBenchDay(const QDateTime& now) {
    QList<CalendarEvent> day;
    for (int i = 0; i < 40; ++i) {
        CalendarEvent event;
        event.eventId = QStringLiteral("ev-%1").arg(i);
        event.title = QStringLiteral("Meeting %1").arg(i);
        // All but the last have started already; the last begins in four minutes.
        event.startTime = i == 39 ? now.addSecs(240) : now.addSecs(-3600 + i * 60);
        event.status = QStringLiteral("confirmed");
        day.append(event);
    }
    return day;
}

void BM_DeriveActivities(benchmark::State& state) {
    L10n::setLanguage(QStringLiteral("en"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<CalendarEvent> day = derivationBenchDay(now);
    ActivitySources sources;
    sources.now = now;
    sources.signedIn = true;
    sources.recorder.phase = ActivitySources::RecorderPhase::live;
    sources.recorder.eventId = QStringLiteral("ev-0");
    sources.recorder.title = QStringLiteral("Meeting 0");
    sources.recorder.elapsed = 600;
    sources.focus = ActivitySources::Focus{std::nullopt, now.addSecs(-60), now.addSecs(1500)};
    sources.selectedWork = ActivitySources::Work{QStringLiteral("w1"), QStringLiteral("Send pricing"), QStringLiteral("promise"),
                                                 QStringLiteral("working"), QStringLiteral("Working")};
    sources.companionWorkID = QStringLiteral("w1");
    sources.today = &day;
    sources.isWrapped = [](const CalendarEvent&) { return false; };
    for (auto _ : state) {
        QList<CompanionActivity> candidates = deriveActivities(sources);
        benchmark::DoNotOptimize(candidates);
    }
}
BENCHMARK(BM_DeriveActivities);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A live meeting reaches the meeting panel's root view about three times a second (a new partial
// caption) and once a second (the activity's clock). Each change must update the view in place.
//   BM_CaptionChange: one partial caption through the live session to the hosted root view,
//     collapsed (the caption lane) and open (the meeting form). Goal: under 1 ms on the main
//     thread, with no widget made or destroyed (counter "widgets", expected 0); anchor: a 16 ms frame.
//   BM_ClockTick: one tick of the activity's clock, the same goal.
#include <QApplication>
#include <QChildEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "bench/support/HUDBenchSession.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "foundation/LanguageService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panel/HUDView.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "ui/PanelLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace {

using namespace pemmo;

// Counts widgets made or destroyed anywhere in the application.
class WidgetCounter final : public QObject {
public:
    int changes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType()) changes += 1;
        }
        return false;
    }
};

struct RootBenchSession : bench::HUDBenchSession {
    qint64 tick = 0;
    qint64 words = 0;

    RootBenchSession() {
        coordinator->setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::live));
        publishClock();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    void publishClock() {
        activity.publish({CompanionActivity(QStringLiteral("meeting:bench"), CompanionActivity::Kind::Meeting,
                                            CompanionActivity::Phase::Live, QStringLiteral("Acme pilot review"),
                                            QString(), QStringLiteral("waveform"), ++tick)});
    }
    void caption() {
        words += 1;
        coordinator->live().handleMessage(JSONValue::object(
            {{"type", "live_transcript"},
             {"result_id", "r1"},
             {"speaker", "spk_1"},
             {"text", QStringLiteral("we would need about %1 seats for the rollout").arg(words)},
             {"is_partial", true},
             {"start_ms", 1000}}));
    }
};

void runChanges(benchmark::State& state, bool open, bool clock) {
    RootBenchSession session;
    session.controller->setExpanded(open);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    if (!session.controller->view()) {
        state.SkipWithError("no root view");
        return;
    }
    WidgetCounter counter;
    qApp->installEventFilter(&counter);
    for (auto _ : state) {
        if (clock) session.publishClock();
        else session.caption();
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&counter);
    state.counters["widgets"] = counter.changes;
}

void BM_CaptionChange(benchmark::State& state) {
    runChanges(state, state.range(0) != 0, false);
}
BENCHMARK(BM_CaptionChange)->Arg(0)->Arg(1)->ArgName("open")->Unit(benchmark::kMicrosecond);

void BM_ClockTick(benchmark::State& state) {
    runChanges(state, state.range(0) != 0, true);
}
BENCHMARK(BM_ClockTick)->Arg(0)->Arg(1)->ArgName("open")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The activity's clock makes a new companion activity every second while the meeting panel is
// shown. Each one reaches the panel controller, which must find that nothing it shows changed.
//   BM_ActivityTick: one clock tick of a shown, collapsed panel (goal: under 0.2 ms, with the
//   window's resizes and its repaints beyond the clock ("paints") counted as 0: only the clock's
//   own pixels change ("clockPaints", one per tick), and the live dot's pulse, which has its own
//   rate; anchor: the 0.1 %-of-a-core idle budget). The clock starts past an hour, so that no
//   tick of a run widens it (it widens twice in a meeting, at 10:00 and at 1:00:00).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QThread>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "bench/support/HUDBenchSession.h"
#include "bench/support/PaintCounter.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/LanguageService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "ui/PanelLayout.h"
#include "ui/PulseDot.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace {

using namespace pemmo;

struct TickBenchSession : bench::HUDBenchSession {
    void publish(qint64 tick) {
        activity.publish({CompanionActivity(QStringLiteral("meeting:bench"), CompanionActivity::Kind::Meeting,
                                            CompanionActivity::Phase::Live, QStringLiteral("Acme pilot review"),
                                            QString(), QString(), tick)});
    }
};

void BM_ActivityTick(benchmark::State& state) {
    TickBenchSession session;
    constexpr qint64 kStart = 3600 + 400;
    session.publish(kStart);
    // Shown and faded in.
    for (int i = 0; i < 200 && session.controller->panel().windowOpacity() < 1.0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QWidget& panel = session.controller->panel();
    QList<QWidget*> changing{panel.findChild<QLabel*>(QStringLiteral("capsuleClock"))};
    for (PulseDot* dot : panel.findChildren<PulseDot*>()) changing.append(dot);
    bench::PaintCounter counter(&panel, changing);
    qint64 tick = kStart;
    for (auto _ : state) {
        session.publish(++tick);
        QCoreApplication::processEvents();
    }
    state.counters["resizes"] = counter.resizes;
    state.counters["paints"] = counter.otherPaints;
    state.counters["clockPaints"] = counter.expectedPaints;
}
BENCHMARK(BM_ActivityTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

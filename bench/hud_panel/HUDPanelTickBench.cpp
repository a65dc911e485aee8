// The activity's clock makes a new companion activity every second while the meeting panel is
// shown. Each one reaches the panel controller, which must find that nothing it shows changed.
//   BM_ActivityTick: one clock tick of a shown, collapsed panel (goal: under 0.2 ms, with the
//   window's resizes and repaints counted as 0; anchor: the 0.1 %-of-a-core idle budget).
#include <QApplication>
#include <QEvent>
#include <QThread>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "bench/support/HUDBenchSession.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/LanguageService.h"
#include "insights/companion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "panel/model/HUDPrefs.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "ui/PanelLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace {

using namespace pemmo;

class PanelEventCounter final : public QObject {
public:
    int resizes = 0;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) resizes += 1;
        if (event->type() == QEvent::Paint) paints += 1;
        return false;
    }
};

struct TickBenchSession : bench::HUDBenchSession {
    void publish(qint64 tick) {
        activity.publish({CompanionActivity(QStringLiteral("meeting:bench"), CompanionActivity::Kind::Meeting,
                                            CompanionActivity::Phase::Live, QStringLiteral("Acme pilot review"),
                                            QString(), QString(), tick)});
    }
};

void BM_ActivityTick(benchmark::State& state) {
    TickBenchSession session;
    session.publish(0);
    // Shown and faded in.
    for (int i = 0; i < 200 && session.controller->panel().windowOpacity() < 1.0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    PanelEventCounter counter;
    session.controller->panel().installEventFilter(&counter);
    if (QWidget* content = session.controller->panel().findChild<QWidget*>()) content->installEventFilter(&counter);
    qint64 tick = 1;
    for (auto _ : state) {
        session.publish(++tick);
        QCoreApplication::processEvents();
    }
    state.counters["resizes"] = counter.resizes;
    state.counters["paints"] = counter.paints;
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

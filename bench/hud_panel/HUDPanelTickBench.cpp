// The activity's clock makes a new companion activity every second while the meeting panel is
// shown. Each one reaches the panel controller, which must find that nothing it shows changed.
//   BM_ActivityTick: one clock tick of a shown, collapsed panel (goal: under 0.2 ms, with the
//   window's resizes and repaints counted as 0; anchor: the 0.1 %-of-a-core idle budget).
#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>

#include "panel/HUDControllerRig.h"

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

void BM_ActivityTick(benchmark::State& state) {
    test::HUDControllerRig rig;
    rig.publish(test::HUDControllerRig::activity("meeting", "bench"));
    test::HUDControllerRig::settle([&] { return rig.controller->panel().windowOpacity() == 1.0; });
    QCoreApplication::processEvents();
    PanelEventCounter counter;
    rig.controller->panel().installEventFilter(&counter);
    if (QWidget* content = rig.controller->panel().findChild<QWidget*>()) content->installEventFilter(&counter);
    qint64 tick = 1;
    for (auto _ : state) {
        rig.publish(test::HUDControllerRig::activity("meeting", "bench", ++tick));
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

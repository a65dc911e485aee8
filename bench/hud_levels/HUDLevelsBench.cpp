// While this computer captures, the capture engine publishes the microphone and meeting levels
// every 150 ms, and the open panel's capture details follow them.
//   BM_LevelUpdate: one published pair of levels reaching the shown capture details, painted
//   (goal: under 0.2 ms on the main thread, and only the two meters repaint: "otherPaints" stays
//   0; anchor: the 150 ms level cadence).
#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>

#include "bench/support/HUDBenchSession.h"
#include "capture/CaptureEngine.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDCaptureDetails.h"
#include "panel/HUDController.h"
#include "platform/Clock.h"
#include "ui/LevelMeter.h"

namespace {

using namespace pemmo;

class LevelPaintCounter final : public QObject {
public:
    explicit LevelPaintCounter(const QList<QWidget*>& meters) : meters_(meters) {}
    int meterPaints = 0;
    int otherPaints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (meters_.contains(static_cast<QWidget*>(watched))) meterPaints += 1;
            else otherPaints += 1;
        }
        return false;
    }

private:
    QList<QWidget*> meters_;
};

void BM_LevelUpdate(benchmark::State& state) {
    bench::HUDBenchSession session;
    RecordingCoordinator& recorder = *session.coordinator;
    HUDCaptureDetails details(recorder.capture(), session.prefs, {});
    details.follow(recorder, Clock::system());
    details.resize(420, 760);
    details.show();
    QCoreApplication::processEvents();
    LevelPaintCounter counter({details.micMeter(), details.meetingMeter()});
    for (QWidget* widget : details.findChildren<QWidget*>()) widget->installEventFilter(&counter);
    details.installEventFilter(&counter);
    int step = 0;
    for (auto _ : state) {
        step += 1;
        const float level = float(step % 10) / 10.0f;
        recorder.capture().handleChunkFigures(level, 1.0f - level, int(level * 32767));
        QCoreApplication::processEvents();
    }
    state.counters["meterPaints"] = counter.meterPaints;
    state.counters["otherPaints"] = counter.otherPaints;
}
BENCHMARK(BM_LevelUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

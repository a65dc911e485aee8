// While this computer captures, the capture engine publishes the microphone and meeting levels
// every 150 ms, and the open panel's capture details follow them.
//   BM_LevelUpdate: one published pair of levels reaching the shown capture details (goal: under
//   0.2 ms on the main thread; anchor: the 150 ms level cadence). Its levels come far faster than
//   the meters step, so it says nothing of what is painted.
//   BM_LevelFrames: pairs of levels at the engine's own 150 ms cadence, each followed by the
//   meters' steps toward it (goal: only the two meters' pixels repaint: "otherPaints" stays 0
//   while "meterPaints" counts the meters' frames, a few per pair). What the window paints while
//   it settles after showing (the microphone list arriving, say) is not counted.
// The levels go in as the details' facts: the engine itself publishes levels only while it
// captures, which needs a sound server.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <benchmark/benchmark.h>

#include "bench/support/HUDBenchSession.h"
#include "bench/support/PaintCounter.h"
#include "capture/CaptureEngine.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDCaptureDetails.h"
#include "panel/HUDController.h"
#include "platform/Clock.h"
#include "ui/LevelMeter.h"

namespace {

using namespace pemmo;

// The capture details shown over a benchmark session, with the facts they were last given.
struct ShownDetails {
    bench::HUDBenchSession session;
    HUDCaptureDetails details{session.coordinator->capture(), session.prefs, {}};
    HUDCaptureDetails::Facts facts;

    ShownDetails() {
        RecordingCoordinator& recorder = *session.coordinator;
        details.follow(recorder, Clock::system());
        details.resize(420, 760);
        details.show();
        facts = HUDCaptureDetails::factsOf(recorder, session.prefs, QDateTime::currentDateTimeUtc());
    }

    // The levels of the `step`th published pair: the microphone climbs as the meeting falls.
    void publish(int step) {
        facts.micLevel = float(step % 10) / 10.0f;
        facts.meetingLevel = 1.0f - facts.micLevel;
        details.setFacts(facts);
    }
};

void BM_LevelUpdate(benchmark::State& state) {
    ShownDetails shown;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        shown.publish(++step);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LevelUpdate)->Unit(benchmark::kMicrosecond);

// Runs the event loop for `ms`, sleeping between events.
void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(ms - t.elapsed()));
}

void BM_LevelFrames(benchmark::State& state) {
    ShownDetails shown;
    shown.details.setFacts(shown.facts);
    bench::PaintCounter counter(&shown.details, {shown.details.micMeter(), shown.details.meetingMeter()});
    runFor(500); // the window settles after showing
    counter.reset();
    int step = 0;
    for (auto _ : state) {
        shown.publish(++step);
        runFor(150);
    }
    state.counters["meterPaints"] = counter.expectedPaints;
    state.counters["otherPaints"] = counter.otherPaints;
}
BENCHMARK(BM_LevelFrames)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

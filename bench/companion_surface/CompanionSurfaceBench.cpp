// The command bar's dock morph runs at display rate and the meeting panel's pill redraws at every
// clock tick.
//   BM_DockMorphFrame: one frame of the morph of a 640 × 360 docked surface (progress set, mask
//     and layers redrawn into an image). Goal: under 4 ms, so the morph holds 60 fps.
//   BM_PillClockTick: one tick of a live meeting's clock through the collapsed pill with levels,
//     redrawn into an image. Goal: under 1 ms.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "companion/CompanionActivity.h"
#include "companionviews/CompanionCapsule.h"
#include "companionviews/OruDockSurface.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

void BM_DockMorphFrame(benchmark::State& state) {
    OruDockSurface surface(new QLabel(QStringLiteral("Ask Oru anything…")));
    surface.setCameraWidth(180);
    surface.resize(640, 360);
    QImage frame(640, 360, QImage::Format_ARGB32_Premultiplied);
    qreal progress = 0;
    for (auto _ : state) {
        progress += 1.0 / 17; // one 60 fps frame of the 0.28 s reveal
        if (progress > 1) progress = 0;
        surface.setProgress(progress);
        frame.fill(Qt::transparent);
        surface.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_DockMorphFrame)->Unit(benchmark::kMicrosecond);

void BM_PillClockTick(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("bench.ini")));
    HUDPrefs prefs(defaults);
    CompanionCapsule capsule(prefs);
    capsule.resize(520, 48);
    CompanionCapsule::Inputs in;
    in.activity = CompanionActivity(QStringLiteral("meeting:b"), CompanionActivity::Kind::Meeting,
                                    CompanionActivity::Phase::Live, QStringLiteral("Renewal"), QStringLiteral("Recording"),
                                    QStringLiteral("waveform"), 0);
    in.canCapture = true;
    in.micLevel = 0.5f;
    in.meetingLevel = 0.3f;
    QImage frame(520, 48, QImage::Format_ARGB32_Premultiplied);
    qint64 seconds = 0;
    for (auto _ : state) {
        in.activity->seconds = ++seconds;
        capsule.setInputs(in);
        frame.fill(Qt::transparent);
        capsule.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PillClockTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The decorations that redraw on a timer, painted offscreen for one minute of their frame rate:
// the aurora wash at 5 Hz (400 × 600), the December snow at 20 Hz (a popover of 360 × 520, 18
// flakes) and the confetti at 60 Hz (a burst replayed over and over, 200 × 160). Each benchmark
// iteration is one simulated minute; the counter core_pct is the process CPU time it took as a
// share of one core over that minute (goal: under 1 %). Arg: device pixel ratio (1 or 2).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <time.h>

#include "platform/UserDefaults.h"
#include "ui/AuroraWash.h"
#include "ui/ConfettiBurst.h"
#include "ui/FrameClock.h"
#include "ui/SeasonalAtmosphere.h"

using namespace pemmo;

namespace {

double effectsCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Renders `widget` at `hz` for one simulated minute per iteration; `advance` moves the clock the
// widget reads to frame `n`.
void effectsRun(benchmark::State& state, QWidget& widget, int hz, const std::function<void(int)>& advance) {
    const qreal dpr = qreal(state.range(0));
    QImage frame((QSizeF(widget.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    const int frames = 60 * hz;
    double cpu = 0;
    for (auto _ : state) {
        const double before = effectsCpuSeconds();
        for (int n = 0; n < frames; ++n) {
            advance(n);
            frame.fill(Qt::transparent);
            widget.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        cpu += effectsCpuSeconds() - before;
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["core_pct"] = 100 * cpu / (60.0 * double(state.iterations()));
    state.counters["ms_per_frame"] = 1000 * cpu / (double(frames) * double(state.iterations()));
}

void BM_AuroraWash5Hz(benchmark::State& state) {
    AuroraWash wash(1);
    wash.resize(400, 600);
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    wash.setDateSource([&now] { return now; });
    const QDateTime start = now;
    effectsRun(state, wash, 5, [&](int n) { now = start.addMSecs(200 * n); });
}

void BM_DecemberSnow20Hz(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("bench.ini")));
    defaults.set(QStringLiteral("pemmo.seasonal"), true);
    SeasonalAtmosphere snow(18, defaults);
    snow.resize(360, 520);
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::LocalTime);
    snow.setDateSource([&now] { return now; });
    const QDateTime start = now;
    effectsRun(state, snow, 20, [&](int n) { now = start.addMSecs(50 * n); });
}

void BM_Confetti60Hz(benchmark::State& state) {
    FrameClock::fix(1000);
    ConfettiBurst burst;
    burst.resize(200, 160);
    // A new burst every 0.6 s: every frame of the minute draws pieces.
    effectsRun(state, burst, 60, [&](int n) { burst.setStart(1000 - std::fmod(n / 60.0, 0.6)); });
    FrameClock::release();
}

} // namespace

BENCHMARK(BM_AuroraWash5Hz)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecemberSnow20Hz)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Confetti60Hz)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Costs of the screen-context capture on a 1280 × 720 meeting window.
//
// - sample: one sample's work, the grey copy of the moving cells and the difference hash.
// - upload_encoding: one upload's two JPEGs (1280 wide at 0.8, 320 wide at 0.7) with pixelation.
// - ten_minutes: ten minutes of capture, compressed in time: every second one read of the real
//   window (Composite and MIT-SHM on the display) and one mask update, every 4 s a sample, and
//   the window's content changing every 10 s (so an upload's encoding every 10 s). Reported as
//   core_share_pct: this process's CPU time over 600 s. Goal: under 2 %.
//
// Single timings are reported as median_ms and p99_ms counters.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "capture/ActivityMask.h"
#include "capture/DifferenceHash.h"
#include "capture/FrameImage.h"
#include "platform/x11/WindowPixels.h"

extern char** environ;

namespace {

using namespace pemmo;

const QDateTime kScreenBenchStart = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

double screenBenchCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

QImage screenBenchSlide(int variant) {
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(100, 60 + variant * 7 % 40, 900, 70, QColor(20, 40, 120));
    for (int line = 0; line < 8; ++line)
        painter.fillRect(100 + (variant * 37 + line * 53) % 200, 200 + line * 55, 300 + (line * 97 + variant * 61) % 600, 30, Qt::black);
    // A participant strip on the right: the mask's moving cells.
    painter.fillRect(1080, 0, 200, 720, QColor(80, 60, 50));
    return image;
}

ActivityMask screenBenchMask() {
    ActivityMask mask(kScreenBenchStart);
    for (int row = 0; row < ActivityMask::kRows; ++row)
        for (int column = 27; column < ActivityMask::kColumns; ++column) mask.setScore(column, row, 0.9f);
    return mask;
}

void screenBenchReport(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}

void BM_Sample(benchmark::State& state) {
    const QImage frame = screenBenchSlide(0);
    const ActivityMask mask = screenBenchMask();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto grey = FrameImage::hashImage(frame, mask);
        auto hash = DHash::compute(grey ? *grey : frame);
        benchmark::DoNotOptimize(hash);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    screenBenchReport(state, ms);
}
BENCHMARK(BM_Sample)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_UploadEncoding(benchmark::State& state) {
    const QImage frame = screenBenchSlide(1);
    const ActivityMask mask = screenBenchMask();
    const QDateTime now = kScreenBenchStart.addSecs(60);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto main = FrameImage::jpeg(frame, 1280, &mask, 0.8, now);
        auto thumb = FrameImage::jpeg(frame, 320, &mask, 0.7, now);
        benchmark::DoNotOptimize(main);
        benchmark::DoNotOptimize(thumb);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    screenBenchReport(state, ms);
}
BENCHMARK(BM_UploadEncoding)->Iterations(100)->Unit(benchmark::kMillisecond);

// The test window program showing a 1280 × 720 window; its id, or 0.
struct ScreenBenchWindow {
    pid_t pid = 0;
    FILE* in = nullptr;
    quint32 id = 0;

    ScreenBenchWindow() {
        int toChild[2], fromChild[2];
        // Close-on-exec: the child must not hold the write end of its own input open.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        char program[] = PEMMO_TEST_WINDOWS_PROGRAM;
        char title[] = "Zoom Meeting";
        char size[] = "1280x720";
        char klass[] = "bench";
        char* argv[] = {program, title, size, klass, nullptr};
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        in = fdopen(toChild[1], "w");
        FILE* out = fdopen(fromChild[0], "r");
        char line[64];
        while (out && std::fgets(line, sizeof line, out)) {
            if (std::strncmp(line, "ready", 5) == 0) break;
            id = quint32(std::strtoul(line, nullptr, 10));
        }
    }
    void scene(const char* name) {
        if (!in) return;
        std::fprintf(in, "scene 0 %s\n", name);
        std::fflush(in);
    }
    ~ScreenBenchWindow() {
        if (in) fclose(in);
        if (pid) waitpid(pid, nullptr, 0);
    }
};

void BM_TenMinutes(benchmark::State& state) {
    ScreenBenchWindow window;
    if (!window.id) {
        state.SkipWithError("no display for the test window");
        return;
    }
    window.scene("slide-a");
    auto pixels = WindowPixels::open(window.id);
    if (!pixels) {
        state.SkipWithError("the window cannot be read");
        return;
    }
    for (auto _ : state) {
        ActivityMask mask(kScreenBenchStart);
        const double cpuStart = screenBenchCpuSeconds();
        for (int second = 0; second < 600; ++second) {
            if (second % 10 == 0) window.scene(second / 10 % 2 ? "slide-b" : "slide-a");
            auto frame = (*pixels)->read();
            if (!frame) continue;
            const QDateTime now = kScreenBenchStart.addSecs(second);
            mask.update(*frame, now);
            if (second % 4 == 0) {
                auto hash = DHash::compute(*frame);
                benchmark::DoNotOptimize(hash);
            }
            if (second % 10 == 8) { // the settled change goes up
                auto main = FrameImage::jpeg(*frame, 1280, &mask, 0.8, now);
                auto thumb = FrameImage::jpeg(*frame, 320, &mask, 0.7, now);
                benchmark::DoNotOptimize(main);
                benchmark::DoNotOptimize(thumb);
            }
        }
        const double cpu = screenBenchCpuSeconds() - cpuStart;
        state.counters["cpu_s"] = cpu;
        state.counters["core_share_pct"] = cpu / 600.0 * 100.0;
    }
}
BENCHMARK(BM_TenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

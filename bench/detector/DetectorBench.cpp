// One poll of the meeting detector on a busy desktop: 500 more processes of this user, and 60
// windows on the X server (one of them a browser meeting). The poll reads the real process table
// and window list, finds the meeting, matches it against a day of 8 events and publishes it.
//
// Goals: under 20 ms of CPU per poll (this process, all threads), and polling every 5 s under
// 0.2 % of one core (under 10 ms per poll). Both are printed as counters: cpu_ms_per_poll and
// core_share_pct_at_5s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "meetings/MeetingDetector.h"
#include "platform/UserDefaults.h"

extern char** environ;

namespace {

using namespace pemmo;

double detectorBenchCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

QList<CalendarEvent> detectorBenchDay() {
    QList<CalendarEvent> day;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-4 * 3600);
    for (int i = 0; i < 8; ++i) {
        CalendarEvent event;
        event.eventId = QStringLiteral("ev-%1").arg(i);
        event.title = QStringLiteral("Meeting %1").arg(i);
        event.startTime = start.addSecs(i * 3600);
        event.endTime = event.startTime.addSecs(1800);
        event.meetingUrl = QStringLiteral("https://meet.google.com/abc-defg-%1").arg(i);
        day.append(event);
    }
    return day;
}

// Runs one poll to its end on this thread's event loop.
void detectorBenchPoll(MeetingDetector& detector) {
    bool done = false;
    QEventLoop loop;
    [](MeetingDetector& d, bool& finished, QEventLoop& l) -> QCoro::Task<void> {
        co_await d.poll();
        finished = true;
        l.quit();
    }(detector, done, loop);
    if (!done) loop.exec();
}

void BM_DetectorPoll(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    const QList<CalendarEvent> day = detectorBenchDay();
    MeetingDetector::Inputs inputs;
    inputs.todayEvents = [&day] { return day; };
    inputs.readiness = [] { return std::optional<RecordingReadiness>(); };
    inputs.screenRecordingGranted = &ShareableContent::screenRecordingGranted;
    inputs.readMachine = MeetingDetector::machineReader();
    MeetingDetector detector(std::move(inputs), defaults);

    detectorBenchPoll(detector);
    if (!detector.detected() || detector.detected()->platform != MeetingLink::Platform::meet) {
        state.SkipWithError("the browser meeting was not found");
        return;
    }
    const double cpuStart = detectorBenchCpuSeconds();
    for (auto _ : state) detectorBenchPoll(detector);
    const double cpuPerPoll = (detectorBenchCpuSeconds() - cpuStart) / double(state.iterations());
    state.counters["cpu_ms_per_poll"] = cpuPerPoll * 1000;
    state.counters["core_share_pct_at_5s"] = cpuPerPoll / 5.0 * 100;
}
BENCHMARK(BM_DetectorPoll)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);

// The parts of a poll: the process table, the window list, and the permission check.
void BM_RunningApplications(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RunningApplications::list());
}
BENCHMARK(BM_RunningApplications)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ShareableContent(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ShareableContent::current());
}
BENCHMARK(BM_ShareableContent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ScreenRecordingGranted(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ShareableContent::screenRecordingGranted());
}
BENCHMARK(BM_ScreenRecordingGranted)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "detector_poll_bench needs an X display (bench/detector/run.sh starts one)\n");
        return 1;
    }

    // 500 more processes of this user.
    std::vector<pid_t> sleepers;
    char sleepProgram[] = "sleep";
    char sleepTime[] = "3600";
    char* sleepArgs[] = {sleepProgram, sleepTime, nullptr};
    for (int i = 0; i < 500; ++i) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sleep", nullptr, nullptr, sleepArgs, environ) == 0) sleepers.push_back(pid);
    }

    // 60 windows of assorted sizes, one of them a browser meeting.
    QStringList arguments;
    for (int i = 0; i < 59; ++i)
        arguments << QStringLiteral("Document %1 - Editor").arg(i) << QStringLiteral("%1x%2").arg(300 + i * 10).arg(200 + i * 5)
                  << QStringLiteral("editor");
    arguments << QStringLiteral("Meet \u2013 abc-defg-hij - Chromium") << QStringLiteral("1200x800")
              << QStringLiteral("chromium");
    QProcess windows;
    windows.start(QStringLiteral(PEMMO_TEST_WINDOWS_PROGRAM), arguments);
    QByteArray out;
    while (!out.contains("ready\n") && windows.waitForReadyRead(5000)) out += windows.readAllStandardOutput();

    int code = 1;
    if (out.contains("ready\n")) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        code = 0;
    } else {
        std::fprintf(stderr, "the window program did not start\n");
    }

    windows.closeWriteChannel();
    windows.waitForFinished(5000);
    for (pid_t pid : sleepers) ::kill(pid, SIGTERM);
    for (pid_t pid : sleepers) ::waitpid(pid, nullptr, 0);
    return code;
}

// bench_capture [SECONDS]: records from a sound server for SECONDS (default 600, or
// PEMMO_BENCH_CAPTURE_SECONDS) through the capture engine, with a 440 Hz "voice" on a microphone
// and a 1000 Hz meeting application tapped by process, and reports:
//   - the process's CPU time (user + system) over the capture, as a share of one core;
//   - the latency from a microphone buffer entering the mixer's ring to the chunk that carries its
//     last sample leaving the mixer (median, 99th percentile, maximum);
//   - wake-ups per thread, and of the capture threads together (the lanes' queues, the mixer's
//     and the recording connection's);
//   - dropouts: runs of exact silence of 50 ms or more in the microphone's tone once it sounds
//     (a lane padded with zeros), with their longest;
//   - dropouts and click timing beside a peer: the microphone's tone carries a louder 30 ms click
//     every second; the microphone lane of the chunks and a plain `parecord` of the same source,
//     run at the same time, are both searched for runs of exact silence and for the spacing of the
//     clicks' onsets (1000 ms when nothing was lost or padded). What both show comes from the
//     server or the machine; what only the capture shows is its own;
//   - the sound server's own CPU time over the same window (what asking it for another format or
//     rate moves there): the private daemon's, or that of the processes PEMMO_BENCH_SERVER_PIDS
//     lists (space-separated) for a server in reach.
// PEMMO_BENCH_CAPTURE_STALLS="EVERY_S LENGTH_MS" stops the whole process (SIGSTOP, then SIGCONT)
// every EVERY_S seconds for LENGTH_MS, as a machine too busy to run it would, while the server
// and the peer go on: what the server kept meanwhile is to reach the chunks whole.
// A private PulseAudio daemon is started (and stopped) when none is in reach.
// Goals: CPU at most 1 % of one core; latency median at most 180 ms and 99th percentile at most
// 300 ms (the live session's transcript and coaching wait for it); the capture threads' wake-ups
// at most 28 a second, 20 % above the 23.0-23.6 they took with hand-overs as long as a chunk, so
// that the latency is not bought with many more.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <unistd.h>
#include <QFile>
#include <mutex>
#include <pulse/simple.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <vector>

#include "capture/CaptureEngine.h"
#include "platform/UserDefaults.h"

using namespace pemmo;
using SteadyClock = std::chrono::steady_clock;

namespace {

volatile std::sig_atomic_t stopPlaying = 0;

constexpr double kToneAmplitude = 0.05, kClickAmplitude = 0.3; // room for a server that adds gain
constexpr int kPlayRate = 48000;

// --play FREQUENCY NAME [SINK [clicks]]: the tone player child; with "clicks" the first 30 ms of
// every second are louder.
int playTone(double frequency, const char* name, const char* sink, bool clicks) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, [](int) { stopPlaying = 1; });
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, kPlayRate, 1};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, name, PA_STREAM_PLAYBACK, sink, "tone", &sampleFormat, nullptr, nullptr, &error);
    if (!s) return 1;
    std::vector<float> block(480);
    double phase = 0;
    const double step = 2 * M_PI * frequency / sampleFormat.rate;
    qint64 played = 0;
    while (!stopPlaying) {
        for (float& v : block) {
            const bool click = clicks && played++ % kPlayRate < kPlayRate * 3 / 100;
            v = float((clicks ? (click ? kClickAmplitude : kToneAmplitude) : 0.5) * std::sin(phase));
            phase = std::fmod(phase + step, 2 * M_PI);
        }
        if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &error) < 0) break;
    }
    pa_simple_free(s);
    return 0;
}

std::optional<QString> pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Latency bookkeeping: microphone buffers as they enter the ring, and chunks as they leave.
struct Latency {
    std::mutex mutex;
    qint64 pushed = 0; // samples that entered the microphone ring
    std::deque<std::pair<qint64, SteadyClock::time_point>> buffers; // (cumulative end, arrival)
    std::vector<double> millis;

    void onBuffer(qint64 samples) {
        std::lock_guard lock(mutex);
        pushed += samples;
        buffers.emplace_back(pushed, SteadyClock::now());
    }
    // On the mixer queue: `waiting` samples are still in the ring after this chunk.
    void onChunk(qint64 waiting) {
        const auto now = SteadyClock::now();
        std::lock_guard lock(mutex);
        const qint64 consumed = pushed - waiting; // everything else has left (or was cut)
        while (!buffers.empty() && buffers.front().first <= consumed) {
            millis.push_back(std::chrono::duration<double, std::milli>(now - buffers.front().second).count());
            buffers.pop_front();
        }
    }
};

// Runs of exact silence in the microphone's channel of the chunks, once the tone has begun.
struct Dropouts {
    bool sounding = false;
    qint64 zeros = 0; // the current run
    int count = 0;
    qint64 longest = 0;

    void onChunk(const LaneMixer::Chunk& chunk) {
        const auto* frames = reinterpret_cast<const qint16*>(chunk.stereo.constData());
        for (int i = 0; i < LaneMixer::kFrames; ++i) {
            if (frames[2 * i] != 0) {
                if (sounding && zeros >= 800) {
                    ++count;
                    longest = std::max(longest, zeros);
                }
                sounding = true;
                zeros = 0;
            } else {
                ++zeros;
            }
        }
    }
};

// Per thread (by name): CPU time in milliseconds and wake-ups (voluntary context switches: the
// thread slept and was woken, which a busy machine disturbs less than CPU time).
struct ThreadUse {
    double ms = 0;
    qint64 switches = 0;
};
qint64 contextSwitches(const QString& tid) {
    QFile status("/proc/self/task/" + tid + "/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    qint64 n = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return n;
}
std::map<QString, ThreadUse> threadCpu() {
    std::map<QString, ThreadUse> out;
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm"), stat("/proc/self/task/" + tid + "/stat");
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray st = stat.readAll();
        const QList<QByteArray> f = st.mid(st.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13) continue;
        ThreadUse& use = out[QString::fromUtf8(comm.readAll()).trimmed() + " #" + tid];
        use.ms += (f[11].toDouble() + f[12].toDouble()) * tick;
        use.switches += contextSwitches(tid);
    }
    return out;
}

// User + system CPU seconds of another process, or a negative figure when it cannot be read.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray st = stat.readAll();
    const QList<QByteArray> f = st.mid(st.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    return (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}
double serverCpuSeconds(const std::vector<qint64>& pids) {
    double total = 0;
    for (qint64 pid : pids) {
        const double s = processCpuSeconds(pid);
        if (s < 0) return -1;
        total += s;
    }
    return total;
}

// Runs of exact silence and the spacing of click onsets in a 16 kHz recording of the clicking
// tone. An onset is the first sample above the tone's own level after half a second without one.
struct Timing {
    int silences = 0;
    double longestSilenceMs = 0;
    std::vector<double> intervalsMs;
    int peak = 0;
    int tone = 0;

    static Timing of(const std::vector<qint16>& s) {
        Timing t;
        constexpr double kRate = 16000;
        // Midway between the tone's level (the median peak of 10 ms windows: clicks fill 3 % of
        // the time) and the clicks' (the largest), whatever gain or clipping the server applied.
        std::vector<int> windowPeaks;
        for (size_t at = 0; at + 160 <= s.size(); at += 160) {
            int p = 0;
            for (size_t i = at; i < at + 160; ++i) p = std::max(p, std::abs(int(s[i])));
            if (p > 0) windowPeaks.push_back(p);
        }
        if (windowPeaks.empty()) return t;
        std::sort(windowPeaks.begin(), windowPeaks.end());
        t.peak = windowPeaks.back();
        t.tone = windowPeaks[windowPeaks.size() / 2];
        const int threshold = (t.tone + t.peak) / 2;
        bool sounding = false;
        qint64 zeros = 0, lastLoud = -1, lastOnset = -1;
        for (qint64 i = 0; i < qint64(s.size()); ++i) {
            const int v = s[size_t(i)];
            if (v != 0) {
                if (sounding && zeros >= 800) {
                    ++t.silences;
                    t.longestSilenceMs = std::max(t.longestSilenceMs, double(zeros) / 16.0);
                }
                sounding = true;
                zeros = 0;
            } else {
                ++zeros;
            }
            if (std::abs(v) > threshold) {
                if (lastLoud < 0 || i - lastLoud > qint64(kRate / 2)) {
                    if (lastOnset >= 0) t.intervalsMs.push_back(double(i - lastOnset) * 1000.0 / kRate);
                    lastOnset = i;
                }
                lastLoud = i;
            }
        }
        return t;
    }
    void print(const char* who) const {
        int off = 0;
        double low = 1e9, high = 0;
        for (double ms : intervalsMs) {
            if (std::abs(ms - 1000) > 20) ++off;
            low = std::min(low, ms);
            high = std::max(high, ms);
        }
        std::printf("  %-8s tone %d, clicks %d; silences of 50 ms or more: %d (longest %.0f ms); click intervals %zu, %.0f-%.0f ms, %d off by more than 20 ms\n",
                    who, tone, peak, silences, longestSilenceMs, intervalsMs.size(), intervalsMs.empty() ? 0 : low, high, off);
    }
};

// The one-minute load average, for reading the figures of a shared machine beside it.
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 0);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--play")
        return playTone(std::atof(argv[2]), argv[3], argc > 4 ? argv[4] : nullptr, argc > 5 && std::string(argv[5]) == "clicks");

    QCoreApplication app(argc, argv);
    int seconds = qEnvironmentVariableIntValue("PEMMO_BENCH_CAPTURE_SECONDS");
    if (argc > 1) seconds = std::atoi(argv[1]);
    if (seconds <= 0) seconds = 600;

    // A server: the one in reach, or a private one.
    std::unique_ptr<QTemporaryDir> runtime;
    bool startedServer = false;
    if (!pactl({"info"})) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/pemmo-bench-pulse.XXXXXX");
        qputenv("XDG_RUNTIME_DIR", runtime->path().toUtf8());
        startedServer = QProcess::execute("pulseaudio", {"--daemonize=yes", "--exit-idle-time=-1", "-n", "--disallow-exit",
                                                         "--system=false", "--load=module-native-protocol-unix",
                                                         "--load=module-null-sink sink_name=pemmo_bench_out"}) == 0;
        for (int i = 0; i < 50 && !pactl({"info"}); ++i) QThread::msleep(100);
        pactl({"set-default-sink", "pemmo_bench_out"});
    }
    std::vector<qint64> serverPids;
    if (runtime) {
        QFile pidFile(runtime->filePath("pulse/pid"));
        if (pidFile.open(QIODevice::ReadOnly)) serverPids.push_back(pidFile.readAll().trimmed().toLongLong());
    } else {
        for (const QString& pid : qEnvironmentVariable("PEMMO_BENCH_SERVER_PIDS").split(' ', Qt::SkipEmptyParts))
            serverPids.push_back(pid.toLongLong());
    }
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString micSink = "pemmo_bench_mic_sink_" + tag, mic = "pemmo_bench_mic_" + tag;
    const auto defaultSink = pactl({"get-default-sink"});
    const auto sinkModule = pactl({"load-module", "module-null-sink", "sink_name=" + micSink});
    const auto micModule = pactl({"load-module", "module-remap-source", "master=" + micSink + ".monitor", "source_name=" + mic});
    if (defaultSink) pactl({"set-default-sink", *defaultSink});
    if (!sinkModule || !micModule) {
        std::fprintf(stderr, "bench_capture: could not set up the sound server\n");
        return 1;
    }
    QProcess voice, meeting;
    voice.start(QCoreApplication::applicationFilePath(), {"--play", "440", "Bench voice", micSink, "clicks"});
    meeting.start(QCoreApplication::applicationFilePath(), {"--play", "1000", "Bench meeting"});
    voice.waitForStarted();
    meeting.waitForStarted();

    QTemporaryDir settingsDir;
    UserDefaults defaults(settingsDir.filePath("defaults.conf"));
    defaults.set(CaptureEngine::kMicDeviceKey, mic);
    int result = 0;
    {
        CaptureEngine engine(defaults);
        Latency latency;
        std::atomic<qint64> chunks{0};
        Dropouts dropouts; // chunks come one at a time
        std::vector<qint16> micLane; // on the mixer queue, read after the capture
        engine.setMicTap([&](std::span<const qint16> s) { latency.onBuffer(qint64(s.size())); });
        engine.setOnChunk([&](const LaneMixer::Chunk& chunk) {
            latency.onChunk(engine.mixer().available(LaneMixer::Lane::mic));
            dropouts.onChunk(chunk);
            const auto* frames = reinterpret_cast<const qint16*>(chunk.stereo.constData());
            for (int i = 0; i < LaneMixer::kFrames; ++i) micLane.push_back(frames[2 * i]);
            ++chunks;
        });

        // Wait until the meeting application plays, then start.
        QElapsedTimer wait;
        wait.start();
        auto playing = [&] {
            for (const auto& input : PulseContext::shared().state()->sinkInputs)
                if (pulseProcessId(input.properties) == meeting.processId()) return true;
            return false;
        };
        while (!playing() && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        bool started = false, finished = false;
        QString failure;
        [](CaptureEngine& e, std::optional<RunningApplication> a, bool& ok, bool& done, QString& why) -> QCoro::Task<void> {
            try {
                co_await e.start(std::move(a), std::nullopt);
                ok = true;
            } catch (const std::exception& ex) {
                why = describeFailure(ex);
            }
            done = true;
            QCoreApplication::exit(0);
        }(engine, RunningApplications::forPid(meeting.processId()), started, finished, failure);
        if (!finished) app.exec();
        if (!started) {
            std::fprintf(stderr, "bench_capture: capture did not start: %s\n", qPrintable(failure));
            result = 1;
        } else {
            std::printf("capturing %d s (microphone %s, meeting audio: %s)\n", seconds, qPrintable(mic),
                        qPrintable(engine.sourceLabel()));
            std::fflush(stdout);
            // The peer records the same microphone as it is, at the capture's rate.
            QTemporaryDir peerDir;
            const QString peerFile = peerDir.filePath("peer.raw");
            QProcess peer;
            peer.start(QStringLiteral("parecord"), {"--device=" + mic, "--rate=16000", "--channels=1", "--format=s16le",
                                                   "--raw", "--latency-msec=80", peerFile});
            // The stopper is a shell of its own: a stopped process cannot wake itself.
            QProcess stopper;
            const QStringList stalls = qEnvironmentVariable("PEMMO_BENCH_CAPTURE_STALLS").split(' ', Qt::SkipEmptyParts);
            if (stalls.size() == 2) {
                const QString pid = QString::number(QCoreApplication::applicationPid());
                stopper.start(QStringLiteral("sh"), {"-c", QStringLiteral("while sleep %1; do kill -STOP %3; sleep %2; kill -CONT %3; done")
                                                               .arg(stalls[0], QString::number(stalls[1].toDouble() / 1000.0), pid)});
                std::printf("stopping the process for %s ms every %s s\n", qPrintable(stalls[1]), qPrintable(stalls[0]));
            }
            const QString load0 = loadAverage();
            const double cpu0 = cpuSeconds();
            const double server0 = serverCpuSeconds(serverPids);
            const auto threads0 = threadCpu();
            QElapsedTimer wall;
            wall.start();
            QTimer::singleShot(std::chrono::seconds(seconds), &app, [] { QCoreApplication::exit(0); });
            app.exec();
            const double cpu = cpuSeconds() - cpu0;
            const double server1 = serverCpuSeconds(serverPids);
            const auto threads1 = threadCpu();
            const double elapsed = wall.elapsed() / 1000.0;
            stopper.kill(); // a stop in progress ended with this process running again
            stopper.waitForFinished();
            peer.terminate();
            peer.waitForFinished();
            engine.mixer().queue().sync([&] { engine.mixer().setPaused(true); });
            engine.mixer().stop();
            bool stopped = false;
            [](CaptureEngine& e, bool& done) -> QCoro::Task<void> {
                co_await e.stop();
                done = true;
                QCoreApplication::exit(0);
            }(engine, stopped);
            if (!stopped) app.exec();

            std::vector<double> ms;
            {
                std::lock_guard lock(latency.mutex);
                ms = latency.millis;
            }
            std::printf("wall %.1f s, chunks %lld (%.2f per s); load average %s at the start, %s at the end\n", elapsed,
                        (long long)chunks.load(), chunks / elapsed, qPrintable(load0), qPrintable(loadAverage()));
            std::printf("CPU %.2f s user+system = %.3f %% of one core (goal: at most 1 %%); %.3f CPU-seconds per recorded minute\n",
                        cpu, 100.0 * cpu / elapsed, 60.0 * cpu / elapsed);
            if (!serverPids.empty() && server0 >= 0 && server1 >= 0)
                std::printf("sound server CPU %.2f s = %.3f %% of one core (the whole server, its other clients included)\n",
                            server1 - server0, 100.0 * (server1 - server0) / elapsed);
            qint64 switches = 0, captureSwitches = 0;
            for (const auto& [name, use] : threads1) {
                const auto before = threads0.find(name);
                const double used = use.ms - (before == threads0.end() ? 0.0 : before->second.ms);
                const qint64 woken = use.switches - (before == threads0.end() ? 0 : before->second.switches);
                switches += woken;
                static const QStringList kCaptureThreads{"mic", "processtap", "sysaudio", "mixer", "pulse-capture"};
                if (kCaptureThreads.contains(name.section(u' ', 0, 0))) captureSwitches += woken;
                if (used > 0 || woken > 0)
                    std::printf("  thread %-28s %8.0f ms (%.3f %%), %7.1f wake-ups/s\n", qPrintable(name), used,
                                used / (10.0 * elapsed), double(woken) / elapsed);
            }
            std::printf("wake-ups of all threads: %.1f per s; of the capture threads: %.1f per s (goal: at most 28)\n",
                        double(switches) / elapsed, double(captureSwitches) / elapsed);
            std::printf("microphone buffers %zu; buffer-in-ring to chunk-out latency: median %.1f ms, p99 %.1f ms, max %.1f ms "
                        "(goal: median at most 180 ms, p99 at most 300 ms)\n",
                        ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
            std::printf("dropouts (exact silence of 50 ms or more in the microphone's tone): %d, longest %.0f ms\n",
                        dropouts.count, double(dropouts.longest) / 16.0);
            std::printf("the microphone's clicks, the capture beside parecord of the same source over the same time:\n");
            std::vector<qint16> lane;
            engine.mixer().queue().sync([&] { lane = micLane; });
            Timing::of(lane).print("capture");
            QFile recorded(peerFile);
            if (recorded.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = recorded.readAll();
                std::vector<qint16> samples(size_t(bytes.size()) / 2);
                std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
                Timing::of(samples).print("parecord");
            } else {
                std::printf("  parecord: no recording\n");
            }
        }
    }

    voice.terminate();
    meeting.terminate();
    voice.waitForFinished();
    meeting.waitForFinished();
    pactl({"unload-module", *micModule});
    pactl({"unload-module", *sinkModule});
    if (startedServer) QProcess::execute("pulseaudio", {"--kill"});
    return result;
}

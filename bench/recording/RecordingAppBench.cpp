// recording-app --mic SOURCE --meeting-pid PID [--seconds N] [--peer PID,...]: the whole
// application (its state, popover, panel and wiring, as the pemmo program builds them) signed in to
// a development service of its own, recording a meeting: the microphone SOURCE and the meeting
// audio of the application PID (both lanes). While it records, the service pushes a live transcript
// line once a second. Two windows of N seconds (120) are measured one after the other: the panel
// collapsed, then expanded. For each it prints the CPU the application used (every thread but the
// service's) as a share of one core, its wake-ups a second (context switches of its threads) and,
// with --peer, the same for the peer processes over the same window and the ratio of the two.
// Goal: at most 0.5 x the peer collapsed and 1.0 x expanded. Needs a display and a sound server
// (run.sh provides both, and the peer). Exits 1 when a goal is missed, 2 when the recording could
// not start.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "bench/support/BenchService.h"
#include "capture/CaptureEngine.h"
#include "devservice/DevService.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AppIdentity.h"

using namespace pemmo;

namespace {

// Waits in the event loop (asleep between events, as the application waits), looking at `done`
// every 20 ms; false when `ms` passed first.
bool spinUntil(const std::function<bool()>& done, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void spinFor(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU ticks and context switches of a process, or of this one without the threads named `skip`.
struct Usage {
    double cpuSeconds = 0;
    qint64 switches = 0;
};

Usage taskUsage(const QString& task) {
    Usage u;
    QFile stat(task + QStringLiteral("/stat")), status(task + QStringLiteral("/status"));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) return u;
    const QByteArray st = stat.readAll();
    const QList<QByteArray> f = st.mid(st.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 12) u.cpuSeconds = (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            u.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return u;
}

// This process, every thread but the development service's (its name is "devservice").
Usage selfUsage(std::map<QString, Usage>* perThread = nullptr) {
    Usage total;
    const QString root = QStringLiteral("/proc/self/task/");
    for (const QString& tid : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(root + tid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name == QLatin1String("devservice")) continue;
        const Usage u = taskUsage(root + tid);
        total.cpuSeconds += u.cpuSeconds;
        total.switches += u.switches;
        if (perThread) {
            Usage& t = (*perThread)[name + QStringLiteral(" #") + tid];
            t.cpuSeconds += u.cpuSeconds;
            t.switches += u.switches;
        }
    }
    return total;
}

// The peer processes together (the threads of each included).
Usage peerUsage(const QList<qint64>& pids) {
    Usage total;
    for (qint64 pid : pids) {
        const Usage u = taskUsage(QStringLiteral("/proc/%1").arg(pid));
        total.cpuSeconds += u.cpuSeconds;
        // A process's own status counts only its main thread's switches: add its other threads'.
        const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            total.switches += taskUsage(tasks + tid).switches;
    }
    return total;
}

bool signIn(AuthService& auth) {
    std::optional<QUrl> page;
    auth.openBrowser = [&page](const QUrl& url) {
        page = url;
        return true;
    };
    auth.signIn();
    if (!page) return false;
    // The development sign-in page approves at once and names the callback in its redirect.
    QNetworkAccessManager network;
    QNetworkRequest request(*page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!spinUntil([&] { return reply->isFinished(); }, 30000)) return false;
    const QUrl callback(QString::fromUtf8(reply->rawHeader("Location")));
    bool done = false;
    [](AuthService& a, QUrl url, bool& flag) -> QCoro::Task<void> {
        co_await a.handleCallback(std::move(url));
        flag = true;
    }(auth, callback, done);
    return spinUntil([&] { return done; }, 30000) && auth.state().isSignedIn();
}

struct Window {
    double seconds = 0;
    Usage self;
    Usage peer;
    std::map<QString, Usage> threads;
};

Window measure(int seconds, const QList<qint64>& peers) {
    std::map<QString, Usage> before, after;
    const Usage self0 = selfUsage(&before);
    const Usage peer0 = peerUsage(peers);
    QElapsedTimer wall;
    wall.start();
    spinFor(qint64(seconds) * 1000);
    Window w;
    w.seconds = double(wall.nsecsElapsed()) / 1e9;
    const Usage self1 = selfUsage(&after);
    const Usage peer1 = peerUsage(peers);
    w.self = {self1.cpuSeconds - self0.cpuSeconds, self1.switches - self0.switches};
    w.peer = {peer1.cpuSeconds - peer0.cpuSeconds, peer1.switches - peer0.switches};
    for (const auto& [name, u] : after) {
        const Usage b = before.count(name) ? before.at(name) : Usage{};
        w.threads[name] = {u.cpuSeconds - b.cpuSeconds, u.switches - b.switches};
    }
    return w;
}

// Prints the window; true when within `goal` times the peer (always without a peer).
bool report(const char* label, const Window& w, double goal, bool hasPeer) {
    const double self = 100.0 * w.self.cpuSeconds / w.seconds;
    const double peer = 100.0 * w.peer.cpuSeconds / w.seconds;
    std::printf("%s, %.0f s: pemmo %.2f %% of a core, %.1f wake-ups/s", label, w.seconds, self,
                double(w.self.switches) / w.seconds);
    bool ok = true;
    if (hasPeer) {
        const double ratio = peer > 0 ? self / peer : 0;
        ok = peer > 0 && ratio <= goal;
        std::printf("; peer %.2f %%, %.1f wake-ups/s; pemmo/peer %.2f (goal at most %.1f)", peer,
                    double(w.peer.switches) / w.seconds, ratio, goal);
    }
    std::printf("\n");
    std::vector<std::pair<QString, Usage>> busiest(w.threads.begin(), w.threads.end());
    std::sort(busiest.begin(), busiest.end(),
              [](const auto& a, const auto& b) { return a.second.cpuSeconds > b.second.cpuSeconds; });
    for (const auto& [name, u] : busiest) {
        if (u.cpuSeconds <= 0 && u.switches < w.seconds) continue;
        std::printf("  %-28s %7.0f ms %8.1f wake-ups/s\n", qPrintable(name), u.cpuSeconds * 1000,
                    double(u.switches) / w.seconds);
    }
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption micOption(QStringLiteral("mic"), QStringLiteral("microphone source"), QStringLiteral("name"));
    const QCommandLineOption meetingOption(QStringLiteral("meeting-pid"), QStringLiteral("meeting application"),
                                           QStringLiteral("pid"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("each window"),
                                           QStringLiteral("n"), QStringLiteral("120"));
    const QCommandLineOption peerOption(QStringLiteral("peer"), QStringLiteral("peer processes"), QStringLiteral("pids"));
    parser.addOptions({micOption, meetingOption, secondsOption, peerOption});
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    QList<qint64> peers;
    for (const QString& pid : parser.value(peerOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) peers.append(pid.toLongLong());
    const std::optional<RunningApplication> meeting = RunningApplications::forPid(parser.value(meetingOption).toLongLong());
    if (!parser.isSet(micOption) || !meeting) {
        std::fprintf(stderr, "recording-app: --mic SOURCE and a running --meeting-pid are needed\n");
        return 2;
    }

    QTemporaryDir work;
    bench::BenchService service;
    Environment environment = Environment::development();
    service.run([&environment](dev::DevService& s) {
        environment.apiBase = s.restUrl(QString());
        environment.wsBase = s.wsUrl(QString());
        environment.appBase = s.webUrl(QString());
    });
    MemorySecureStore store;
    UserDefaults defaults(work.filePath(QStringLiteral("Pemmo.conf")));
    defaults.set(CaptureEngine::kMicDeviceKey, parser.value(micOption));
    AppDelegate delegate(store, defaults, Clock::system(), environment);
    delegate.applicationDidFinishLaunching();
    AppState& state = *delegate.state();
    if (!spinUntil([&] { return delegate.statusItem() != nullptr; }, 30000) || !signIn(state.auth())) {
        std::fprintf(stderr, "recording-app: could not sign in\n");
        return 2;
    }
    // The popover a signed-out launch opens is closed, as the person would after signing in.
    spinFor(2000);
    if (delegate.statusItem()->isPopoverShown()) delegate.statusItem()->closePopover();

    RecordingCoordinator& recorder = state.recording();
    recorder.startRecording(std::nullopt, meeting);
    if (!spinUntil([&] { return recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live; }, 60000)) {
        std::fprintf(stderr, "recording-app: the recording did not go live: %s\n", qPrintable(recorder.phase().message()));
        return 2;
    }
    std::printf("recording live: microphone %s, meeting audio %s\n", qPrintable(parser.value(micOption)),
                qPrintable(recorder.capture().sourceLabel()));
    // A final transcript line once a second, each a new one, as a conversation goes.
    int line = 0;
    QTimer pushes;
    QObject::connect(&pushes, &QTimer::timeout, [&] {
        ++line;
        const QJsonObject message{{QStringLiteral("type"), QStringLiteral("live_transcript")},
                                  {QStringLiteral("result_id"), QStringLiteral("u%1").arg(line)},
                                  {QStringLiteral("speaker"), line % 2 ? QStringLiteral("spk_1") : QStringLiteral("spk_2")},
                                  {QStringLiteral("text"), QStringLiteral("Line %1 of the conversation about the renewal").arg(line)},
                                  {QStringLiteral("start_ms"), line * 1000},
                                  {QStringLiteral("end_ms"), line * 1000 + 900}};
        service.run([&message](dev::DevService& s) { dev::LiveSessionModule::of(s)->push(message); });
    });
    pushes.start(1000);

    HUDController& panel = state.meetingPanelController();
    if (!spinUntil([&] { return panel.isVisible(); }, 30000)) {
        std::fprintf(stderr, "recording-app: the meeting panel did not show\n");
        return 2;
    }
    panel.setExpanded(false);
    spinFor(5000); // the panel's entrance and the first pushes settle
    const Window collapsed = measure(seconds, peers);
    panel.setExpanded(true);
    spinFor(5000);
    const Window expanded = measure(seconds, peers);

    bool ok = report("panel collapsed", collapsed, 0.5, !peers.isEmpty());
    ok = report("panel expanded", expanded, 1.0, !peers.isEmpty()) && ok;
    pushes.stop();
    recorder.stop();
    spinUntil([&] { return recorder.phase().isFinished() || recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle; },
              60000);
    return ok ? 0 : 1;
}

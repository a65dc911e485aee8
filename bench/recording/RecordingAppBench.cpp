// recording-app --mic SOURCE --meeting-pid PID [--seconds N] [--peer PID,...] [--same-work-peer PID,...]: the whole
// application (its state, popover, panel and wiring, as the pemmo program builds them) signed in to
// a development service of its own, recording a meeting: the microphone SOURCE and the meeting
// audio of the application PID (both lanes). While it records, the service pushes a live transcript
// line once a second. Two windows of N seconds (120) are measured one after the other: the panel
// collapsed, then expanded. For each it prints the CPU the application used (every thread but the
// service's) as a share of one core, its wake-ups a second (context switches of its threads) and,
// with --peer, the same for the peer processes over the same window and the ratio of the two (and
// so for --same-work-peer, a peer that does the application's own work: both sources mixed into one
// mono Opus stream at its encoder settings, in one WebM), and then what woke the main thread: the
// timers that fired (by class and owner), the widgets that painted (by class and window) and the
// windows' painting passes (each one flush to the display, whatever it painted) and layout passes.
// With --animations-off, a third window follows: the desktop's animations turned off through
// gsettings (the settings portal passes the change on, as a person's desktop does), the panel
// collapsed again. Collapsed, the panel's meter, caption and caret move; expanded, its Now tab shows
// only the clock moving: this window tells how much of the collapsed panel's cost is that motion.
// It also prints what the application costs without its main thread (the encoder and the capture
// threads) as a share of the same-work peer: the floor that no work on the panel can go under.
// The panel's states are compared on the main thread, where the panel lives: what the encoder and
// the capture threads cost follows the sound they get (a window of the looped speech costs up to
// 0.15 % of a core more than another) and nothing of the panel.
// With --long-meeting N, the panel stays collapsed for two windows instead: one at the meeting's
// start, then, after N final lines more (a synthetic hour's meeting at 5,000: four speakers, lines
// spread over 60 minutes) reached the application, one at its end. Goal: the main thread at most
// 0.50 % of a core in both, the end within 20 % of the start: the panel's work per update does not
// grow with the meeting.
// Goal: on the main thread, collapsed at most 0.40 % of a core above expanded, with the desktop's
// animations off at most 0.25 % above (the pill's caption and level meter follow the meeting,
// which the expanded panel's Now tab does not show), and the collapsed panel's motion (the meter's
// course, the caption's push, the caret) at most 0.30 % of a core; each state at most 0.40 x the
// peer and 0.75 x the same-work peer (the encoder alone, at the same settings as the same-work peer's, costs about 0.3 x that
// peer, and the capture threads about 0.15 x more). Needs a display and a sound server (run.sh
// provides both, and the peers). Exits 1 when a goal is missed, 2 when the recording could not
// start.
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
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "bench/support/AppBench.h"
#include "capture/CaptureEngine.h"
#include "devservice/DevService.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AppIdentity.h"
#include "ui/ViewEnvironment.h"

using namespace pemmo;

namespace {

using namespace pemmo::bench;

// What the main thread did in a window: timer events by the timer's class and its owner's, paint
// events by the painting widget's class and its window's, painting passes by the window's class.
// Counted by class (names are made once, at the end), so that the counting costs the measured
// thread next to nothing.
class MainThreadEvents final : public QObject {
public:
    MainThreadEvents() { qApp->installEventFilter(this); }
    ~MainThreadEvents() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            const QObject* owner = watched->parent();
            timers_[{watched->metaObject(), owner ? owner->metaObject() : nullptr}] += 1;
        } else if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->isWindow()) {
            // One pass of a window's painting (and one flush to the display) for all its paints.
            passes_[watched->metaObject()] += 1;
        } else if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            layouts_[watched->metaObject()] += 1;
        } else if (event->type() == QEvent::Paint) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            painters_[{watched->metaObject(), window ? window->metaObject() : nullptr}] += 1;
        }
        return false;
    }

    std::map<QString, int> timers() const {
        std::map<QString, int> named;
        for (const auto& [classes, count] : timers_) {
            QString name = QString::fromLatin1(classes.first->className());
            if (classes.second) name += u' ' + QString::fromLatin1(classes.second->className());
            named[name] += count;
        }
        return named;
    }
    std::map<QString, int> passes() const {
        std::map<QString, int> named;
        for (const auto& [type, count] : passes_) named[QString::fromLatin1(type->className())] += count;
        return named;
    }
    std::map<QString, int> layouts() const {
        std::map<QString, int> named;
        for (const auto& [type, count] : layouts_) named[QString::fromLatin1(type->className())] += count;
        return named;
    }
    std::map<QString, int> painters() const {
        std::map<QString, int> named;
        for (const auto& [classes, count] : painters_) {
            QString name = QString::fromLatin1(classes.first->className());
            if (classes.second && classes.second != classes.first)
                name += QStringLiteral(" in ") + QString::fromLatin1(classes.second->className());
            named[name] += count;
        }
        return named;
    }

private:
    std::map<std::pair<const QMetaObject*, const QMetaObject*>, int> timers_;
    std::map<std::pair<const QMetaObject*, const QMetaObject*>, int> painters_;
    std::map<const QMetaObject*, int> passes_;
    std::map<const QMetaObject*, int> layouts_;
};

struct Window {
    double seconds = 0;
    Usage self;
    Usage peer;
    Usage sameWork;
    std::map<QString, Usage> threads;
    std::map<QString, int> timers;
    std::map<QString, int> painters;
    std::map<QString, int> passes;
    std::map<QString, int> layouts;
};

Window measure(int seconds, const QList<qint64>& peers, const QList<qint64>& sameWork) {
    std::map<QString, Usage> before, after;
    MainThreadEvents events;
    const Usage self0 = selfUsage(&before);
    const Usage peer0 = processUsage(peers);
    const Usage same0 = processUsage(sameWork);
    QElapsedTimer wall;
    wall.start();
    spinFor(qint64(seconds) * 1000);
    Window w;
    w.seconds = double(wall.nsecsElapsed()) / 1e9;
    const Usage self1 = selfUsage(&after);
    const Usage peer1 = processUsage(peers);
    const Usage same1 = processUsage(sameWork);
    w.self = {self1.cpuSeconds - self0.cpuSeconds, self1.switches - self0.switches};
    w.peer = {peer1.cpuSeconds - peer0.cpuSeconds, peer1.switches - peer0.switches};
    w.sameWork = {same1.cpuSeconds - same0.cpuSeconds, same1.switches - same0.switches};
    for (const auto& [name, u] : after) {
        const Usage b = before.count(name) ? before.at(name) : Usage{};
        w.threads[name] = {u.cpuSeconds - b.cpuSeconds, u.switches - b.switches};
    }
    w.timers = events.timers();
    w.painters = events.painters();
    w.passes = events.passes();
    w.layouts = events.layouts();
    return w;
}

constexpr double kPeerGoal = 0.40;
constexpr double kSameWorkGoal = 0.75;
// In % of a core, on the main thread: collapsed above expanded, collapsed with the desktop's
// animations off above expanded, and what the collapsed panel's motion adds.
constexpr double kCollapsedAbove = 0.40;
constexpr double kStillAbove = 0.25;
constexpr double kMotion = 0.30;
// A long meeting, collapsed, on the main thread: at most this share of a core, the end at most
// this factor of the start.
constexpr double kLongCollapsed = 0.50;
constexpr double kLongGrowth = 1.20;

// Threads are named "name #tid"; the main thread's name is the program's.
bool isMainThread(const QString& thread) {
    return thread.startsWith(QStringLiteral("recording-app"));
}

// The main thread's CPU over the window, as a share of one core.
double mainThreadCost(const Window& w) {
    double seconds = 0;
    for (const auto& [name, u] : w.threads)
        if (isMainThread(name)) seconds += u.cpuSeconds;
    return seconds / w.seconds;
}

// Prints the window; true when within the goals against the peers it has (always without one).
bool report(const char* label, const Window& w, bool hasPeer, bool hasSameWork) {
    const double self = 100.0 * w.self.cpuSeconds / w.seconds;
    std::printf("%s, %.0f s: pemmo %.2f %% of a core, %.1f wake-ups/s", label, w.seconds, self,
                double(w.self.switches) / w.seconds);
    bool ok = true;
    const auto against = [&](const char* name, const Usage& usage, double goal) {
        const double cost = 100.0 * usage.cpuSeconds / w.seconds;
        const double ratio = cost > 0 ? self / cost : 0;
        ok = cost > 0 && ratio <= goal && ok;
        std::printf("\n  %s %.2f %%, %.1f wake-ups/s; pemmo/%s %.2f (goal at most %.2f)", name, cost,
                    double(usage.switches) / w.seconds, name, ratio, goal);
    };
    if (hasPeer) against("peer", w.peer, kPeerGoal);
    if (hasSameWork) against("same-work peer", w.sameWork, kSameWorkGoal);
    // The threads that record whatever the panel does: the main thread's name is the program's.
    double floor = 0;
    for (const auto& [name, u] : w.threads)
        if (!isMainThread(name)) floor += u.cpuSeconds;
    const double floorCost = 100.0 * floor / w.seconds;
    const double sameWorkCost = 100.0 * w.sameWork.cpuSeconds / w.seconds;
    std::printf("\n  without its main thread %.2f %%", floorCost);
    if (hasSameWork && sameWorkCost > 0) std::printf(" (%.2f x the same-work peer)", floorCost / sameWorkCost);
    std::printf("\n");
    std::vector<std::pair<QString, Usage>> busiest(w.threads.begin(), w.threads.end());
    std::sort(busiest.begin(), busiest.end(),
              [](const auto& a, const auto& b) { return a.second.cpuSeconds > b.second.cpuSeconds; });
    for (const auto& [name, u] : busiest) {
        if (u.cpuSeconds <= 0 && u.switches < w.seconds) continue;
        std::printf("  %-28s %7.0f ms %8.1f wake-ups/s\n", qPrintable(name), u.cpuSeconds * 1000,
                    double(u.switches) / w.seconds);
    }
    const auto top = [&](const char* what, const std::map<QString, int>& counts) {
        std::vector<std::pair<QString, int>> list(counts.begin(), counts.end());
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (size_t i = 0; i < list.size() && i < 16 && list[i].second >= w.seconds / 10; ++i)
            std::printf("  %s %7.1f/s  %s\n", what, list[i].second / w.seconds, qPrintable(list[i].first));
    };
    top("timer  ", w.timers);
    top("painted", w.painters);
    top("passes ", w.passes);
    top("layouts", w.layouts);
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
    const QCommandLineOption sameWorkOption(QStringLiteral("same-work-peer"), QStringLiteral("same-work peer processes"),
                                            QStringLiteral("pids"));
    const QCommandLineOption animationsOffOption(QStringLiteral("animations-off"),
                                                 QStringLiteral("also measure collapsed with the desktop's animations off"));
    const QCommandLineOption longMeetingOption(QStringLiteral("long-meeting"),
                                               QStringLiteral("collapsed at the start and after this many lines"),
                                               QStringLiteral("lines"));
    parser.addOptions({micOption, meetingOption, secondsOption, peerOption, sameWorkOption, animationsOffOption,
                       longMeetingOption});
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    QList<qint64> peers;
    for (const QString& pid : parser.value(peerOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) peers.append(pid.toLongLong());
    QList<qint64> sameWork;
    for (const QString& pid : parser.value(sameWorkOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sameWork.append(pid.toLongLong());
    const std::optional<RunningApplication> meeting = RunningApplications::forPid(parser.value(meetingOption).toLongLong());
    if (!parser.isSet(micOption) || !meeting) {
        std::fprintf(stderr, "recording-app: --mic SOURCE and a running --meeting-pid are needed\n");
        return 2;
    }

    AppBench bench([&](UserDefaults& defaults) { defaults.set(CaptureEngine::kMicDeviceKey, parser.value(micOption)); });
    if (!bench.start()) {
        std::fprintf(stderr, "recording-app: could not sign in\n");
        return 2;
    }
    AppState& state = bench.state();
    BenchService& service = bench.service;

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
    // What is measured is the recording with its panel: a popover open meanwhile (it draws the
    // live card) would be measured with it.
    const auto popoverClosed = [&] {
        if (!bench.statusItem()->isPopoverShown()) return true;
        std::fprintf(stderr, "recording-app: the popover opened during the measurement\n");
        return false;
    };
    panel.setExpanded(false);
    spinFor(5000); // the panel's entrance and the first pushes settle
    if (!popoverClosed()) return 2;
    if (parser.isSet(longMeetingOption)) {
        const int lines = std::max(1, parser.value(longMeetingOption).toInt());
        const Window start = measure(seconds, peers, sameWork);
        // The hour's lines, sent as fast as the service sends; the last one's arrival ends it.
        const QString lastId = QStringLiteral("m%1").arg(lines);
        service.run([lines](dev::DevService& s) {
            static const char* const speakers[] = {"spk_1", "spk_2", "spk_3", "spk_4"};
            const qint64 spacingMs = 3'600'000 / lines;
            for (int i = 1; i <= lines; ++i) {
                const qint64 at = 5'000 + qint64(i) * spacingMs;
                dev::LiveSessionModule::of(s)->push(QJsonObject{
                    {QStringLiteral("type"), QStringLiteral("live_transcript")},
                    {QStringLiteral("result_id"), QStringLiteral("m%1").arg(i)},
                    {QStringLiteral("speaker"), QString::fromLatin1(speakers[(i * 7 / 3) % 4])},
                    {QStringLiteral("text"), QStringLiteral("Part %1 of the hour about the renewal and its pricing").arg(i)},
                    {QStringLiteral("start_ms"), at},
                    {QStringLiteral("end_ms"), at + spacingMs * 4 / 5}});
            }
        });
        const auto arrived = [&] {
            const auto& kept = recorder.live().utterances();
            return std::any_of(kept.crbegin(), kept.crend(), [&](const Utterance& u) { return u.resultId() == lastId; });
        };
        if (!spinUntil(arrived, 120000)) {
            std::fprintf(stderr, "recording-app: the meeting's %d lines did not arrive\n", lines);
            return 2;
        }
        spinFor(5000);
        if (!popoverClosed()) return 2;
        const Window end = measure(seconds, peers, sameWork);
        bool ok = report("panel collapsed, the meeting's start", start, !peers.isEmpty(), !sameWork.isEmpty());
        ok = report("panel collapsed, after the meeting's lines", end, !peers.isEmpty(), !sameWork.isEmpty()) && ok;
        const double first = 100.0 * mainThreadCost(start);
        const double last = 100.0 * mainThreadCost(end);
        std::printf("long meeting, main thread collapsed: %.2f %% of a core at the start, %.2f %% after %d lines "
                    "(goal at most %.2f each, the end at most %.2f x the start: %.2f x)\n",
                    first, last, lines, kLongCollapsed, kLongGrowth, first > 0 ? last / first : 0);
        ok = first <= kLongCollapsed && last <= kLongCollapsed && last <= first * kLongGrowth && ok;
        pushes.stop();
        recorder.stop();
        spinUntil([&] { return recorder.phase().isFinished() || recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle; },
                  60000);
        return ok ? 0 : 1;
    }
    const Window collapsed = measure(seconds, peers, sameWork);
    panel.setExpanded(true);
    spinFor(5000);
    if (!popoverClosed()) return 2;
    const Window expanded = measure(seconds, peers, sameWork);
    if (!popoverClosed()) return 2;
    std::optional<Window> still;
    if (parser.isSet(animationsOffOption)) {
        // As a person turns them off: the desktop's setting, which reaches the application through
        // the settings portal.
        const int set = QProcess::execute(QStringLiteral("gsettings"),
                                          {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                           QStringLiteral("enable-animations"), QStringLiteral("false")});
        if (set != 0 || !spinUntil([&] { return ViewEnvironment::of(&panel.panel()).reduceMotion(); }, 30000)) {
            std::fprintf(stderr, "recording-app: the desktop's animations could not be turned off (gsettings %d)\n", set);
            return 2;
        }
        panel.setExpanded(false);
        spinFor(5000);
        if (!popoverClosed()) return 2;
        still = measure(seconds, peers, sameWork);
        if (!popoverClosed()) return 2;
    }

    bool ok = report("panel collapsed", collapsed, !peers.isEmpty(), !sameWork.isEmpty());
    ok = report("panel expanded", expanded, !peers.isEmpty(), !sameWork.isEmpty()) && ok;
    const double collapsedCost = collapsed.self.cpuSeconds / collapsed.seconds;
    const double expandedCost = expanded.self.cpuSeconds / expanded.seconds;
    std::printf("collapsed/expanded %.2f\n", expandedCost > 0 ? collapsedCost / expandedCost : 0);
    const double above = 100.0 * (mainThreadCost(collapsed) - mainThreadCost(expanded));
    std::printf("main thread: collapsed %.2f %% of a core above expanded (goal at most %.2f)\n", above, kCollapsedAbove);
    ok = above <= kCollapsedAbove && ok;
    if (still) {
        ok = report("panel collapsed, the desktop's animations off", *still, !peers.isEmpty(), !sameWork.isEmpty()) && ok;
        const double stillAbove = 100.0 * (mainThreadCost(*still) - mainThreadCost(expanded));
        const double motion = 100.0 * (mainThreadCost(collapsed) - mainThreadCost(*still));
        std::printf("main thread: collapsed with the animations off %.2f %% of a core above expanded (goal at most %.2f); the "
                    "collapsed panel's motion %.2f %% of a core (goal at most %.2f)\n",
                    stillAbove, kStillAbove, motion, kMotion);
        ok = stillAbove <= kStillAbove && motion <= kMotion && ok;
    }
    pushes.stop();
    recorder.stop();
    spinUntil([&] { return recorder.phase().isFinished() || recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle; },
              60000);
    return ok ? 0 : 1;
}

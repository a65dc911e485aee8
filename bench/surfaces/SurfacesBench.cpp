// surfaces-app --case NAME [--seconds N]: the whole application signed in to a development service
// of its own (bench/support/AppBench.h), one surface at a time. Cases:
//   commandbar  the command bar open and untouched for N seconds (20): the application's CPU, and
//               the layout requests and paints in the bar's window.
//   phone       the phone window open and idle (its engine page loaded) for N seconds.
//   popover     the popover open and idle for N seconds: its paints.
//   surfaces    launched with a stored session (nothing has started the web engine yet), at rest
//               for N seconds; then every surface opened once and closed (the popover's tabs, the
//               command bar with its search, inbox, promises and Pulse panes, settings, the
//               meeting panel of a recording, the workspace window, the phone, Meet); then within
//               30 s: the web engine processes left, resident memory, and the CPU of the N
//               seconds after. The user's line rings elsewhere, so nothing needs the phone's page.
//   surfaces-ringing  the same for a user whose incoming calls ring on this computer: the phone's
//               page stays to ring (and with it the engine); its figures are printed, its goals
//               count everything but that page.
//   workspace   the workspace window alone, opened (its page loaded) and closed: within 30 s the
//               web engine processes and the web pages left.
// Goal: the command bar and the phone window each at most 0.5 % of a core; no layout request and
// no paint in the idle bar but its caret's blink; the idle popover at most 0.4 % of a core and
// drawn whole at most 5 times a second (its background wash drifts in 0.2 s steps, as designed:
// a step composes the wash's region alone, over kept pictures of the frame beneath it and of the
// rows above it); 30 s after every
// surface closed no web engine process (the web host, pemmo-webhost, and the engine's processes
// under it) nor phone number helper, and none 30 s after the workspace window alone closed (nor a
// page; the phone's page its page warms goes with it), resident memory within 30 % of rest (the views the design keeps once made stay) and CPU at most 0.1 %
// of a core above rest. The CPU is this process's but the development service's thread, from the
// kernel's sums to the microsecond (threads that ended in the span included); the web engine's
// processes are printed beside it (in 10 ms ticks; one that ended counts through the process that
// waited for it). Needs a display, a session bus and a sound server with a source named by --mic
// (run.sh provides them). PEMMO_SURFACES_KEEP_FREED=1 leaves the memory the engine freed in the C
// library's arenas (a figure without handing it back); PEMMO_SURFACES_TOP (6) is how many lines
// each list of painters and timers prints; PEMMO_SURFACES_SMAPS=FILE keeps the memory map once
// every surface has closed (and at rest in FILE.rest); PEMMO_SURFACES_CUT=rest or =closed ends the
// run at that moment, leaving everything alive (a heap profiler then reports it as never freed).
// Exits 1 when a goal is missed, 2 when a surface did not open.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

#include <QJsonObject>

#include "app/AppDelegate.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/SettingsWindow.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "bench/support/AppBench.h"
#include "capture/CaptureEngine.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
#include "devservice/DevService.h"
#include "companion/WorkspaceCompanion.h"
#include "meet/MeetController.h"
#include "meet/MeetEngine.h"
#include "phone/PhoneEngine.h"
#include "platform/FreedMemory.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebSessionHost.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "phone/PhoneController.h"
#include "phone/PhoneNumberHelper.h"
#include "popover/MenuBarTabBar.h"
#include "popover/MenuBarView.h"
#include "settings/SettingsTab.h"
#include "ui/ComposerField.h"
#include "ui/HiddenWindows.h"
#include "ui/PulseDot.h"

using namespace pemmo;
using namespace pemmo::bench;

namespace {

// Resident memory 30 s after every surface closed, as a multiple of rest: the views the design
// keeps once made (the popover's column, the bar, the panel) stay.
constexpr double kRestGrowth = 1.3;

// The web host and the engine's processes under it (the kernel keeps 15 characters of a name).
const QStringList kWebProcess{QStringLiteral("pemmo-webhost"), QStringLiteral("QtWebEngineProc")};

// Counts the paints and layout requests of the widgets in one window, and the timer events of
// every object of the application (by class: what keeps waking it). A paint whose region lies
// inside one of the `quiet` widgets counts apart, for what is meant to change (a caret's blink, a
// pulsing live dot): in a see-through window the widgets under it paint that region too.
class WindowEvents final : public QObject {
public:
    explicit WindowEvents(QWidget* window, QList<QWidget*> quiet = {}) : window_(window) {
        for (QWidget* w : quiet) quiet_ << w;
        qApp->installEventFilter(this);
    }
    ~WindowEvents() override { qApp->removeEventFilter(this); }
    void reset() {
        paints = quietPaints = layoutRequests = windowPaints = 0;
        painters.clear();
        timerCounts_.clear();
    }
    int paints = 0;
    int quietPaints = 0;
    int layoutRequests = 0;
    int windowPaints = 0; // of the window's own widget: how often all of it was drawn again
    // Which widget classes painted most, for the report.
    std::map<QString, int> painters;
    // The timer events by the class of their object (for a QTimer: of its parent, and its interval).
    std::map<QString, int> timers() const {
        std::map<QString, int> named;
        for (const auto& [key, count] : timerCounts_) {
            QString name = QString::fromLatin1(key.object->className());
            if (key.interval >= 0)
                name += QStringLiteral(" of %1, %2 ms")
                            .arg(key.owner ? QString::fromLatin1(key.owner->className()) : QStringLiteral("none"))
                            .arg(key.interval);
            named[name] += count;
        }
        return named;
    }

    // Sees every event of the application while it measures: what it does per event counts in
    // the figures, so it names nothing until the report.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer) {
            TimerKey key{watched->metaObject(), nullptr, -1};
            if (auto* timer = qobject_cast<QTimer*>(watched)) {
                key.owner = timer->parent() ? timer->parent()->metaObject() : nullptr;
                key.interval = timer->interval();
            }
            timerCounts_[key] += 1;
            return false;
        }
        if ((type != QEvent::Paint && type != QEvent::LayoutRequest) || !window_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_) return false;
        if (type == QEvent::LayoutRequest) {
            layoutRequests += 1;
            return false;
        }
        if (widget == window_) windowPaints += 1;
        const QRegion painted = static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window_, QPoint()));
        QRegion meant;
        for (const QPointer<QWidget>& w : quiet_)
            if (w && w->isVisible()) meant += QRect(w->mapTo(window_, QPoint()), w->size());
        if (!meant.isEmpty() && (painted - meant).isEmpty()) {
            quietPaints += 1;
        } else {
            paints += 1;
            painters[QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName()] += 1;
        }
        return false;
    }

private:
    struct TimerKey {
        const QMetaObject* object;
        const QMetaObject* owner;
        int interval;
        bool operator<(const TimerKey& o) const {
            return std::tie(object, owner, interval) < std::tie(o.object, o.owner, o.interval);
        }
    };
    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> quiet_;
    std::map<TimerKey, int> timerCounts_;
};

double percent(const Usage& u, double seconds) { return 100.0 * u.cpuSeconds / seconds; }

// This process's memory from the kernel's summary: resident, proportional (shared pages divided
// among their users), anonymous, and the rest of the resident pages (the libraries' code, shared
// memory).
QString memoryBreakdown() {
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly)) return QStringLiteral("(no smaps_rollup)");
    std::map<QByteArray, double> kb;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) kb[line.left(colon)] = line.mid(colon + 1).trimmed().split(' ').front().toDouble();
    }
    return QStringLiteral("RSS %1 MB, PSS %2 MB, anonymous %3 MB, file-backed and shared %4 MB")
        .arg(kb["Rss"] / 1024, 0, 'f', 1)
        .arg(kb["Pss"] / 1024, 0, 'f', 1)
        .arg(kb["Anonymous"] / 1024, 0, 'f', 1)
        .arg((kb["Rss"] - kb["Anonymous"]) / 1024, 0, 'f', 1);
}

struct Span {
    double seconds = 0;
    SpanUsage usage;
};

double percent(const Span& s) { return percent(s.usage.self, s.seconds); }

Span measure(int seconds) {
    const UsageReading before = readUsage(kWebProcess, ReadingOf::start);
    QElapsedTimer wall;
    wall.start();
    spinFor(qint64(seconds) * 1000);
    Span s;
    s.seconds = double(wall.nsecsElapsed()) / 1e9;
    s.usage = usageBetween(before, readUsage(kWebProcess, ReadingOf::end));
    return s;
}

void printSpan(const char* label, const Span& s) {
    const SpanUsage& u = s.usage;
    // The kernel keeps this process's CPU to the microsecond (a figure to 0.001 % in any span
    // here) and the engine's processes' in 10 ms ticks (each process's figure to 1 s / span %).
    std::printf("%s, %.0f s: pemmo %.3f %% of a core (to 0.001 %%), %.1f wake-ups/s; web engine processes %.3f %% "
                "(to %.2f %% a process), %s%.1f wake-ups/s\n",
                label, s.seconds, percent(u.self, s.seconds), double(u.self.switches) / s.seconds,
                percent(u.family, s.seconds), 1.0 / s.seconds, u.familySwitchesPartial ? "at least " : "",
                double(u.family.switches) / s.seconds);
    if (u.familyBegan || u.familyEnded)
        std::printf("    web engine processes: %d began, %d ended during the span%s%s\n", u.familyBegan, u.familyEnded,
                    u.familySwitchesPartial ? " (the wake-ups of an ended one after the start are not kept by the kernel)" : "",
                    u.familyCpuPartial ? "; the CPU of an ended one is missing (another process waited for it)" : "");
    std::vector<std::pair<QString, Usage>> busiest(u.threads.begin(), u.threads.end());
    std::sort(busiest.begin(), busiest.end(), [](const auto& a, const auto& b) { return a.second.switches > b.second.switches; });
    for (const auto& [name, t] : busiest) {
        if (t.switches < s.seconds / 2) continue;
        std::printf("    %-28s %8.1f ms %7.1f wake-ups/s\n", qPrintable(name), t.cpuSeconds * 1000, double(t.switches) / s.seconds);
    }
    if (u.threadsBegan || u.threadsEnded)
        std::printf("    threads: %d began, %d ended during the span; the ended ones ran %.1f ms, %.1f wake-ups/s\n",
                    u.threadsBegan, u.threadsEnded, u.endedThreads.cpuSeconds * 1000, double(u.endedThreads.switches) / s.seconds);
}

void printTop(const char* what, const std::map<QString, int>& counts) {
    std::vector<std::pair<QString, int>> list(counts.begin(), counts.end());
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < list.size() && i < std::size_t(qEnvironmentVariableIntValue("PEMMO_SURFACES_TOP") ?: 6); ++i) std::printf("    %s %6d  %s\n", what, list[i].second, qPrintable(list[i].first));
}

void printPainters(const WindowEvents& events) {
    printTop("painted", events.painters);
    printTop("timers ", events.timers());
}

bool goal(bool met, const char* what) {
    std::printf("  %s: %s\n", what, met ? "within goal" : "MISSED");
    return met;
}

// What is meant to move in an idle window: pulsing live dots and text carets.
QList<QWidget*> livelyParts(QWidget* window) {
    QList<QWidget*> parts;
    for (PulseDot* dot : window->findChildren<PulseDot*>()) parts << dot;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) parts << edit;
    return parts;
}

QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

QMainWindow* workspaceWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible()) return main;
    return nullptr;
}

int commandBar(AppBench& app, int seconds) {
    QuickCompanion& bar = app.state().quickCompanion();
    bar.show(false, false);
    if (!spinUntil([&] { return bar.bar() && bar.bar()->isVisible(); }, 60000)) return 2;
    QList<QWidget*> caret;
    if (bar.bar()->composer()) caret << bar.bar()->composer()->editor();
    WindowEvents events(bar.bar()->window(), caret);
    spinFor(5000); // its entrance and first layouts
    events.reset();
    const Span s = measure(seconds);
    printSpan("command bar open and idle", s);
    std::printf("  in its window: %d layout requests, %d paints (goal 0 each), %d paints of the composer alone (its caret)\n",
                events.layoutRequests, events.paints, events.quietPaints);
    printPainters(events);
    bool ok = goal(percent(s) <= 0.5, "pemmo at most 0.5 % of a core");
    ok = goal(events.layoutRequests == 0 && events.paints == 0, "no layout request, no paint but the caret's") && ok;
    return ok ? 0 : 1;
}

// Runs the 30 s after a close; when the last web engine process ended meanwhile (ms after the
// start), -1 when one still runs.
qint64 thirtySecondsOn() {
    QElapsedTimer closed;
    closed.start();
    qint64 noWebAt = -1;
    while (closed.elapsed() < 30000) {
        spinFor(1000);
        if (noWebAt < 0 && childProcesses(kWebProcess).isEmpty()) noWebAt = closed.elapsed();
    }
    return noWebAt;
}

int workspaceAlone(AppBench& app) {
    AppState& state = app.state();
    state.routing().openMainWindow();
    if (!spinUntil([&] { return workspaceWindow() && state.workspaceWindow().pageReady(); }, 120000)) return 2;
    spinFor(3000); // what its page starts once ready (the phone's page, warmed for its calls)
    workspaceWindow()->close();
    const qint64 noWebAt = thirtySecondsOn();
    const qsizetype left = childProcesses(kWebProcess).size();
    const qsizetype pages = state.webSession().views().size();
    std::printf("workspace window closed: 30 s after, %lld web engine processes (goal none)%s, %lld web pages left (goal none)\n",
                qlonglong(left),
                noWebAt >= 0 ? qPrintable(QStringLiteral(", the last ended %1 s after the close").arg(noWebAt / 1000.0, 0, 'f', 0)) : "",
                qlonglong(pages));
    bool ok = goal(left == 0, "no web engine process 30 s after the workspace window closed");
    ok = goal(pages == 0, "no web page left") && ok;
    return ok ? 0 : 1;
}

int phone(AppBench& app, int seconds) {
    app.state().routing().openPhone();
    PhoneController& dialer = app.state().dialer();
    if (!spinUntil([&] { return topLevel("PemmoPhoneNative") && topLevel("PemmoPhoneNative")->isVisible() &&
                                dialer.engine().ready() && dialer.engine().snapshot().statusLoaded; }, 120000))
        return 2;
    WindowEvents events(topLevel("PemmoPhoneNative"), livelyParts(topLevel("PemmoPhoneNative")));
    spinFor(10000); // the page's first minutes of work: its status, the device's registration
    // The popover reveals itself once after sign-in, on a busy machine later than the start waits
    // for it: left open, its drifting wash would count here.
    if (app.statusItem()->isPopoverShown()) {
        std::printf("  (the popover had shown itself: closed before measuring)\n");
        app.statusItem()->closePopover();
        spinFor(2000);
    }
    events.reset();
    const Span s = measure(seconds);
    printSpan("phone window open and idle", s);
    std::printf("  in its window: %d paints, %d of them of live dots and carets alone, %d layout requests\n",
                events.paints + events.quietPaints, events.quietPaints, events.layoutRequests);
    printPainters(events);
    return goal(percent(s) <= 0.5, "pemmo at most 0.5 % of a core") ? 0 : 1;
}

int popover(AppBench& app, int seconds) {
    StatusItemController& item = *app.statusItem();
    app.delegate->togglePopover();
    if (!spinUntil([&] { return item.popover() && item.popover()->isVisible(); }, 60000)) return 2;
    WindowEvents events(item.popover(), livelyParts(item.popover()));
    spinFor(5000);
    events.reset();
    const Span s = measure(seconds);
    // A popover that closed itself in the span (it closes when it loses activation) drew nothing:
    // its figures would pass for an idle popover's.
    if (!item.popover()->isVisible()) {
        std::fprintf(stderr, "surfaces-app: the popover closed itself during the span\n");
        return 2;
    }
    printSpan("popover open and idle", s);
    std::printf("  in its window: %d paints beyond the live dots, %d of the live dots alone, %d layout requests; "
                "the whole window drawn %.1f times a second (goal at most 5: its background wash drifts in 0.2 s steps)\n",
                events.paints, events.quietPaints, events.layoutRequests, events.windowPaints / s.seconds);
    printPainters(events);
    const bool settled = goal(events.windowPaints <= 5 * s.seconds + 1, "the popover's pixels settle but its wash and live dots");
    return goal(percent(s) <= 0.4, "pemmo at most 0.4 % of a core") && settled ? 0 : 1;
}

// Each surface opened the way a person opens it, then closed; false (and why) when one did not show.
bool openEverySurface(AppBench& app) {
    AppState& state = app.state();
    StatusItemController& item = *app.statusItem();
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "surfaces-app: %s did not show\n", what);
        return false;
    };
    app.delegate->togglePopover();
    if (!spinUntil([&] { return item.popover() && item.popover()->isVisible() && item.menuBarView(); }, 60000))
        return fail("the popover");
    for (const QString& tab : item.menuBarView()->tabBar()->ids()) {
        item.menuBarView()->selectTab(tab);
        spinFor(1500);
    }
    item.closePopover();

    QuickCompanion& bar = state.quickCompanion();
    bar.show(false, false);
    if (!spinUntil([&] { return bar.bar() && bar.bar()->isVisible(); }, 60000)) return fail("the command bar");
    for (const QString& pane : {QStringLiteral("search"), QStringLiteral("inbox"), QStringLiteral("promises")}) {
        state.workspaceCompanion().setPane(pane);
        spinFor(1500);
    }
    state.workspaceCompanion().setPane(std::nullopt);
    bar.show(false, true); // Pulse
    spinFor(1500);
    bar.dismiss(false, false);

    state.routing().openSettings();
    if (!spinUntil([&] { return state.routing().settingsWindow() && state.routing().settingsWindow()->isVisible(); }, 60000))
        return fail("settings");
    for (SettingsTab tab : SettingsTabs::all()) {
        state.routing().openSettings(SettingsTabs::rawValue(tab));
        spinFor(500);
    }
    state.routing().settingsWindow()->close();

    RecordingCoordinator& recorder = state.recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    recorder.startRecording(std::nullopt, std::nullopt);
    if (!spinUntil([&] { return recorder.phase().kind() == Kind::live; }, 60000)) return fail("the recording");
    HUDController& panel = state.meetingPanelController();
    if (!spinUntil([&] { return panel.isVisible(); }, 60000)) return fail("the meeting panel");
    panel.setExpanded(true);
    spinFor(3000);
    recorder.stop();
    if (!spinUntil([&] { return recorder.phase().kind() == Kind::done || recorder.phase().kind() == Kind::idle; }, 120000))
        return fail("the recording's end");
    spinFor(3000); // the review
    // As the panel's own hide does: the meeting just recorded stays the current activity, and a
    // panel hidden any other way shows again at its next change.
    panel.hideForMeeting();

    state.routing().openMainWindow();
    if (!spinUntil([&] { return workspaceWindow() != nullptr; }, 120000)) return fail("the workspace window");
    spinFor(8000); // its page loads
    workspaceWindow()->close();

    state.routing().openPhone();
    if (!spinUntil([&] { return topLevel("PemmoPhoneNative") && topLevel("PemmoPhoneNative")->isVisible() &&
                                state.dialer().engine().ready(); }, 120000))
        return fail("the phone");
    spinFor(3000);
    topLevel("PemmoPhoneNative")->close();

    state.routing().openMeet();
    if (!spinUntil([&] { return topLevel("PemmoMeet") && topLevel("PemmoMeet")->isVisible(); }, 60000)) return fail("Meet");
    spinFor(5000);
    topLevel("PemmoMeet")->close();
    return true;
}

// Where the memory is, mapping by mapping, for whoever looks for what stayed: at rest into
// PEMMO_SURFACES_SMAPS with `suffix`, after every surface closed into it as named.
void keepMemoryMap(const QString& suffix) {
    const QString keep = qEnvironmentVariable("PEMMO_SURFACES_SMAPS");
    if (keep.isEmpty()) return;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile out(keep + suffix);
    if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(smaps.readAll());
}

// Ends the run here when PEMMO_SURFACES_CUT names `moment`, without destroying anything.
void cutHere(const QString& moment) {
    if (qEnvironmentVariable("PEMMO_SURFACES_CUT") != moment) return;
    std::fflush(stdout);
    std::exit(0);
}

int surfaces(AppBench& app, int seconds, bool ringsHere) {
    spinFor(10000);
    // Rest is the application before any web page: an engine started already would count its
    // memory and threads as rest.
    if (app.state().webSession().hasEngine() || !childProcesses(kWebProcess).isEmpty()) {
        std::fprintf(stderr, "surfaces-app: the web engine runs before any surface opened\n");
        return 2;
    }
    const double restMB = residentMB();
    keepMemoryMap(QStringLiteral(".rest"));
    cutHere(QStringLiteral("rest"));
    // What woke it in each span, to compare: a periodic task may fall in one span and not the other.
    std::optional<WindowEvents> restWakers(std::in_place, nullptr);
    const Span rest = measure(seconds);
    printSpan("at rest (no web engine yet)", rest);
    printTop("timers ", restWakers->timers());
    restWakers.reset();
    std::printf("  resident %.1f MB (%s); incoming calls ring %s\n", restMB, qPrintable(memoryBreakdown()),
                ringsHere ? "on this computer" : "elsewhere");

    QElapsedTimer opening;
    opening.start();
    if (!openEverySurface(app)) return 2;
    std::printf("every surface opened and closed in %.0f s; at the last close: %lld web engine processes, resident %.1f MB\n",
                double(opening.elapsed()) / 1000, qlonglong(childProcesses(kWebProcess).size()), residentMB());
    const qint64 noWebAt = thirtySecondsOn();
    const QList<qint64> left = childProcesses(kWebProcess);
    double leftMB = 0;
    QStringList kinds;
    for (qint64 pid : left) {
        leftMB += residentMB(pid);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        // The engine rewrites its processes' titles: the arguments may be one string.
        for (const QByteArray& arg : cmdline.readAll().replace('\0', ' ').split(' '))
            if (arg.startsWith("--type=")) kinds << QString::fromUtf8(arg.mid(7));
    }
    const double afterMB = residentMB();
    // Whose pages hold the engine: a page left is the phone's while calls ring on this computer
    // (it must stay to ring), else a fault.
    QStringList pages;
    for (QWidget* view : app.state().webSession().views()) {
        if (view == app.state().dialer().engine().view())
            pages << QStringLiteral("the phone's (%1)").arg(app.state().dialer().engine().inUse() ? QStringLiteral("in use: calls ring here")
                                                                                               : QStringLiteral("idle"));
        else if (view == app.state().meet().engine().view()) pages << QStringLiteral("the Meet stage's");
        else pages << QStringLiteral("a workspace window's");
    }
    std::printf("  web pages left: %s\n", pages.isEmpty() ? "none" : qPrintable(pages.join(QStringLiteral(", "))));
    std::printf("30 s after: %lld web engine processes (%s; %.0f MB resident; goal none)%s, pemmo resident %.1f MB "
                "(%.2f x rest; goal at most %.1f x)\n",
                qlonglong(left.size()), qPrintable(kinds.join(u',')), leftMB,
                noWebAt >= 0 ? qPrintable(QStringLiteral(", the last ended %1 s after the close").arg(noWebAt / 1000.0, 0, 'f', 0))
                             : "",
                afterMB, afterMB / restMB, kRestGrowth);
    std::printf("  pemmo memory: %s\n", qPrintable(memoryBreakdown()));
    // The phone number helper formats while the phone is used and ends once idle, 10 s on.
    const pid_t numbers = PhoneNumberHelper::shared().lastProcess();
    const bool numbersLeft = numbers > 0 && processRuns(numbers);
    std::printf("  phone number helper: %s\n", numbers <= 0 ? "never started" : numbersLeft ? "still running" : "ended");
    keepMemoryMap(QString());
    cutHere(QStringLiteral("closed"));
    // What still holds a window of the display's (its pixels are kept with it), shown or not.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() && w->windowHandle()->handle())
            std::printf("    window %s%s %dx%d\n", qPrintable(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()),
                        w->isVisible() ? " (shown)" : "", w->width(), w->height());
    WindowEvents wakers(nullptr);
    const Span after = measure(seconds);
    printSpan("after every surface closed", after);
    printTop("timers ", wakers.timers());
    const bool cpuBack = percent(after) <= percent(rest) + 0.1;
    if (ringsHere) {
        // The phone's page stays to ring, and the engine with it: only a page beyond it is a fault.
        bool ok = goal(pages.size() == 1 && app.state().dialer().engine().view(), "no web page but the phone's (kept to ring)");
        goal(afterMB <= kRestGrowth * restMB, "resident within 30 % of rest (not expected while the phone's page rings)");
        goal(cpuBack, "CPU back to rest (+0.1 at most; not expected while the phone's page rings)");
        return ok ? 0 : 1;
    }
    bool ok = goal(left.isEmpty(), "no web engine process");
    ok = goal(!numbersLeft, "no phone number helper") && ok;
    ok = goal(afterMB <= kRestGrowth * restMB, "resident within 30 % of rest") && ok;
    ok = goal(cpuBack, "CPU back to rest (+0.1 at most)") && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The memory settings of the application's own start (app/main.cpp).
    useFewMemoryArenas();
    QApplication application(argc, argv);
    handBackFreedMemoryAsItRuns(application);
    QCommandLineParser parser;
    const QCommandLineOption caseOption(QStringLiteral("case"), QStringLiteral("commandbar, phone, popover, surfaces, surfaces-ringing or workspace"),
                                        QStringLiteral("name"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("each measured span"),
                                           QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption micOption(QStringLiteral("mic"), QStringLiteral("microphone source"), QStringLiteral("name"));
    parser.addOptions({caseOption, secondsOption, micOption});
    parser.process(application);
    const QString which = parser.value(caseOption);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());

    AppBench app([&](UserDefaults& defaults) {
        if (parser.isSet(micOption)) defaults.set(CaptureEngine::kMicDeviceKey, parser.value(micOption));
    });
    const bool closing = which.startsWith(QLatin1String("surfaces")) || which == QLatin1String("workspace");
    const bool ringsHere = which != QLatin1String("surfaces") && which != QLatin1String("workspace");
    app.service.run([ringsHere](dev::DevService& s) {
        s.state().setValue({QStringLiteral("telephony_status")},
                           QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("rings_for_me"), ringsHere}});
    });
    if (!app.start(closing ? AppBench::Launch::signedIn : AppBench::Launch::signingIn)) {
        std::fprintf(stderr, "surfaces-app: could not sign in\n");
        return 2;
    }
    // For a comparison in one build: the engine's freed memory left in the C library's arenas.
    if (qEnvironmentVariableIntValue("PEMMO_SURFACES_KEEP_FREED")) app.state().webSession().handBackMemory = {};
    int status = 2;
    if (which == QLatin1String("commandbar")) status = commandBar(app, seconds);
    else if (which == QLatin1String("phone")) status = phone(app, seconds);
    else if (which == QLatin1String("popover")) status = popover(app, seconds);
    else if (which == QLatin1String("workspace")) status = workspaceAlone(app);
    else if (which == QLatin1String("surfaces") || which == QLatin1String("surfaces-ringing")) status = surfaces(app, seconds, ringsHere);
    else std::fprintf(stderr, "surfaces-app: no case %s\n", qPrintable(which));
    if (status == 2) std::fprintf(stderr, "surfaces-app: %s could not be measured\n", qPrintable(which));
    std::fflush(stdout);
    return status;
}

// first-pixels [--rounds N] [--reduced-motion] [--root-colour RRGGBB]: what a person sees of two surfaces of the whole
// application (signed in to a development service of its own, bench/support/AppBench.h), read off
// the X server as a screen reader of pixels would: the command bar from its hot key (Ctrl+Alt+V,
// pressed through the server's test extension, so the key goes the way a person's does: the
// server, the application's grab, its event loop), and the popover from a click on the status item
// (the tray's activation, as the tray host delivers it). For each opening, from the key or click:
// when the window was mapped, when its first pixels changed on screen, and when they settled: the
// last change of the entrance, a change that came within 100 ms of the one before (a later change
// on its own is the caret's blink or the popover's wash drifting in its 0.2 s steps, which never
// settle). The first opening after the launch is cold; the next N (10) warm, each after the
// surface closed again (the bar with Esc, as a person closes it; the popover as a second click
// does). A second connection to the server watches the screen: the root window's damage (every
// drawing on screen, as a screen sharer sees it) and the mapping of top-level windows, each
// stamped when it arrives.
// With --reduced-motion the desktop has its animations turned off, as a person who turned them off
// has it: this run starts the real settings portal on its session bus (xdg-desktop-portal with its
// GTK backend, GSettings in a keyfile of the run's own saying org.gnome.desktop.interface
// enable-animations false) before the application, checks that the application sees reduce motion
// (exit 2 otherwise), and measures the docked bar only. With --root-colour the desktop's background
// is that colour rather than the test display's black, so a frame of black counts as pixels.
// Goal: warm, the bar's first pixels within 50 ms and settled within 150 ms; cold, both within
// 250 ms; the same for the popover. Docked at the top of the screen the bar grows out of its
// housing in the design's linear 0.28 s reveal: its settling may take that long on top. With the
// desktop's animations off the docked bar has no reveal, and the plain goal holds for it. Needs a
// display with a window manager, a session bus and a sound server with a source named by --mic
// (run.sh provides them). Exits 1 when a goal is missed, 2 when a surface did not open or the
// application did not see the animations turned off.
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xcb/xproto.h>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "bench/support/AppBench.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/ViewEnvironment.h"

using namespace pemmo;
using namespace pemmo::bench;
using Steady = std::chrono::steady_clock;

namespace {

// What the watching connection saw, each stamped on arrival.
struct ScreenEvent {
    enum Kind { map, damage } kind;
    Steady::time_point at;
    QRect rect; // damage: the area drawn, in screen coordinates
};

class ScreenWatch {
public:
    // `rootColour` (0xRRGGBB), when given, becomes the desktop's background first: on a black
    // root a window's black first frame changes no pixel, as on no person's desktop.
    bool start(std::optional<uint32_t> rootColour = std::nullopt) {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present) return false;
        damageEvent_ = damage->first_event;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        if (rootColour) {
            xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL, &*rootColour);
            xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
            free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        }
        // What the screen shows now: each drawing is compared with it, and kept in it.
        screen_.assign(std::size_t(width_) * height_, 0);
        changed(QRect(0, 0, width_, height_));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_damage_damage_t handle = xcb_generate_id(connection_);
        xcb_damage_create(connection_, handle, root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
        reader_ = std::thread([this] { read(); });
        return true;
    }

    ~ScreenWatch() {
        if (!connection_) return;
        stopping_ = true;
        // A request of our own wakes the reader with its reply's event.
        if (reader_.joinable()) {
            xcb_client_message_event_t wake{};
            wake.response_type = XCB_CLIENT_MESSAGE;
            wake.format = 32;
            wake.window = root_;
            xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&wake));
            xcb_flush(connection_);
            reader_.join();
        }
        xcb_disconnect(connection_);
    }

    // Presses and releases keys through the server's test extension, in that order.
    void pressKeys(const std::vector<xcb_keycode_t>& codes) {
        for (xcb_keycode_t code : codes) xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_flush(connection_);
    }

    xcb_keycode_t keycode(xcb_keysym_t symbol) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
        if (!reply) return 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int code = setup->min_keycode; code <= setup->max_keycode && !found; ++code)
            for (int i = 0; i < per; ++i)
                if (symbols[(code - setup->min_keycode) * per + i] == symbol) {
                    found = xcb_keycode_t(code);
                    break;
                }
        free(reply);
        return found;
    }

    std::vector<ScreenEvent> since(Steady::time_point start) const {
        std::lock_guard lock(mutex_);
        std::vector<ScreenEvent> out;
        for (const ScreenEvent& e : events_)
            if (e.at >= start) out.push_back(e);
        return out;
    }

    void forget() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    // Reads `area` of the screen back and keeps it; true when any pixel differs from what was kept.
    bool changed(const QRect& area) {
        const QRect r = area.intersected(QRect(0, 0, width_, height_));
        if (r.isEmpty()) return false;
        auto* reply = xcb_get_image_reply(connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, r.x(), r.y(),
                                                                     r.width(), r.height(), ~0u), nullptr);
        if (!reply) return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
        const int length = xcb_get_image_data_length(reply) / 4;
        const int stride = length / r.height();
        bool differs = false;
        for (int y = 0; y < r.height(); ++y) {
            uint32_t* kept = &screen_[std::size_t(r.y() + y) * width_ + r.x()];
            const uint32_t* now = pixels + std::size_t(y) * stride;
            for (int x = 0; x < r.width(); ++x) {
                const uint32_t value = now[x] & 0xffffff;
                if (kept[x] != value) {
                    kept[x] = value;
                    differs = true;
                }
            }
        }
        free(reply);
        return differs;
    }

    void read() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const auto at = Steady::now();
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                std::lock_guard lock(mutex_);
                events_.push_back({ScreenEvent::map, at, {}});
            } else if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
                const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                const QRect area(d->area.x, d->area.y, d->area.width, d->area.height);
                if (changed(area)) {
                    std::lock_guard lock(mutex_);
                    events_.push_back({ScreenEvent::damage, at, area});
                }
            }
            free(event);
            if (stopping_) break;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> screen_; // the reader's alone
    uint8_t damageEvent_ = 0;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<ScreenEvent> events_;
};

struct Opening {
    double mapped = -1, first = -1, settled = -1; // ms after the key or click; -1: never
};

double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads one opening off what the screen showed since `start`, inside `area` (the surface's window).
Opening readOpening(const std::vector<ScreenEvent>& events, Steady::time_point start, const QRect& area) {
    Opening o;
    double previous = -1;
    static const bool trace = qEnvironmentVariableIsSet("PEMMO_FIRST_PIXELS_TRACE");
    for (const ScreenEvent& e : events) {
        const double at = msBetween(start, e.at);
        if (trace && (e.kind == ScreenEvent::map || e.rect.intersects(area)))
            std::fprintf(stderr, "  %7.1f ms %s %d,%d %dx%d\n", at, e.kind == ScreenEvent::map ? "map" : "change", e.rect.x(), e.rect.y(),
                         e.rect.width(), e.rect.height());
        if (e.kind == ScreenEvent::map) {
            if (o.mapped < 0) o.mapped = at;
            continue;
        }
        if (!e.rect.intersects(area)) continue;
        if (o.first < 0) o.settled = o.first = at;
        // Frames of the entrance follow each other closely; a change on its own is a caret's or a
        // wash's step, not the surface still arriving.
        else if (at - previous < 100 && o.settled >= previous) o.settled = at;
        previous = at;
    }
    return o;
}

struct Series {
    const char* name;
    std::vector<Opening> openings;

    static double median(std::vector<double> v) {
        if (v.empty()) return -1;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double warm(double Opening::*field) const {
        std::vector<double> v;
        for (std::size_t i = 1; i < openings.size(); ++i) v.push_back(openings[i].*field);
        return median(v);
    }
    double worstWarm(double Opening::*field) const {
        double worst = -1;
        for (std::size_t i = 1; i < openings.size(); ++i) worst = std::max(worst, openings[i].*field);
        return worst;
    }
    void print() const {
        if (openings.empty()) return;
        const Opening& cold = openings.front();
        std::printf("%s: cold mapped %.1f ms, first pixels %.1f ms, settled %.1f ms\n", name, cold.mapped, cold.first, cold.settled);
        std::printf("%s: warm (median of %zu) mapped %.1f ms, first pixels %.1f ms (worst %.1f), settled %.1f ms (worst %.1f)\n", name,
                    openings.size() - 1, warm(&Opening::mapped), warm(&Opening::first), worstWarm(&Opening::first),
                    warm(&Opening::settled), worstWarm(&Opening::settled));
    }
    // `designed` is how long the design has the entrance move once its first frame is on screen.
    bool meetsGoal(double designed = 0) const {
        if (openings.empty()) return false;
        const Opening& cold = openings.front();
        const bool coldOk = cold.first >= 0 && cold.first <= 250 && cold.settled >= 0 && cold.settled <= 250 + designed;
        const bool warmOk = warm(&Opening::first) >= 0 && warm(&Opening::first) <= 50 && warm(&Opening::settled) >= 0 &&
                            warm(&Opening::settled) <= 150 + designed;
        return coldOk && warmOk;
    }
};

// One opening: `open` is the key or the click, `window` the surface's window once it exists.
// The screen is read for 1.5 s after the key (the entrances take a few hundred milliseconds).
std::optional<Opening> measureOpening(ScreenWatch& watch, const std::function<void()>& open,
                                      const std::function<QWidget*()>& window) {
    watch.forget();
    spinFor(300);
    const auto start = Steady::now();
    open();
    if (!spinUntil([&] { return window() && window()->isVisible(); }, 30000)) return std::nullopt;
    spinFor(1500);
    return readOpening(watch.since(start), start, window()->frameGeometry());
}

// The desktop with its animations turned off, as a person who turned them off has it: GNOME's
// setting written by gsettings into a keyfile of this run's own (the user's settings are neither
// read nor changed), read by the settings portal's GTK backend, and the portal itself answering on
// our session bus. Both programs end with this object.
class AnimationsOffDesktop {
public:
    // Empty once the portal answers on the bus, else what went wrong.
    QString start() {
        const QString portalProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
        const QString backendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk");
        if (!QFileInfo::exists(portalProgram) || !QFileInfo::exists(backendProgram))
            return QStringLiteral("xdg-desktop-portal-gtk is missing (scripts/setup installs it)");
        if (!config_.isValid()) return QStringLiteral("no folder for the desktop's settings");
        if (!QDBusConnection::sessionBus().isConnected()) return QStringLiteral("no session bus");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env_.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env_.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        // A portals folder of the run's own naming the settings backend alone: another backend
        // installed on the machine would otherwise answer in its place.
        QDir(config_.path()).mkpath(QStringLiteral("portals"));
        QFile portals(config_.filePath(QStringLiteral("portals/gtk.portal")));
        if (!portals.open(QIODevice::WriteOnly))
            return QStringLiteral("no folder for the portal's backends");
        portals.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                      "Interfaces=org.freedesktop.impl.portal.Settings;\nUseIn=gnome\n");
        portals.close();
        env_.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), config_.filePath(QStringLiteral("portals")));
        env_.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        QProcess gsettings;
        gsettings.setProcessEnvironment(env_);
        gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                       QStringLiteral("enable-animations"), QStringLiteral("false")});
        if (!gsettings.waitForFinished(10000) || gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0)
            return QStringLiteral("gsettings did not turn the animations off: ") +
                   (gsettings.error() == QProcess::FailedToStart ? QStringLiteral("gsettings is missing")
                                                                  : QString::fromLocal8Bit(gsettings.readAllStandardError()).trimmed());
        QString failure = startOwning(backend_, backendProgram, QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"));
        if (failure.isEmpty()) failure = startOwning(portal_, portalProgram, QStringLiteral("org.freedesktop.portal.Desktop"));
        return failure;
    }

    ~AnimationsOffDesktop() {
        for (QProcess* p : {&portal_, &backend_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    QString startOwning(QProcess& process, const QString& program, const QString& busName) {
        process.setProcessEnvironment(env_);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {QStringLiteral("-r")});
        if (!process.waitForStarted()) return program + QStringLiteral(" did not start");
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const bool owned = spinUntil(
            [&] { return process.state() == QProcess::NotRunning || bus->servicePid(busName).value() == uint(process.processId()); },
            30000);
        if (!owned || process.state() == QProcess::NotRunning)
            return program + QStringLiteral(" did not take ") + busName + QStringLiteral(" on the session bus");
        return {};
    }

    QTemporaryDir config_;
    QProcessEnvironment env_;
    QProcess backend_;
    QProcess portal_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("warm openings of each surface"), QStringLiteral("n"),
                                          QStringLiteral("10"));
    const QCommandLineOption micOption(QStringLiteral("mic"), QStringLiteral("the sound server's source to use"), QStringLiteral("name"));
    const QCommandLineOption reducedMotionOption(
        QStringLiteral("reduced-motion"),
        QStringLiteral("turn the desktop's animations off through its settings portal, started here, and measure the docked bar only"));
    const QCommandLineOption rootColourOption(QStringLiteral("root-colour"),
                                              QStringLiteral("the desktop's background, as RRGGBB (black by default)"),
                                              QStringLiteral("rrggbb"));
    parser.addOptions({roundsOption, micOption, reducedMotionOption, rootColourOption});
    parser.process(qtApp);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const bool reducedMotion = parser.isSet(reducedMotionOption);

    // Before the application: it reads the desktop's settings once as it starts, as it does at a
    // person's sign-in.
    std::optional<AnimationsOffDesktop> animationsOff;
    if (reducedMotion) {
        animationsOff.emplace();
        const QString failure = animationsOff->start();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "first-pixels: the desktop's settings portal did not start: %s\n", qPrintable(failure));
            return 2;
        }
        // Where the bar opens by default; a run before this one on the same home may have left it floating.
        HUDPrefs::shared().setPlacement(HUDPrefs::Placement::automatic);
    }

    AppBench app;
    if (!app.start(AppBench::Launch::signedIn)) {
        std::fprintf(stderr, "first-pixels: the application did not start\n");
        return 2;
    }
    std::optional<uint32_t> rootColour;
    if (parser.isSet(rootColourOption)) rootColour = parser.value(rootColourOption).toUInt(nullptr, 16);
    ScreenWatch watch;
    if (!watch.start(rootColour)) {
        std::fprintf(stderr, "first-pixels: the display has no damage or test extension\n");
        return 2;
    }
    const xcb_keycode_t control = watch.keycode(0xffe3 /* Control_L */);
    const xcb_keycode_t alt = watch.keycode(0xffe9 /* Alt_L */);
    const xcb_keycode_t v = watch.keycode('v');
    const xcb_keycode_t escape = watch.keycode(0xff1b /* Escape */);
    spinFor(3000); // the launch's own work (the channels, the first lists)
    // Measuring the animated bar under this series' name would pass off its reveal as gone.
    if (reducedMotion && !spinUntil([] { return ViewEnvironment::application().reduceMotion(); }, 10000)) {
        std::fprintf(stderr, "first-pixels: the application does not see the desktop's animations turned off (its reduce motion "
                             "is off); the animated bar is not measured in their place\n");
        return 2;
    }

    QuickCompanion& bar = app.state().quickCompanion();
    // Docked at the top of the screen (where it opens by default) the bar grows out of its housing
    // in the design's 0.28 s reveal; floating, it only fades in, which takes a compositor.
    auto barSeries = [&](const char* name) -> std::optional<Series> {
        Series series{name, {}};
        for (int i = 0; i <= rounds; ++i) {
            auto opening = measureOpening(
                watch, [&] { watch.pressKeys({control, alt, v}); },
                [&]() -> QWidget* { return bar.bar() ? bar.bar()->window() : nullptr; });
            if (!opening) {
                std::fprintf(stderr, "first-pixels: the command bar did not open from its hot key\n");
                return std::nullopt;
            }
            if (reducedMotion && !ViewEnvironment::of(bar.bar()).reduceMotion()) {
                std::fprintf(stderr, "first-pixels: the command bar does not see the desktop's animations turned off\n");
                return std::nullopt;
            }
            series.openings.push_back(*opening);
            watch.pressKeys({escape});
            if (!spinUntil([&] { return !bar.bar()->window()->isVisible(); }, 30000)) {
                std::fprintf(stderr, "first-pixels: Esc did not close the command bar\n");
                return std::nullopt;
            }
        }
        return series;
    };
    if (reducedMotion) {
        const auto still = barSeries("command bar from Ctrl+Alt+V, docked, the desktop's animations off");
        if (!still) return 2;
        still->print();
        // Without animations the bar shows in its place at once: no reveal to wait for.
        const bool stillOk = still->meetsGoal();
        std::printf("goal: the docked command bar with the desktop's animations off, first pixels within 50 ms and settled within "
                    "150 ms warm, both within 250 ms cold: %s\n",
                    stillOk ? "met" : "MISSED");
        return stillOk ? 0 : 1;
    }
    const auto docked = barSeries("command bar from Ctrl+Alt+V, docked");
    if (!docked) return 2;
    HUDPrefs::shared().setPlacement(HUDPrefs::Placement::floating);
    const auto floating = barSeries("command bar from Ctrl+Alt+V, floating");
    if (!floating) return 2;

    StatusItemController& item = *app.statusItem();
    if (item.isPopoverShown()) item.closePopover();
    Series popoverSeries{"popover from a click on the status item", {}};
    for (int i = 0; i <= rounds; ++i) {
        auto opening = measureOpening(
            watch, [&] { item.click(); }, [&]() -> QWidget* { return item.popover(); });
        if (!opening) {
            std::fprintf(stderr, "first-pixels: the popover did not open from the status item\n");
            return 2;
        }
        popoverSeries.openings.push_back(*opening);
        item.closePopover();
        if (!spinUntil([&] { return !item.isPopoverShown(); }, 30000)) return 2;
    }

    docked->print();
    floating->print();
    popoverSeries.print();
    const bool floatingOk = floating->meetsGoal();
    std::printf("goal: the floating command bar's first pixels within 50 ms and settled within 150 ms warm, both within 250 ms cold: %s\n",
                floatingOk ? "met" : "MISSED");
    // Docked, the design grows the bar out of its housing in a linear 0.28 s once it shows: it
    // cannot settle before that has run.
    const bool dockedOk = docked->meetsGoal(280);
    std::printf("goal: the docked command bar's first pixels within 50 ms and settled within 150 ms warm, both within 250 ms "
                "cold, settling after its designed 0.28 s reveal: %s\n",
                dockedOk ? "met" : "MISSED");
    const bool ok = floatingOk && dockedOk;
    const bool popoverOk = popoverSeries.meetsGoal();
    std::printf("goal: the popover's first pixels within 50 ms and settled within 150 ms warm, both within 250 ms cold: %s\n", popoverOk ? "met" : "MISSED");
    return ok && popoverOk ? 0 : 1;
}

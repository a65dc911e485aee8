// workspace-show [N] [cold|early]: how long a workspace window takes from show() to its revealed
// page (a signed-out development service of its own, the page opened directly), where that time
// goes (the marks: window made, exposed, load started, page requested, ready, revealed), and the
// mean of N (20) re-shows of the hidden window, which must load nothing. "cold" (the default)
// loads only the engine's module ahead (its loading time is printed too, and the sum); "early"
// starts the window early as the popover does, with the person moving the pointer for the first
// PEMMO_INPUT_MS (2000) of it, and shows it PEMMO_LEAD_MS (1500) after the early start has built
// the window (the time a person takes to pick a page), printing how long the start took, the
// longest turn of the event loop while input came (what the person feels: goal 100 ms) and the
// longest in all (the steps, taken in the pauses).
// Goals: 2.5 s (half the reveal fallback) and 100 ms. Needs a display and the engine (run.sh
// provides both). PEMMO_SHOW_PICTURE=FILE.png saves the screen once the page shows. Exits 1 when
// a goal is missed or a re-show made a request.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QMainWindow>
#include <QWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppearancePreferences.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebSessionHost.h"
#include "workspace/views/NavigationProgressBar.h"

using namespace pemmo;

namespace {

// The longest single turn of the event loop seen by spinUntil, in all and among those that began
// while the simulated person was still moving the pointer.
double longestTurn = 0;
double longestTurnWithInput = 0;
bool inputComing = false;

bool spinUntil(const std::function<bool()>& done, qint64 ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QElapsedTimer turn;
        turn.start();
        const bool withInput = inputComing;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double took = double(turn.nsecsElapsed()) / 1e6;
        longestTurn = std::max(longestTurn, took);
        if (withInput) longestTurnWithInput = std::max(longestTurnWithInput, took);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const bool early = argc > 2 && QByteArray(argv[2]) == "early";
    const int lead = qEnvironmentVariableIsSet("PEMMO_LEAD_MS") ? qEnvironmentVariableIntValue("PEMMO_LEAD_MS") : 1500;
    const int inputMs = qEnvironmentVariableIsSet("PEMMO_INPUT_MS") ? qEnvironmentVariableIntValue("PEMMO_INPUT_MS") : 2000;
    QTemporaryDir work;
    Paths::setDataRootForTesting(work.filePath(QStringLiteral("data")));
    UserDefaults defaults(work.filePath(QStringLiteral("defaults.conf")));
    dev::DevService service;
    if (!service.start()) return 2;
    Environment environment;
    environment.apiBase = service.restUrl(QString());
    environment.wsBase = service.wsUrl(QString());
    environment.appBase = service.webUrl(QString());
    MemorySecureStore store;
    AuthService auth(environment, store);
    ViewEnvironment viewEnvironment;
    AppearancePreferences appearance(defaults, viewEnvironment);
    ReadingPreferences reading(defaults);
    WebSessionHost host(auth, environment, appearance, reading, viewEnvironment);
    CockpitWindowController window(host, defaults, Clock::system());
    const CockpitDestination calendar = CockpitDestination::page(QStringLiteral("/calendar"));

    QElapsedTimer clock;
    clock.start();
    double moduleLoad = 0;
    double earlyBuilt = 0;
    if (early) {
        // As the popover does on showing; the person moves over it a while, then picks a page.
        QWidget popover;
        QTimer pointer;
        QElapsedTimer moving;
        moving.start();
        inputComing = inputMs > 0;
        QObject::connect(&pointer, &QTimer::timeout, &popover, [&] {
            if (moving.elapsed() >= inputMs) {
                inputComing = false;
                pointer.stop();
                return;
            }
            const QPointF at(moving.elapsed() % 300, 10);
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&popover, &move);
        });
        if (inputComing) pointer.start(16);
        window.startEarly();
        if (!spinUntil([&] { return window.window() != nullptr; })) return 2;
        earlyBuilt = double(clock.nsecsElapsed()) / 1e6;
        spinUntil([] { return false; }, lead);
    } else {
        // Only the engine's module ahead, as the popover and the command bar once did, when the
        // engine runs in this process; in its host nothing comes ahead: the show starts the host.
        if (!dynamic_cast<RemoteWebEngine*>(host.engine())) {
            if (!WebSessionHost::loadEngineModule()) return 2;
            moduleLoad = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    const double heldTurn = longestTurn;
    clock.restart();
    // Where the first show's time goes: each mark is the time at which it was first seen.
    struct Mark {
        const char* name;
        std::function<bool()> seen;
        double at = -1;
    };
    std::vector<Mark> marks{
        {"show() returned (engine, profile, view and window made)", [&] { return window.window() != nullptr; }},
        {"window exposed", [&] { return window.window() && window.window()->windowHandle() &&
                                        window.window()->windowHandle()->isExposed(); }},
        {"load started in the engine", [&] { return window.loadingIndicator() && window.loadingIndicator()->isRunning(); }},
        {"page requested", [&] { return !service.requests(QStringLiteral("GET"), QStringLiteral("/calendar")).isEmpty(); }},
        {"page ready", [&] { return window.pageReady(); }},
        {"page revealed", [&] { return window.pageReady() && !window.isCovered(); }},
    };
    const auto note = [&] {
        for (Mark& mark : marks)
            if (mark.at < 0 && mark.seen()) mark.at = double(clock.nsecsElapsed()) / 1e6;
    };
    window.show(calendar);
    note();
    if (!spinUntil([&] {
            note();
            return marks.back().at >= 0;
        }))
        return 2;
    const double firstShow = marks.back().at;
    // PEMMO_SHOW_PICTURE=FILE.png: the screen as the revealed page first showed (half a second on,
    // for the page to settle), to look at how the page is drawn.
    if (const QString picture = qEnvironmentVariable("PEMMO_SHOW_PICTURE"); !picture.isEmpty()) {
        spinUntil([] { return false; }, 500);
        if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(picture);
    }

    // Page loads only: the open page may fetch its own things meanwhile.
    auto pageLoads = [&] {
        return service.requests(QStringLiteral("GET"), QStringLiteral("/calendar")).size() +
               service.requests(QStringLiteral("GET"), QStringLiteral("/sso/complete")).size();
    };
    const qsizetype requests = pageLoads();
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        window.window()->hide();
        spinUntil([] { return false; }, 20);
        clock.restart();
        window.show(calendar);
        if (!spinUntil([&] { return window.window()->isVisible(); })) return 2;
        total += double(clock.nsecsElapsed()) / 1e6;
    }
    const double reShow = total / rounds;
    const bool quiet = pageLoads() == requests;
    if (early)
        std::printf("workspace show to revealed page: %.1f ms (goal 2500) after an early start (window built %.1f ms "
                    "after it; shown %d ms later)\n  longest event-loop turn while the pointer moved (%d ms): %.1f ms "
                    "(goal 100); in all, the steps in the pauses: %.1f ms\n",
                    firstShow, earlyBuilt, lead, inputMs, longestTurnWithInput, heldTurn);
    else
        std::printf("workspace show to revealed page: %.1f ms (goal 2500) with the engine's module loaded ahead "
                    "(%.1f ms to load it; %.1f ms in all when nothing was loaded ahead)\n",
                    firstShow, moduleLoad, moduleLoad + firstShow);
    for (const Mark& mark : marks) std::printf("  %-56s at %7.1f ms\n", mark.name, mark.at);
    std::printf("workspace re-show of a hidden window: mean %.2f ms over %d (goal 100), page loads: %s\n", reShow, rounds,
                quiet ? "none" : "some");
    const bool felt = !early || longestTurnWithInput <= 100;
    return firstShow <= 2500 && reShow <= 100 && quiet && felt ? 0 : 1;
}

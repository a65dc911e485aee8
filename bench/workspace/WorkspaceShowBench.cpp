// workspace-show [N]: how long a workspace window takes from show() to its revealed page (the
// engine started, a signed-out development service of its own, the page opened directly), and the
// mean of N (20) re-shows of the hidden window, which must load nothing. Goals: 2.5 s (half the
// reveal fallback) and 100 ms. Needs a display and the engine (run.sh provides both). Exits 1
// when a goal is missed or a re-show made a request.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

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
#include "workspace/WebSessionHost.h"

using namespace pemmo;

namespace {

bool spinUntil(const std::function<bool()>& done, qint64 ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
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
    window.show(calendar);
    if (!spinUntil([&] { return window.pageReady() && !window.isCovered(); })) return 2;
    const double firstShow = double(clock.nsecsElapsed()) / 1e6;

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
    std::printf("workspace show to revealed page: %.1f ms (goal 2500)\n", firstShow);
    std::printf("workspace re-show of a hidden window: mean %.2f ms over %d (goal 100), page loads: %s\n", reShow, rounds,
                quiet ? "none" : "some");
    return firstShow <= 2500 && reShow <= 100 && quiet ? 0 : 1;
}

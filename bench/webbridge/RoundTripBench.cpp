// webbridge-roundtrip [N]: the mean time of N (1,000) page bridge round trips: a delivery to a
// page's onState, which the page answers at once with a post that the handler accepts. One view
// of the factory on a stand-in page of a development service of its own (signed out: the page
// opens directly), driven through the engine's interface as the application drives it, so the
// round trip is measured with the engine where it runs for people: in its host process
// (PEMMO_WEB_ENGINE=in-process measures it inside this one). Needs a display and the engine
// (run.sh provides both).
// Then what a hostile page's 10 MB post costs the application: the page posts it through its
// bridge and hands it to the relay directly, then a small post; printed are the main thread's
// longest gap (a 2 ms timer's ticks) until the small post arrives, and the change of this
// process's resident memory (the goal: under 1 s, within 20 MB).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "platform/Paths.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppearancePreferences.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeHandler.h"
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

// This process's resident memory in KiB (VmRSS).
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Counter : WebBridgeHandler {
    void didReceiveScriptMessage(const JSONValue& body, QWidget* from, const QUrl& viewURL) override {
        if (!acceptBridgeMessage(body, from, own, viewURL, appBase)) return;
        ++accepted;
        lastType = body["type"].stringValue().value_or(QString());
    }
    QString lastType;
    QWidget* own = nullptr;
    QUrl appBase;
    int accepted = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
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

    Counter counter;
    counter.appBase = environment.appBase;
    std::unique_ptr<QWidget> view(CockpitWindowController::makeWebView(&counter, QStringLiteral("pemmoMac"), host));
    counter.own = view.get();
    WebEngineBackend* engine = host.engine();
    if (!engine) {
        std::fprintf(stderr, "webbridge-roundtrip: the web engine did not start\n");
        return 2;
    }
    engine->load(view.get(), service.webUrl(QStringLiteral("/bench")));
    // The stand-in page posts "ready" and "navigate" once loaded.
    if (!spinUntil([&] { return counter.accepted >= 2; })) return 2;
    bool echoing = false;
    engine->evaluate(view.get(), QStringLiteral("__PEMMO_MAC__.onState = function (s) { __PEMMO_MAC__.post({type: 'bookmark'}); }; true"),
                     [&](const QVariant&) { echoing = true; });
    spinUntil([&] { return echoing; });

    const QVariantMap activity{{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("recording"), false},
                               {QStringLiteral("meet"), false}, {QStringLiteral("phone"), false}};
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        const int before = counter.accepted;
        CockpitWindowController::deliver(view.get(), activity, host);
        if (!spinUntil([&] { return counter.accepted > before; }, 10000)) {
            std::fprintf(stderr, "webbridge-roundtrip: round %d got no answer\n", i + 1);
            return 1;
        }
    }
    const double mean = double(clock.nsecsElapsed()) / 1e6 / rounds;
    std::printf("webbridge round trip: %d deliveries, mean %.3f ms\n", rounds, mean);

    // A 10 MB post, through the bridge and straight to the relay, then a small one.
    spinUntil([] { return false; }, 500); // let the round trips' garbage settle
    const long residentBefore = residentKiB();
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    const int beforeBig = counter.accepted;
    sinceTick.start();
    ticks.start();
    engine->runScript(view.get(), QStringLiteral(
        "(function () { var big = 'x'.repeat(10 * 1024 * 1024);"
        " __PEMMO_MAC__.post({type: 'pause', paused: true, pad: big});"
        " window.dispatchEvent(new CustomEvent('pemmo-bridge:pemmoMac', {detail: JSON.stringify({type: 'pause', pad: big})}));"
        " __PEMMO_MAC__.post({type: 'bookmark'}); })()"));
    counter.lastType.clear();
    if (!spinUntil([&] { return counter.lastType == QLatin1String("bookmark"); }, 60000)) {
        std::fprintf(stderr, "webbridge-roundtrip: the small post after the big one never came\n");
        return 1;
    }
    ticks.stop();
    const long residentAfter = residentKiB();
    std::printf("webbridge 10 MB post: %d of 3 posts heard, main thread's longest gap %lld ms, resident %+ld KiB (%ld -> %ld)\n",
                counter.accepted - beforeBig, static_cast<long long>(longestGap), residentAfter - residentBefore, residentBefore,
                residentAfter);
    view.reset();
    return 0;
}

#include "bench/support/AppBench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <chrono>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "ui/ApplicationAppearance.h"

namespace pemmo::bench {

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

AppBench::AppBench(const std::function<void(UserDefaults&)>& setup)
    : appearance_(std::make_unique<DesktopAppearance>()), environment_(Environment::development()) {
    service.run([this](dev::DevService& s) {
        environment_.apiBase = s.restUrl(QString());
        environment_.wsBase = s.wsUrl(QString());
        environment_.appBase = s.webUrl(QString());
    });
    defaults = std::make_unique<UserDefaults>(work.filePath(QStringLiteral("Pemmo.conf")));
    if (setup) setup(*defaults);
}

AppBench::~AppBench() = default;

AppState& AppBench::state() const { return *delegate->state(); }
StatusItemController* AppBench::statusItem() const { return delegate->statusItem(); }

bool AppBench::start(Launch launch) {
    if (launch == Launch::signedIn) {
        // The session stored before the application reads it, as a sign-in on an earlier day left it.
        AuthService earlier(environment_, store);
        bool stored = false;
        spawn(&earlier, [](AuthService& a, bool& flag) -> QCoro::Task<void> {
            co_await a.whenRestored();
            flag = true;
        }(earlier, stored), "bench restore");
        if (!spinUntil([&] { return stored; }, 30000) || !signIn(earlier)) return false;
        stored = false;
        spawn(&earlier, [](AuthService& a, bool& flag) -> QCoro::Task<void> {
            co_await a.whenStored();
            flag = true;
        }(earlier, stored), "bench store");
        if (!spinUntil([&] { return stored; }, 30000)) return false;
    }
    delegate = std::make_unique<AppDelegate>(store, *defaults, Clock::system(), environment_);
    delegate->applicationDidFinishLaunching();
    if (!spinUntil([&] { return delegate->statusItem() != nullptr; }, 30000)) return false;
    if (launch == Launch::signedIn) return spinUntil([&] { return state().auth().state().isSignedIn(); }, 30000);
    // Signed out, the popover opens by itself a moment after the launch, with the sign-in card a
    // person then uses. Signing in before it opened would have it open later, during whatever the
    // benchmark measures.
    if (!spinUntil([&] { return statusItem()->isPopoverShown(); }, 30000)) return false;
    if (!signIn(state().auth())) return false;
    // Half a second after signing in the popover is shown again with what signing in revealed
    // (AccountBinding); the person then closes it. Closed before that, it would open again.
    spinUntil([&] { return statusItem()->signedIn(); }, 5000);
    spinFor(1500);
    statusItem()->closePopover();
    return spinUntil([&] { return !statusItem()->isPopoverShown(); }, 30000);
}

} // namespace pemmo::bench

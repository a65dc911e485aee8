#include "bench/support/AppBench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMultiHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <chrono>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "platform/Async.h"
#include "platform/Clock.h"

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

Usage operator-(const Usage& a, const Usage& b) { return {a.cpuSeconds - b.cpuSeconds, a.switches - b.switches}; }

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

Usage selfUsage(std::map<QString, Usage>* perThread) {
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

Usage processUsage(const QList<qint64>& pids) {
    Usage total;
    for (qint64 pid : pids) {
        total.cpuSeconds += taskUsage(QStringLiteral("/proc/%1").arg(pid)).cpuSeconds;
        // A process's own status counts only its main thread's switches: add every thread's.
        const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            total.switches += taskUsage(tasks + tid).switches;
    }
    return total;
}

QList<qint64> childProcesses(const QString& name) {
    // The engine's zygote forks the renderers: every descendant counts, not only children.
    QMultiHash<qint64, std::pair<qint64, QString>> children; // parent -> (pid, command name)
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray st = stat.readAll();
        const qsizetype open = st.indexOf('('), close = st.lastIndexOf(')');
        if (open < 0 || close < 0) continue;
        const QList<QByteArray> f = st.mid(close + 2).split(' ');
        if (f.size() > 1)
            children.insert(f[1].toLongLong(), {pid.toLongLong(), QString::fromUtf8(st.mid(open + 1, close - open - 1))});
    }
    QList<qint64> found, parents{qint64(getpid())};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeLast();
        for (const auto& [pid, comm] : children.values(parent)) {
            parents << pid;
            if (comm.startsWith(name)) found << pid;
        }
    }
    return found;
}

double residentMB(qint64 pid) {
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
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

AppBench::AppBench(const std::function<void(UserDefaults&)>& setup) : environment_(Environment::development()) {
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

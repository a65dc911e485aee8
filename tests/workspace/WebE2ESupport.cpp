#include "WebE2ESupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>

#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace pemmo::e2e {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return test::waitUntil(done, deadline);
}

void finishVoid(QCoro::Task<void> task) {
    finish([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

QStringList openGLDriverAtWork() {
    QStringList found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe")) found << QStringLiteral("thread llvmpipe");
    }
#ifndef __SANITIZE_ADDRESS__
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/dri/") && line.endsWith(".so")) found << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    }
#endif
    found.removeDuplicates();
    return found;
}

std::optional<QString> outDirectory(const char* program) {
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--out"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: %s --out DIR\n", program);
        return std::nullopt;
    }
    const QString out = args.at(at + 1);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "%s: cannot make %s\n", program, qPrintable(out));
        return std::nullopt;
    }
    return out;
}

namespace {

// Signs in the way a person does: the browser's sign-in page redirects to the callback link.
bool signIn(AuthService& auth) {
    finishVoid(auth.whenRestored());
    QUrl page;
    auth.openBrowser = [&page](const QUrl& url) {
        page = url;
        return true;
    };
    auth.signIn();
    QNetworkAccessManager manager;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!spinUntil([&] { return reply->isFinished(); })) return false;
    finishVoid(auth.handleCallback(QUrl(QString::fromUtf8(reply->rawHeader("Location")))));
    return auth.state().isSignedIn();
}

} // namespace

SignedInSession::SignedInSession(const char* program) {
    Paths::setDataRootForTesting(work.filePath(QStringLiteral("data")));
    defaults = std::make_unique<UserDefaults>(work.filePath(QStringLiteral("defaults.conf")));
    if (!service.start()) {
        std::fprintf(stderr, "%s: the development service did not start\n", program);
        exitCode = 2;
        return;
    }
    environment.name = QStringLiteral("development");
    environment.apiBase = service.restUrl(QString());
    environment.wsBase = service.wsUrl(QString());
    environment.appBase = service.webUrl(QString());
    auth = std::make_unique<AuthService>(environment, store);
    if (!signIn(*auth)) {
        std::fprintf(stderr, "%s: sign-in failed\n", program);
        exitCode = 1;
    }
}

SignedInSession::~SignedInSession() {
    // Signing out cancels the session's waits (and those of what the program tore down before it);
    // a cancelled wait ends on the next turn of the event loop. The program ends right after, so
    // that turn is taken here, or the waits would be left suspended and their frames never freed.
    auth.reset();
    QCoreApplication::sendPostedEvents();
}

WebHost::WebHost(SignedInSession& session)
    : appearance(*session.defaults, viewEnvironment),
      reading(*session.defaults),
      host(*session.auth, session.environment, appearance, reading, viewEnvironment) {}

} // namespace pemmo::e2e

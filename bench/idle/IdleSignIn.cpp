// Signs in to the development service through its sign-in page and leaves the session in the
// desktop's keyring, as the application would after a browser sign-in. Exits 0 once it is stored.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QTimer>
#include <QCoroSignal>

#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "platform/Async.h"
#include "platform/SecureStore.h"

namespace {

QCoro::Task<void> idleSignIn(pemmo::AuthService& auth, QNetworkAccessManager& network, int& code) {
    co_await auth.whenRestored();
    QUrl page;
    auth.openBrowser = [&page](const QUrl& url) {
        page = url;
        return true;
    };
    auth.signIn();
    // The development sign-in page approves at once and names the callback in its redirect.
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    const QUrl callback(QString::fromUtf8(reply->rawHeader("Location")));
    reply->deleteLater();
    co_await auth.handleCallback(callback);
    co_await auth.whenStored();
    code = auth.state().isSignedIn() && !auth.storageNotice() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    pemmo::KeychainSecureStore store;
    pemmo::AuthService auth(pemmo::Environment::development(), store);
    QNetworkAccessManager network;
    int code = 2;
    pemmo::spawn(&app, [](pemmo::AuthService& a, QNetworkAccessManager& n, int& c) -> QCoro::Task<void> {
        co_await idleSignIn(a, n, c);
        QCoreApplication::quit();
    }(auth, network, code), "idle sign-in");
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    app.exec();
    if (code != 0) QTextStream(stderr) << "idle-signin: no stored session\n";
    return code;
}

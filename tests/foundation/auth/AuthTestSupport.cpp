#include "AuthTestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"
#include "support/TestSupport.h"

namespace pemmo::test {

void roundTripTo(dev::DevServiceTestHarness& dev) {
    APIClient probe(environmentFor(dev), HTTPSession::forService(), {}, {});
    roundTrip(probe);
}

Environment environmentFor(dev::DevServiceTestHarness& dev) {
    Environment environment;
    environment.name = QStringLiteral("development");
    environment.apiBase = dev.restBase();
    environment.wsBase = dev.wsBase();
    environment.appBase = dev.webBase();
    return environment;
}

std::optional<QUrl> followSignInPage(const QUrl& authorizeURL) {
    QNetworkAccessManager manager;
    QNetworkRequest request(authorizeURL);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!waitUntil([&] { return reply->isFinished(); })) return std::nullopt;
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty()) return std::nullopt;
    return QUrl(QString::fromUtf8(location), QUrl::StrictMode);
}

} // namespace pemmo::test

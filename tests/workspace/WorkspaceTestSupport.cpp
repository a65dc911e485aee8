#include "WorkspaceTestSupport.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/AppTestSupport.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "shell/AppearancePreferences.h"
#include "workspace/WebSessionHost.h"

namespace pemmo::test {

WorkspaceFixture::WorkspaceFixture(bool signedIn) : environment(environmentFor(dev)) {
    auth = std::make_unique<AuthService>(environment, store);
    if (signedIn && !signInThroughBrowser(*auth, nullptr)) throw std::runtime_error("sign-in failed");
    if (!signedIn) runTask(auth->whenRestored());
    appearance = std::make_unique<AppearancePreferences>(*defaults, view);
    reading = std::make_unique<ReadingPreferences>(*defaults);
    host = std::make_unique<WebSessionHost>(*auth, environment, *appearance, *reading, view);
}

WorkspaceFixture::~WorkspaceFixture() = default;

Fetched fetchOnce(const QUrl& url) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    waitUntil([&] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
            reply->rawHeader("Set-Cookie")};
}

} // namespace pemmo::test

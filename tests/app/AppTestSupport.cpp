#include "AppTestSupport.h"

#include <QUrl>

#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "support/TestSupport.h"

namespace pemmo::test {

bool signInThroughBrowser(AuthService& auth, const std::function<void()>& whileInBrowser) {
    runTask(auth.whenRestored());
    QUrl page;
    auth.openBrowser = [&page](const QUrl& url) {
        page = url;
        return true;
    };
    auth.signIn();
    if (page.isEmpty()) return false;
    if (whileInBrowser) whileInBrowser();
    const auto callback = followSignInPage(page);
    if (!callback) return false;
    runTask(auth.handleCallback(*callback));
    return auth.state().isSignedIn();
}

} // namespace pemmo::test

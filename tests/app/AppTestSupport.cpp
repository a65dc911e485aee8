#include "AppTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>
#include <QWindow>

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

QWidget* topLevelNamed(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

bool windowIsUp(QWidget* window) {
    return window && window->isVisible() && !window->isMinimized() && window->windowHandle() &&
           window->windowHandle()->isExposed() && QGuiApplication::focusWindow() == window->windowHandle();
}

bool windowIsIconic(QWidget* window) {
    return window && window->isMinimized() && window->windowHandle() && !window->windowHandle()->isExposed();
}

} // namespace pemmo::test

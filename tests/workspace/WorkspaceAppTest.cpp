// The workspace window in the running application, its page in the web host as people get it:
// once the window alone has closed, the host and every engine process go within their graces
// (the phone's page, which the workspace warms for its calls, with it); the command bar starts no
// host for a page that may not come. The menus' shortcuts act while the page has the keyboard.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QWindow>

#include "../app/SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "commandbar/QuickCompanion.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

// `pid` and every process below it.
QList<qint64> processTree(qint64 pid) {
    const QHash<qint64, qint64> parents = processParents();
    QList<qint64> tree{pid};
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == tree[i]) tree << it.key();
    return tree;
}

// Opens the workspace window as the menu does; whether its page is ready and in view.
bool openWorkspace(AppState& app) {
    CockpitWindowController& workspace = app.workspaceWindow();
    app.routing().openMainWindow();
    return waitUntil([&] { return workspace.window() && workspace.pageReady() && !workspace.isCovered(); });
}

} // namespace

TEST(WorkspaceInTheApplication, TheWebHostGoesOnceTheWorkspaceWindowAloneHasClosed) {
    SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;
    CockpitWindowController& workspace = app.workspaceWindow();
    ASSERT_TRUE(openWorkspace(app));
    auto* remote = dynamic_cast<RemoteWebEngine*>(app.webSession().engine());
    ASSERT_NE(remote, nullptr) << "the page runs in this process";
    const qint64 host = remote->hostProcessId();
    ASSERT_NE(host, 0);
    const QList<qint64> processes = processTree(host);
    EXPECT_GT(processes.size(), 1) << "no engine process below the host";
    bool ended = false;
    QObject listening;
    QObject::connect(remote, &RemoteWebEngine::hostEnded, &listening, [&] { ended = true; });

    // The window's page after its grace, and with it the phone's page it warmed for its calls.
    workspace.window()->close();
    signedIn.clock.advance(CockpitWindowController::kReleaseGrace);
    EXPECT_TRUE(waitUntil([&] { return ended; })) << "the host stayed: a page is still registered with it";
    EXPECT_TRUE(app.webSession().views().isEmpty());
    for (const qint64 pid : processes)
        EXPECT_TRUE(waitUntil([&] { return !processParents().contains(pid); })) << "process " << pid << " outlived the host";
}

TEST(WorkspaceInTheApplication, OpeningTheCommandBarStartsNoWebHost) {
    SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;
    const auto hosts = [] {
        int found = 0;
        for (const qint64 pid : processTree(QCoreApplication::applicationPid())) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
            if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "pemmo-webhost") ++found;
        }
        return found;
    };
    int presented = 0;
    QObject::connect(&app.quickCompanion(), &QuickCompanion::presented, [&] { ++presented; });
    for (int opening = 1; opening <= 2; ++opening) {
        app.quickCompanion().show(false, false);
        ASSERT_TRUE(waitUntil([&] { return presented == opening; }));
        // The application heard of it first (its early start is connected before us).
        EXPECT_EQ(hosts(), 0) << "opening " << opening << " started the web host";
        app.quickCompanion().dismiss(false, false);
    }
}

// The page lives in the web host, a window of another process inside ours: while it has the
// keyboard the toolkit counts none of our windows active. Real keys typed there still reach the
// window's menus, Reload's and Close Window's included, whose items depend on the window in front.
TEST(WorkspaceInTheApplication, TheMenusShortcutsActWhileThePageHasTheKeyboard) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;
    CockpitWindowController& workspace = app.workspaceWindow();
    ASSERT_TRUE(openWorkspace(app));
    QWidget* window = workspace.window();
    QWidget* view = workspace.webView();
    WebEngineBackend* engine = app.webSession().engine();
    ASSERT_TRUE(view && engine);
    const auto eval = [&](const QString& script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        engine->evaluate(view, script, [answer](const QVariant& value) { *answer = value; });
        waitUntil([&] { return answer->has_value(); });
        return answer->value_or(QVariant());
    };
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    // The engine takes clicks once the page has shown something.
    ASSERT_TRUE(waitUntil([&] {
        return eval(QStringLiteral("performance.getEntriesByType('paint').some(p => p.name == 'first-contentful-paint')")).toBool();
    }));
    ASSERT_EQ(eval(QStringLiteral("window.beforeReload = true; 1")).toInt(), 1);

    // A click into the page gives it the keyboard, and the toolkit lets our window go.
    ASSERT_TRUE(clickAt(view->mapToGlobal(view->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return eval(QStringLiteral("document.hasFocus()")).toBool(); })) << "the page did not get the keyboard";
    ASSERT_TRUE(waitUntil([&] { return !window->isActiveWindow(); }));

    // Ctrl+R reloads the page: what its script set before is gone.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")}));
    EXPECT_TRUE(waitUntil([&] { return eval(QStringLiteral("window.beforeReload === undefined")).toBool(); }))
        << "Ctrl+R typed in the page did not reload it";
    ASSERT_TRUE(waitUntil([&] { return workspace.pageReady(); }));

    // Ctrl+W closes the window the keyboard is in.
    ASSERT_TRUE(clickAt(view->mapToGlobal(view->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return eval(QStringLiteral("document.hasFocus()")).toBool(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")}));
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "Ctrl+W typed in the page did not close its window";
}

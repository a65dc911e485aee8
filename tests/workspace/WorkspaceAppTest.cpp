// The workspace window in the running application, its page in the web host as people get it:
// once the window alone has closed, the host and every engine process go within their graces
// (the phone's page, which the workspace warms for its calls, with it); the command bar starts no
// host for a page that may not come.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>

#include "../app/SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "commandbar/QuickCompanion.h"
#include "support/TestSupport.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/RemoteWebEngine.h"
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

} // namespace

TEST(WorkspaceInTheApplication, TheWebHostGoesOnceTheWorkspaceWindowAloneHasClosed) {
    SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;

    CockpitWindowController& workspace = app.workspaceWindow();
    app.routing().openMainWindow();
    ASSERT_TRUE(waitUntil([&] { return workspace.window() && workspace.pageReady() && !workspace.isCovered(); }));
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

// A web engine that cannot start: the reasons it would refuse a process, and the workspace and
// Meet windows showing their error view with the reason instead of nothing. The refusal is real only when this
// program runs as root without the sandbox switch (as the test machines do; CMake clears the
// switch for this program); elsewhere that part is skipped.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcessEnvironment>
#include <unistd.h>

#include "../meet/MeetTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "meet/MeetEngine.h"
#include "meet/views/MeetView.h"
#include "meet/views/MeetWindowController.h"
#include "support/ManualClock.h"
#include "ui/ThemeStore.h"
#include "ui/AccentButton.h"
#include "workspace/CockpitDestination.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebSessionHost.h"
#include "workspace/views/PageLoadErrorView.h"

namespace pemmo::test {
namespace {

TEST(WebEngineRefusal, OnlyRootWithTheSandboxOnIsRefused) {
    const auto env = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QProcessEnvironment e;
        for (const auto& [name, value] : values) e.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        return e;
    };
    EXPECT_FALSE(WebSessionHost::startProblem(1000, env({}), {}));
    EXPECT_TRUE(WebSessionHost::startProblem(0, env({}), {}));
    EXPECT_TRUE(WebSessionHost::startProblem(0, env({{"QTWEBENGINE_DISABLE_SANDBOX", "0"}}), {}));
    EXPECT_FALSE(WebSessionHost::startProblem(0, env({{"QTWEBENGINE_DISABLE_SANDBOX", "1"}}), {}));
    EXPECT_FALSE(WebSessionHost::startProblem(0, env({{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox"}}), {}));
    EXPECT_TRUE(WebSessionHost::startProblem(0, env({{"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandboxes"}}), {}));
    EXPECT_FALSE(WebSessionHost::startProblem(0, env({}), {QStringLiteral("pemmo"), QStringLiteral("--no-sandbox")}));
}

// The window opens on its error view naming the reason; the program goes on, and "Try again"
// asks again (the engine still refuses, so the error view stays).
TEST(WebEngineRefusal, TheWorkspaceWindowShowsWhyItCannotOpen) {
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        GTEST_SKIP() << "the engine would start here";
    WorkspaceFixture f;
    ManualClock clock;
    CockpitWindowController controller(*f.host, *f.defaults, clock);
    controller.show(CockpitDestination::page(QStringLiteral("/tasks")));
    EXPECT_EQ(controller.window(), nullptr);
    ASSERT_TRUE(WebSessionHost::engineProblem());
    QWidget* window = controller.engineErrorWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto* error = window->findChild<PageLoadErrorView*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), QStringLiteral("This page did not load"));
    EXPECT_EQ(error->detail(), *WebSessionHost::engineProblem());
    EXPECT_TRUE(error->detail().contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
    error->retryButton()->click();
    EXPECT_EQ(controller.engineErrorWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

// The Meet window opens on the same error view in place of its screens, and the lobby's own
// notice names the same reason rather than the connection.
TEST(WebEngineRefusal, TheMeetWindowShowsWhyItCannotOpen) {
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        GTEST_SKIP() << "the engine would start here";
    MeetFixture f;
    // A controller of its own keeps the engine's real stage view (the fixture's plays the stage).
    MeetController controller(*f.host, *f.auth, *f.languages, *f.chat, *f.defaults, f.clock);
    ThemeStore theme(*f.defaults);
    MeetWindowController window(controller, *f.languages, theme, *f.defaults);
    controller.openRoom(QStringLiteral("conv-1"), QStringLiteral("Weekly sync"));
    window.show();
    ASSERT_TRUE(WebSessionHost::engineProblem());
    const QString reason = *WebSessionHost::engineProblem();
    EXPECT_EQ(controller.engine().engineError(), reason);
    PageLoadErrorView* error = window.root()->engineErrorView();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(window.root()->view()->isVisible());
    EXPECT_EQ(error->title(), QStringLiteral("This page did not load"));
    EXPECT_EQ(error->detail(), reason);
    error->retryButton()->click();
    EXPECT_EQ(window.root()->engineErrorView(), error);
    EXPECT_TRUE(error->isVisible());
}

} // namespace
} // namespace pemmo::test

// The two refresh passes against the development service: the popover's loads go out together
// and are awaited in order (a held profile answer shows the others already under way), the page's
// run one after the other ending with the open customer and the selected task, and a student
// workspace never loads the glance.
#include <QJsonObject>
#include <gtest/gtest.h>

#include "RoutedApp.h"
#include "app/AppState.h"
#include "app/RefreshPasses.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/HttpExchange.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Companion.h"
#include "glance/DayService.h"
#include "glance/GlanceService.h"
#include "pulse/PulseService.h"
#include "platform/Async.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"

namespace pemmo {
namespace {

// Which load a request belongs to, by its path; empty for others.
QString passStep(const QString& path) {
    if (path == QLatin1String("/users/profile")) return QStringLiteral("profile");
    if (path == QLatin1String("/auth/native/companion")) return QStringLiteral("setup");
    if (path == QLatin1String("/notifications")) return QStringLiteral("companion");
    if (path == QLatin1String("/dashboard/actions")) return QStringLiteral("day");
    if (path == QLatin1String("/oru-pulse")) return QStringLiteral("feed");
    if (path == QLatin1String("/quotas/attainment")) return QStringLiteral("glance");
    if (path.startsWith(QLatin1String("/accounts/"))) return QStringLiteral("customer");
    if (path.startsWith(QLatin1String("/tasks/")) && path != QLatin1String("/tasks/list")) return QStringLiteral("task");
    return {};
}

class RefreshPassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(routed.signIn());
        // The loads the sign-in started are over, so each pass makes its own requests.
        ASSERT_TRUE(test::waitUntil([&] {
            return app().pulse().busy().isEmpty() && app().day().busy().isEmpty() && app().glance().busy().isEmpty() &&
                   app().workspaceCompanion().busy().isEmpty();
        }));
    }
    AppState& app() { return *routed.app; }
    // The steps in the order their first request arrived.
    QStringList steps() {
        QStringList seen;
        for (const dev::Request& request : routed.dev->requests()) {
            const QString step = passStep(request.path);
            if (!step.isEmpty() && !seen.contains(step)) seen << step;
        }
        return seen;
    }
    // Runs `pass` to its end.
    void run(QCoro::Task<void> pass) {
        bool done = false;
        spawn(&app(), [](QCoro::Task<void> pass, bool& done) -> QCoro::Task<void> {
            co_await std::move(pass);
            done = true;
        }(std::move(pass), done), "test pass");
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }
    test::RoutedApp routed;
};

TEST_F(RefreshPassesTest, ThePopoverPassStartsItsLoadsTogetherAndAwaitsThemInOrder) {
    std::optional<dev::Responder> profile;
    routed.dev->routeDeferred(QStringLiteral("GET"), QStringLiteral("/users/profile"),
                              [&](const dev::Request&, dev::Responder responder) { profile = responder; });
    routed.dev->clearLog();
    bool done = false;
    spawn(&app(), [](RefreshPasses& passes, bool& done) -> QCoro::Task<void> {
        co_await passes.refreshOnPopoverOpen();
        done = true;
    }(app().refreshPasses(), done), "test pass");

    // With the profile's answer held, the day, the feed and the companion go out.
    ASSERT_TRUE(routed.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/notifications")));
    ASSERT_TRUE(routed.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/dashboard/actions")));
    ASSERT_TRUE(routed.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/oru-pulse")));
    ASSERT_TRUE(profile && profile->isOpen());
    EXPECT_TRUE(steps().contains(QStringLiteral("profile")));
    EXPECT_FALSE(steps().contains(QStringLiteral("setup"))); // the assistant is known since the sign-in
    test::SignedInApp::settle();
    EXPECT_FALSE(done); // the profile comes first in the order awaited

    profile->reply(dev::Reply::json(routed.authModule().user()));
    EXPECT_TRUE(test::waitUntil([&] { return done; }));
}

TEST_F(RefreshPassesTest, ThePagePassRunsStepByStepEndingWithTheCustomerAndTheTask) {
    WorkspaceCompanion& companion = app().workspaceCompanion();
    test::runTask(companion.openCustomer(CompanionRow{QStringLiteral("acct-1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("account")}})}));
    ASSERT_TRUE(companion.customerRecord());
    test::runTask(app().tasks().loadDetail(QStringLiteral("dev-task-1")));
    ASSERT_TRUE(app().tasks().selected());
    routed.dev->clearLog();

    run(app().refreshPasses().refreshAfterPageChange());
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("companion"), QStringLiteral("day"), QStringLiteral("feed"),
                                    QStringLiteral("glance"), QStringLiteral("customer"), QStringLiteral("task")}));
}

TEST_F(RefreshPassesTest, AStudentWorkspaceNeverLoadsTheGlance) {
    dev::CompanionModule::of(routed.dev.service())->student = true;
    test::runTask(app().workspaceCompanion().setup());
    ASSERT_TRUE(app().workspaceCompanion().student());
    routed.dev->clearLog();

    run(app().refreshPasses().refreshOnPopoverOpen());
    run(app().refreshPasses().refreshAfterPageChange());
    EXPECT_TRUE(steps().contains(QStringLiteral("day")));
    EXPECT_FALSE(steps().contains(QStringLiteral("glance")));
}

} // namespace
} // namespace pemmo

// The task service in the application: bound with the account, polled while the status popover
// shows, its first create recorded as the account's first success, silent after sign-out.
#include <gtest/gtest.h>

#include "foundation/APIClient.h"
#include "AppTestSupport.h"
#include "app/AccountBinding.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"

namespace pemmo {
namespace {

TEST(TaskWiring, TheAccountsTasksPollFromThePopoverUntilSignOut) {
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    test::ManualClock clock;
    MemorySecureStore store;
    AppState app(test::environmentFor(dev), store, *defaults, clock);
    StatusItemController item(app);
    app.setStatusItem(&item);
    test::runTask(app.whenLaunched());
    ASSERT_TRUE(test::signInThroughBrowser(app.auth()));
    TaskService& tasks = app.tasks();
    EXPECT_EQ(tasks.userID(), QStringLiteral("dev-user-1"));
    EXPECT_EQ(tasks.workspaceID(), QStringLiteral("dev-workspace-1"));
    const auto listRequests = [&] { return dev->requestCount("GET", "/tasks/list"); };
    EXPECT_EQ(listRequests(), 0); // binding loads nothing by itself

    item.showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return tasks.hasLoaded() && listRequests() == 1; }));
    EXPECT_EQ(dev->request("GET", "/tasks/list")->header("X-Pemmo-Workspace"), "dev-workspace-1");
    EXPECT_FALSE(tasks.tasks().empty());
    ASSERT_TRUE(test::waitUntil([&] { return !tasks.isLoading(); }));
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 2; }));

    // Closed, the popover polls nothing; opened again, it asks at once and polls on.
    ASSERT_TRUE(test::waitUntil([&] { return !tasks.isLoading(); }));
    item.closePopover();
    ASSERT_FALSE(item.isPopoverShown());
    clock.advance(std::chrono::seconds(90));
    test::roundTrip(app.auth().api()); // a poll woken by the advance would have asked before this
    EXPECT_EQ(listRequests(), 2);
    item.showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 3; }));
    ASSERT_TRUE(test::waitUntil([&] { return !tasks.isLoading(); }));
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 4; }));

    TaskDraft draft;
    draft.title = QStringLiteral("Send the proposal");
    ASSERT_TRUE(test::waitUntil([&] { return !tasks.isLoading(); }));
    ASSERT_TRUE(test::runTask(tasks.create(draft)));
    EXPECT_TRUE(std::any_of(tasks.tasks().begin(), tasks.tasks().end(),
                            [](const PemmoTask& t) { return t.title == u"Send the proposal"; }));
    EXPECT_EQ(app.binding().firstSuccess(), QStringLiteral("task_created"));
    EXPECT_EQ(defaults->string(AccountBinding::firstSuccessKey("dev-user-1", QStringLiteral("dev-workspace-1"))),
              QStringLiteral("task_created"));

    app.confirmSignOut();
    EXPECT_EQ(tasks.userID(), std::nullopt);
    EXPECT_TRUE(tasks.tasks().empty());
    const int before = listRequests();
    clock.advance(std::chrono::seconds(60));
    test::roundTrip(app.auth().api()); // a poll woken by the advance would have asked before this
    EXPECT_EQ(listRequests(), before);
}

} // namespace
} // namespace pemmo

// The account binding against the development service: sign-in binds the user and workspace and
// loads the workspace's name and leads-inbox flag with the workspace header; a workspace switch
// rebinds; sign-out unbinds; an answer meant for another account is dropped.
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Companion.h"
#include "devservice/modules/Workspace.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "palette/CommandPalette.h"
#include "phone/PhoneController.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WorkspaceNavigation.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

class AccountBindingTest : public ::testing::Test {
protected:
    AccountBindingTest() {
        dev->state().setValue({"workspaces", "dev-workspace-1", "name"}, QStringLiteral("Acme Sales"));
        dev->state().setValue({"workspaces", "dev-workspace-2", "name"}, QStringLiteral("Globex"));
        app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    }

    ~AccountBindingTest() override {
        app.reset();
        test::roundTripTo(dev);
    }

    AccountBinding& binding() { return app->binding(); }
    dev::WorkspaceModule& workspaces() { return *dev::WorkspaceModule::of(dev.service()); }
    dev::AuthModule& authModule() { return *dev::AuthModule::of(dev.service()); }

    void signIn() {
        test::runTask(app->whenLaunched());
        ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
    }

    void switchWorkspace(const QString& workspace) {
        QJsonObject user = authModule().user();
        user.insert("current_workspace_id", workspace);
        authModule().setUser(user);
        test::runTask(app->auth().refreshProfile());
    }

    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    std::unique_ptr<AppState> app;
};

TEST_F(AccountBindingTest, SignInBindsSwitchRebindsSignOutUnbinds) {
    defaults->set(AccountBinding::firstSuccessKey("dev-user-1", QStringLiteral("dev-workspace-2")), "meeting_saved");
    signIn();
    EXPECT_EQ(binding().currentUserId(), QStringLiteral("dev-user-1"));
    EXPECT_EQ(binding().currentWorkspaceId(), QStringLiteral("dev-workspace-1"));
    EXPECT_EQ(app->auth().api().workspaceID(), QStringLiteral("dev-workspace-1"));
    EXPECT_EQ(binding().accountName(), QStringLiteral("dev@pemmo.test"));
    EXPECT_EQ(binding().firstSuccess(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return binding().workspaceName() && binding().leadsVisible(); }));
    EXPECT_EQ(binding().workspaceName(), QStringLiteral("Acme Sales"));
    for (const char* path : {"/workspaces/current", "/leads-inbox/config"}) {
        const auto request = dev->request("GET", path);
        ASSERT_TRUE(request) << path;
        EXPECT_EQ(request->header("X-Pemmo-Workspace"), "dev-workspace-1") << path;
    }

    // A changed profile of the same account re-reads nothing: the first success stays as bound.
    defaults->set(AccountBinding::firstSuccessKey("dev-user-1", QStringLiteral("dev-workspace-1")), "task_created");
    QJsonObject renamed = authModule().user();
    renamed.insert("name", "Dev User Renamed");
    authModule().setUser(renamed);
    test::runTask(app->auth().refreshProfile());
    ASSERT_EQ(app->auth().state().user()->name, QStringLiteral("Dev User Renamed"));
    EXPECT_EQ(binding().firstSuccess(), std::nullopt);
    defaults->remove(AccountBinding::firstSuccessKey("dev-user-1", QStringLiteral("dev-workspace-1")));

    // Another workspace: the first success of that account key, its name, its header.
    switchWorkspace("dev-workspace-2");
    EXPECT_EQ(binding().currentWorkspaceId(), QStringLiteral("dev-workspace-2"));
    EXPECT_EQ(binding().firstSuccess(), QStringLiteral("meeting_saved"));
    ASSERT_TRUE(test::waitUntil([&] { return binding().workspaceName() == QStringLiteral("Globex"); }));
    const auto second = dev->request("GET", "/workspaces/current", dev->requestCount("GET", "/workspaces/current"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header("X-Pemmo-Workspace"), "dev-workspace-2");

    // Only the first kind is recorded.
    switchWorkspace("dev-workspace-1");
    binding().recordFirstSuccess("task_created");
    binding().recordFirstSuccess("meeting_saved");
    EXPECT_EQ(binding().firstSuccess(), QStringLiteral("task_created"));
    EXPECT_EQ(defaults->string(AccountBinding::firstSuccessKey("dev-user-1", QStringLiteral("dev-workspace-1"))),
              QStringLiteral("task_created"));

    app->confirmSignOut();
    EXPECT_EQ(binding().currentUserId(), std::nullopt);
    EXPECT_EQ(binding().currentWorkspaceId(), std::nullopt);
    EXPECT_EQ(app->auth().api().workspaceID(), std::nullopt);
    EXPECT_EQ(binding().workspaceName(), std::nullopt);
    EXPECT_EQ(binding().firstSuccess(), std::nullopt);
    EXPECT_FALSE(binding().leadsVisible());
}

// A workspace switch of the same user is another account: the phone and the Meet start afresh,
// with no Meet or call flag left; the companion's student flag reaches the command palette and
// the workspace navigation, and a student workspace asks for no leads inbox.
TEST_F(AccountBindingTest, AWorkspaceSwitchResetsPhoneAndMeetAndAStudentWorkspaceHasNoLeadsInbox) {
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return binding().leadsVisible(); }));
    EXPECT_FALSE(binding().student());
    AppRouting& routing = app->routing();
    routing.setNativeMeet(true);
    routing.setCockpitMeet(true);
    routing.setPhonePending(true);
    app->dialer().setDraft(QStringLiteral("+14155550100"));

    dev::CompanionModule::of(dev.service())->student = true;
    const int leadsAsked = dev->requestCount("GET", "/leads-inbox/config");
    switchWorkspace("dev-workspace-2");
    EXPECT_FALSE(routing.inMeet());
    EXPECT_FALSE(routing.phonePending());
    EXPECT_EQ(app->dialer().draft(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return binding().student(); }));
    EXPECT_TRUE(app->palette().student());
    EXPECT_TRUE(app->workspaceWindow().navigation().student());
    EXPECT_FALSE(binding().leadsVisible());
    ASSERT_TRUE(test::waitUntil([&] { return binding().workspaceName() == QStringLiteral("Globex"); }));
    test::roundTripTo(dev);
    EXPECT_EQ(dev->requestCount("GET", "/leads-inbox/config"), leadsAsked);

    // Back to a business workspace: the flag follows, and the leads inbox is asked for again.
    dev::CompanionModule::of(dev.service())->student = false;
    switchWorkspace("dev-workspace-1");
    ASSERT_TRUE(test::waitUntil([&] { return binding().leadsVisible(); }));
    EXPECT_FALSE(app->palette().student());
    EXPECT_FALSE(app->workspaceWindow().navigation().student());
}

TEST_F(AccountBindingTest, AWorkspaceAnswerForAnotherAccountIsDropped) {
    // Late: the answer for the first workspace arrives after the switch.
    workspaces().holdAnswers = true;
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return workspaces().heldCount() == 1; }));
    workspaces().holdAnswers = false;
    switchWorkspace("dev-workspace-2");
    ASSERT_TRUE(test::waitUntil([&] { return binding().workspaceName() == QStringLiteral("Globex"); }));
    workspaces().releaseHeld();
    test::roundTrip(app->auth().api());
    EXPECT_EQ(binding().workspaceName(), QStringLiteral("Globex"));

    // Another workspace's id, or a value that is not an object, for a user with a workspace.
    const int before = dev->requestCount("GET", "/workspaces/current");
    workspaces().answerWorkspaceId = QStringLiteral("dev-workspace-9");
    test::runTask(binding().loadCurrentWorkspace(*app->auth().state().user()));
    EXPECT_EQ(binding().workspaceName(), QStringLiteral("Globex"));
    workspaces().answerWorkspaceId.reset();
    workspaces().answerInstead = QJsonArray{"Acme"};
    test::runTask(binding().loadCurrentWorkspace(*app->auth().state().user()));
    EXPECT_EQ(binding().workspaceName(), QStringLiteral("Globex"));
    EXPECT_EQ(dev->requestCount("GET", "/workspaces/current"), before + 2);

    // After sign-out nothing lands.
    workspaces().answerInstead.reset();
    workspaces().holdAnswers = true;
    const PemmoUser user = *app->auth().state().user();
    bool finished = false;
    spawn(app.get(), [](AccountBinding& b, PemmoUser u, bool& done) -> QCoro::Task<void> {
        co_await b.loadCurrentWorkspace(u);
        done = true;
    }(binding(), user, finished));
    ASSERT_TRUE(test::waitUntil([&] { return workspaces().heldCount() == 1; }));
    app->confirmSignOut();
    workspaces().releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(binding().workspaceName(), std::nullopt);
}

TEST_F(AccountBindingTest, TheLeadsInboxShowsOnlyForATrueVisibleFlag) {
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return dev->requestCount("GET", "/leads-inbox/config") == 1 && binding().leadsVisible(); }));
    struct Case {
        const char* name;
        std::optional<QJsonValue> answer; // absent: a server error
        bool visible;
    };
    const std::vector<Case> cases = {
        {"upper-case yes", QJsonObject{{"visible", "YES"}}, true},
        {"one", QJsonObject{{"visible", 1}}, true},
        {"true", QJsonObject{{"visible", true}}, true},
        {"other text", QJsonObject{{"visible", "visible"}}, false},
        {"zero", QJsonObject{{"visible", 0}}, false},
        {"missing", QJsonObject{}, false},
        {"not an object", QJsonArray{true}, false},
        {"server error", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->script("GET", "/leads-inbox/config", c.answer ? dev::Reply::json(*c.answer) : dev::Reply::error(500, "down"));
        // Start from the opposite, so that every case shows a change.
        test::runTask(binding().loadWorkspaceSetup());
        EXPECT_EQ(binding().leadsVisible(), c.visible);
        dev->script("GET", "/leads-inbox/config", dev::Reply::json(QJsonObject{{"visible", !c.visible}}));
        test::runTask(binding().loadWorkspaceSetup());
        EXPECT_EQ(binding().leadsVisible(), !c.visible);
    }
}

TEST(AccountBindingReveal, ABrowserSignInOpensThePopoverHalfASecondLaterUnlessALinkWaits) {
    for (const bool linkWaiting : {false, true}) {
        SCOPED_TRACE(linkWaiting ? "a link waits" : "no link");
        dev::DevServiceTestHarness dev;
        test::TempDefaults defaults;
        test::ManualClock clock;
        MemorySecureStore store;
        AppState app(test::environmentFor(dev), store, *defaults, clock);
        StatusItemController item(app);
        app.setStatusItem(&item);
        test::runTask(app.whenLaunched());
        item.setSignedIn(false); // as the launch leaves it without a stored session
        if (linkWaiting) app.binding().setPendingLink(QUrl(QStringLiteral("pemmo://elsewhere/x")));

        ASSERT_TRUE(test::signInThroughBrowser(app.auth(), [&] { EXPECT_TRUE(app.binding().awaitingSignIn()); }));
        EXPECT_TRUE(item.signedIn());
        EXPECT_FALSE(app.binding().awaitingSignIn());
        EXPECT_EQ(app.binding().pendingLink(), std::nullopt);

        clock.advance(std::chrono::milliseconds(499));
        EXPECT_FALSE(item.isPopoverShown());
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(item.isPopoverShown(), !linkWaiting);
        item.closePopover();
        app.setStatusItem(nullptr);
    }
}

} // namespace
} // namespace pemmo

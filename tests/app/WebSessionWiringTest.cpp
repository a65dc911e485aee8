// The hosted pages' web session follows the account: a sign-out, and a change of user or
// workspace, start a new session generation; signing in again does not. The workspace window's
// navigation takes the account's scope and address, and loses them at the sign-out.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "SignedInApp.h"
#include "app/AccountBinding.h"
#include "app/AppState.h"
#include "app/WorkspaceWiring.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceNavigation.h"

namespace pemmo {
namespace {

class WebSessionWiringTest : public ::testing::Test, protected test::SignedInApp {};

TEST_F(WebSessionWiringTest, SignOutAndAnotherWorkspaceStartANewSession) {
    ASSERT_TRUE(signIn());
    WebSessionHost& host = app->webSession();
    WorkspaceNavigation& navigation = app->workspaceWindow().navigation();
    ASSERT_TRUE(navigation.scope());
    EXPECT_EQ(navigation.scope(), WorkspaceWiring::scopeFor(app->binding().currentUserId(), app->binding().currentWorkspaceId()));
    EXPECT_FALSE(navigation.accountName().isEmpty());
    const int first = host.sessionGeneration();
    signOut();
    EXPECT_EQ(host.sessionGeneration(), first + 1);
    EXPECT_FALSE(navigation.scope());
    EXPECT_TRUE(navigation.accountName().isEmpty());
    ASSERT_TRUE(signIn());
    EXPECT_EQ(host.sessionGeneration(), first + 1);
    changeUser([](QJsonObject& user) { user.insert(QStringLiteral("current_workspace_id"), QStringLiteral("dev-workspace-2")); });
    settle();
    EXPECT_EQ(host.sessionGeneration(), first + 2);
    EXPECT_TRUE(navigation.scope()->endsWith(QStringLiteral(".dev-workspace-2")));
    // None of it started the engine.
    EXPECT_FALSE(host.hasEngine());
}

} // namespace
} // namespace pemmo

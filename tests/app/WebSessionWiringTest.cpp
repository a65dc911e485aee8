// The hosted pages' web session follows the account: a sign-out, and a change of user or
// workspace, start a new session generation; signing in again does not.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "workspace/WebSessionHost.h"

namespace pemmo {
namespace {

class WebSessionWiringTest : public ::testing::Test, protected test::SignedInApp {};

TEST_F(WebSessionWiringTest, SignOutAndAnotherWorkspaceStartANewSession) {
    ASSERT_TRUE(signIn());
    WebSessionHost& host = app->webSession();
    const int first = host.sessionGeneration();
    signOut();
    EXPECT_EQ(host.sessionGeneration(), first + 1);
    ASSERT_TRUE(signIn());
    EXPECT_EQ(host.sessionGeneration(), first + 1);
    changeUser([](QJsonObject& user) { user.insert(QStringLiteral("current_workspace_id"), QStringLiteral("dev-workspace-2")); });
    settle();
    EXPECT_EQ(host.sessionGeneration(), first + 2);
    // None of it started the engine.
    EXPECT_FALSE(host.hasEngine());
}

} // namespace
} // namespace pemmo

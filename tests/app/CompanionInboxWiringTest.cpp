// The user-chat channel's notification events reach the companion's inbox in the application, and
// its unread count reaches the status item's tooltip at every change.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSystemTrayIcon>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/modules/Realtime.h"
#include "foundation/L10n.h"
#include "shell/StatusItemLook.h"

namespace pemmo {
namespace {

class CompanionInboxWiringTest : public ::testing::Test, protected test::SignedInApp {
protected:
    void push(const QJsonObject& frame) {
        ASSERT_EQ(channels().push(dev::RealtimeChannels::userChatPath, frame), 1);
    }
};

TEST_F(CompanionInboxWiringTest, ANotificationPushedOnTheUserChatShowsOnTheTrayOnce) {
    L10n::setLanguage(QStringLiteral("en"));
    StatusItemController item(*app);
    app->setStatusItem(&item);
    ASSERT_TRUE(signIn());
    const QJsonObject frame{{"type", "notification_new"},
                            {"notification", QJsonObject{{"id", "live-1"}, {"read", false}, {"title", "Ada mentioned you"}}}};
    push(frame);
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 1; }));
    EXPECT_EQ(item.tray().toolTip(), QStringLiteral("Pemmo — 1 unread"));

    // The same frame again replaces the row: still one.
    push(frame);
    ASSERT_TRUE(test::waitUntil([&] { return app->workspaceCompanion().notifications().size() == 1; }));
    settle();
    EXPECT_EQ(item.unread(), 1);

    // The service's count, never below zero, counts when it is the larger; a removal clears the row.
    push(QJsonObject{{"type", "notification_count_update"}, {"unread_count", 4}});
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 4; }));
    push(QJsonObject{{"type", "notification_count_update"}, {"unread_count", -3}});
    ASSERT_TRUE(test::waitUntil([&] { return app->workspaceCompanion().serverUnread() == 0; }));
    EXPECT_EQ(item.unread(), 1);
    push(QJsonObject{{"type", "notification_removed"}, {"notification_ids", QJsonArray{"live-1"}}});
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 0; }));
    EXPECT_EQ(item.tray().toolTip(), QStringLiteral("Pemmo"));
    app->setStatusItem(nullptr);
}

} // namespace
} // namespace pemmo

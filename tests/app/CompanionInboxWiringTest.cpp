// The user-chat channel's notification events reach the companion's inbox in the application, and
// its unread count reaches the status item's tooltip at every change.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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
    // As a person trying the application does: POST "/dev/push/user-chat" with the frame.
    void push(const QJsonObject& frame) {
        QNetworkRequest request(dev.restBase().resolved(QUrl(QStringLiteral("/dev/push/user-chat"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(frame).toJson()));
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("delivered")).toInt(), 1);
    }

    QNetworkAccessManager network;
};

TEST_F(CompanionInboxWiringTest, ANotificationPushedOnTheUserChatShowsOnTheTrayOnce) {
    L10n::setLanguage(QStringLiteral("en"));
    StatusItemController item(*app);
    app->setStatusItem(&item);
    ASSERT_TRUE(signIn());
    // Signed in, the companion loads the development user's inbox: nothing unread.
    ASSERT_TRUE(test::waitUntil([&] { return app->workspaceCompanion().inboxLoaded(); }));
    settle();
    EXPECT_EQ(item.unread(), 0);
    const QJsonObject frame{{"type", "notification_new"},
                            {"notification", QJsonObject{{"id", "live-1"}, {"read", false}, {"title", "Ada mentioned you"}}}};
    push(frame);
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 1; }));
    EXPECT_EQ(item.tray().toolTip(), QStringLiteral("Pemmo — 1 unread"));

    // The same frame again replaces the row and is not counted twice: once the next notification
    // (sent after it on the same channel) is in, the count is two, not three.
    const size_t listed = app->workspaceCompanion().notifications().size();
    push(frame);
    push(QJsonObject{{"type", "notification_new"}, {"notification", QJsonObject{{"id", "live-2"}, {"read", false}}}});
    ASSERT_TRUE(test::waitUntil([&] { return app->workspaceCompanion().notifications().size() == listed + 1; }));
    EXPECT_EQ(app->workspaceCompanion().serverUnread(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 2; }));

    // The service's count, never below zero, counts only when it is the larger; removals clear rows.
    push(QJsonObject{{"type", "notification_count_update"}, {"unread_count", 4}});
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 4; }));
    push(QJsonObject{{"type", "notification_count_update"}, {"unread_count", -3}});
    ASSERT_TRUE(test::waitUntil([&] { return app->workspaceCompanion().serverUnread() == 0; }));
    EXPECT_EQ(item.unread(), 2);
    push(QJsonObject{{"type", "notification_removed"}, {"notification_ids", QJsonArray{"live-1", "live-2"}}});
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 0; }));
    EXPECT_EQ(item.tray().toolTip(), QStringLiteral("Pemmo"));
    app->setStatusItem(nullptr);
}

} // namespace
} // namespace pemmo

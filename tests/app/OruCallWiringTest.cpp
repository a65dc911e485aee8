// Calls with Oru and the text settings in the application: a call frame pushed on the user-chat
// channel reaches the call monitor the meeting panel reads, and both follow the signed-in account.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "voice/OruCallMonitor.h"
#include "voice/OruTextSettings.h"
#include "foundation/AuthService.h"
#include "panel/HUDController.h"

namespace pemmo {
namespace {

class OruCallWiringTest : public ::testing::Test, protected test::SignedInApp {
protected:
    // As a person trying the application does: POST "/dev/push/user-chat" with the frame.
    void push(const QJsonObject& frame) {
        QNetworkRequest request(dev.restBase().resolved(QUrl(QStringLiteral("/dev/push/user-chat"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(frame).toJson()));
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    }

    QNetworkAccessManager network;
};

TEST_F(OruCallWiringTest, APushedCallFrameReachesTheMonitorOfTheSignedInWorkspace) {
    ASSERT_TRUE(signIn());
    const AuthSession& session = *app->auth().session();
    const QString workspace = session.user.currentWorkspaceId.value_or(QString());
    EXPECT_EQ(app->oruCall().workspaceID(), session.user.currentWorkspaceId);
    EXPECT_EQ(app->oruText().identity(), session.user.userId + u':' + workspace);
    EXPECT_EQ(&app->meetingPanelController().oruCall(), &app->oruCall());

    // Another workspace's call is ignored; this one's shows.
    push(QJsonObject{{"type", "oru_call"}, {"call_sid", "CA-other"}, {"state", "connected"}, {"workspace_id", "ws-elsewhere"}});
    push(QJsonObject{{"type", "oru_call"}, {"call_sid", "CA1"}, {"state", "speaking"}, {"direction", "outbound"},
                     {"workspace_id", workspace}, {"caption", QJsonObject{{"text", "Hello from Oru"}}}});
    ASSERT_TRUE(test::waitUntil([&] { return app->oruCall().current().has_value(); }));
    EXPECT_EQ(app->oruCall().current()->callSid, "CA1");
    EXPECT_EQ(app->oruCall().current()->captions.constLast().text, "Hello from Oru");

    signOut();
    EXPECT_FALSE(app->oruCall().current());
    EXPECT_EQ(app->oruText().identity(), ":");
}

} // namespace
} // namespace pemmo

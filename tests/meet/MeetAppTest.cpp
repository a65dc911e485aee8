// Meet in the running application, on the test display: no stage before it is used; an invitation
// pushed on the user-chat channel brings up the ring panel and its end takes it away; the routing's
// join opens the Meet window on the lobby; signing out resets the Meet and hides the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QWidget>

#include "../app/AppTestSupport.h"
#include "../workspace/WorkspaceTestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/RealtimeChannels.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meet/MeetController.h"
#include "notify/UserChatClient.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

} // namespace

TEST(MeetInTheApplication, InvitationsRingAndTheRoutingOpensTheLobby) {
    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    ManualClock clock;
    AppState app(environmentFor(dev), store, *defaults, clock);
    runTask(app.whenLaunched());
    ASSERT_TRUE(signInThroughBrowser(app.auth()));
    ASSERT_TRUE(waitUntil([&] { return app.realtime().userChat().isConnected(); }));
    EXPECT_EQ(app.meet().engine().view(), nullptr) << "no web view before Meet is used";

    auto* channels = dev::RealtimeChannels::of(dev.service());
    ASSERT_NE(channels, nullptr);
    channels->push(dev::RealtimeChannels::userChatPath,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_invite")},
                               {QStringLiteral("conversation_id"), QStringLiteral("conv-9")},
                               {QStringLiteral("started_by_name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(waitUntil([] { return topLevel("MeetRingPanel") && topLevel("MeetRingPanel")->isVisible(); }));
    ASSERT_TRUE(app.meet().ring());
    EXPECT_EQ(app.meet().ring()->conversationId, QStringLiteral("conv-9"));
    channels->push(dev::RealtimeChannels::userChatPath,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_ended")},
                               {QStringLiteral("conversation_id"), QStringLiteral("conv-9")}});
    ASSERT_TRUE(waitUntil([] { return !topLevel("MeetRingPanel")->isVisible(); }));
    EXPECT_FALSE(app.meet().ring());

    app.routing().joinHuddle(QStringLiteral("conv-7"));
    ASSERT_TRUE(waitUntil([] { return topLevel("PemmoMeet") && topLevel("PemmoMeet")->isVisible(); }));
    EXPECT_EQ(app.meet().phase(), MeetPhase::lobby(QStringLiteral("conv-7"), std::nullopt, std::nullopt));
    EXPECT_TRUE(app.meet().isActive());
    EXPECT_NE(app.meet().engine().view(), nullptr);

    app.auth().signOut(false);
    ASSERT_TRUE(waitUntil([] { return !topLevel("PemmoMeet")->isVisible(); }));
    EXPECT_EQ(app.meet().phase().kind, MeetPhase::Kind::home);
    EXPECT_FALSE(app.meet().engine().loaded());
}

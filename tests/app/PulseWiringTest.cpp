// The Pulse service in the application: bound with the signed-in account (one feed and one queue
// load per binding), fed by "oru_pulse_update" frames on the user-chat channel, and followed by
// the status item's news dot.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "foundation/APIClient.h"
#include "SignedInApp.h"
#include "app/AppState.h"
#include "app/RealtimeChannels.h"
#include "app/StatusItemController.h"
#include "devservice/modules/Realtime.h"
#include "pulse/PulseService.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

class PulseWiringTest : public ::testing::Test, protected test::SignedInApp {
protected:
    PulseWiringTest() : item(*app) {
        app->setStatusItem(&item);
        QObject::connect(&app->realtime(), &RealtimeChannels::userChatEvent, app.get(), [this] { ++chatEvents; });
    }
    ~PulseWiringTest() override { app->setStatusItem(nullptr); }

    int feedLoads() { return dev->requestCount("GET", "/oru-pulse"); }
    int workLoads() { return dev->requestCount("GET", "/oru-pulse/work"); }
    // Pushes a frame and waits until the application has handled it.
    void push(const QString& workspace) {
        const int before = chatEvents;
        ASSERT_EQ(channels().push(dev::RealtimeChannels::userChatPath,
                                  QJsonObject{{"type", "oru_pulse_update"}, {"workspace_id", workspace}}),
                  1);
        ASSERT_TRUE(test::waitUntil([&] { return chatEvents > before; }));
    }

    StatusItemController item;
    int chatEvents = 0;
};

TEST_F(PulseWiringTest, ThePopoverLoadsOnceAndUpdatesFoldIntoOneReload) {
    ASSERT_TRUE(signIn());
    PulseService& pulse = app->pulse();
    EXPECT_EQ(pulse.userID(), authModule().user().value("user_id").toString());
    EXPECT_EQ(pulse.workspaceID(), "dev-workspace-1");
    // Binding loads nothing; the popover the sign-in reveals loads the feed, once.
    settle();
    EXPECT_EQ(feedLoads(), 0);
    clock.advance(500ms);
    ASSERT_TRUE(test::waitUntil([&] { return pulse.loaded() && pulse.busy().isEmpty(); }));
    EXPECT_EQ(feedLoads(), 1);
    EXPECT_EQ(workLoads(), 0);
    // The seeded feed has news: the status item shows its dot.
    EXPECT_EQ(pulse.state(), PulseState::news);
    EXPECT_TRUE(item.pulseNews());
    const int feeds = feedLoads();
    const int works = workLoads();

    // A frame for this workspace: one reload of each, 0.8 s on.
    push("dev-workspace-1");
    clock.advance(799ms);
    settle();
    EXPECT_EQ(feedLoads(), feeds);
    clock.advance(1ms);
    ASSERT_TRUE(dev.waitForRequest("GET", "/oru-pulse/work", works + 1));
    ASSERT_TRUE(dev.waitForRequest("GET", "/oru-pulse", feeds + 1));
    EXPECT_EQ(feedLoads(), feeds + 1);
    EXPECT_EQ(workLoads(), works + 1);

    // Another workspace's frame: nothing.
    push("dev-workspace-9");
    clock.advance(1s);
    test::roundTrip(app->auth().api());
    EXPECT_EQ(feedLoads(), feeds + 1);
    EXPECT_EQ(workLoads(), works + 1);

    // Signing out unbinds it and takes the dot away.
    signOut();
    EXPECT_FALSE(pulse.userID());
    EXPECT_EQ(pulse.state(), PulseState::quiet);
    EXPECT_FALSE(item.pulseNews());
}

} // namespace
} // namespace pemmo

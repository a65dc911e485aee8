// The day and the glance in the whole application: signing in binds them, the popover loads them, the day
// recap is announced once per day and account (not again at the next sign-in), signing out
// clears them, and a focus session reaches the presence.
#include <gtest/gtest.h>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "app/PresenceController.h"
#include "app/RealtimeEvents.h"
#include "app/RefreshPasses.h"
#include "companion/CompanionActivityStore.h"
#include "glance/DayService.h"
#include "glance/GlanceService.h"
#include "notify/NotifyTestSupport.h"

namespace pemmo {
namespace {

class DayGlanceWiringTest : public ::testing::Test, protected test::SignedInApp {
protected:
    DayGlanceWiringTest() {
        app->realtimeEvents().poster = &poster;
        // 09:00 UTC on the manual clock is past 16:00 in Tokyo: the recap is asked for.
        app->day().timeZone = [] { return QTimeZone("Asia/Tokyo"); };
    }
    int recapNotices() const {
        int n = 0;
        for (const auto& [id, content] : poster.posted) n += content.title == u"Your day recap is ready";
        return n;
    }
    test::RecordingPoster poster;
};

// Signing in binds the day and the glance; the popover's refresh pass loads them, once.
TEST_F(DayGlanceWiringTest, ThePopoverLoadsTheDayAndGlanceAndTellsTheRecapOnce) {
    ASSERT_TRUE(signIn());
    settle();
    EXPECT_EQ(dev->requestCount("GET", "/dashboard/actions"), 0);
    EXPECT_EQ(dev->requestCount("GET", "/opportunities"), 0);
    auto pass = app->refreshPasses().refreshOnPopoverOpen();
    for (const char* path : {"/dashboard/actions", "/cadences/queue/count", "/dashboard/day-recap", "/quotas/attainment",
                             "/opportunities", "/replies/feed", "/cadences/queue"})
        ASSERT_TRUE(dev.waitForRequest("GET", path)) << path;
    ASSERT_TRUE(test::waitUntil([&] { return recapNotices() == 1 && app->glance().lastRefreshed(); }));
    test::runTask(std::move(pass));
    EXPECT_FALSE(app->day().actions().isEmpty());
    EXPECT_TRUE(app->glance().quota());
    EXPECT_EQ(dev->requestCount("GET", "/opportunities"), 1);

    signOut();
    EXPECT_TRUE(app->day().actions().isEmpty());
    EXPECT_FALSE(app->glance().quota());
    ASSERT_TRUE(signIn());
    auto again = app->refreshPasses().refreshOnPopoverOpen();
    ASSERT_TRUE(dev.waitForRequest("GET", "/dashboard/day-recap", 2));
    test::runTask(std::move(again));
    ASSERT_TRUE(test::waitUntil([&] { return app->day().lastRefreshed().has_value(); }));
    EXPECT_EQ(recapNotices(), 1);
}

TEST_F(DayGlanceWiringTest, AFocusSessionSetsAndClearsTheFocusPresence) {
    ASSERT_TRUE(signIn());
    PresenceController* presence = app->presence();
    ASSERT_TRUE(presence);
    app->day().startFocus(25);
    EXPECT_TRUE(presence->reasons().contains(PresenceController::focusReason));
    // The activity card's end control ends it early, without a notice.
    app->activity().onEndFocus();
    EXPECT_FALSE(app->day().focus());
    EXPECT_FALSE(app->day().finishedFocus());
    EXPECT_FALSE(presence->reasons().contains(PresenceController::focusReason));
}

} // namespace
} // namespace pemmo

// The application's meeting companion: the realtime hooks read and reload what it shows, and a
// sign-out forgets the meeting.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppState.h"
#include "app/RealtimeEvents.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

TEST(MeetingCompanionBinding, RealtimeHooksReloadAndSignOutResets) {
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    test::runTask(app->whenLaunched());
    ASSERT_TRUE(test::signInThroughBrowser(app->auth()));

    MeetingCompanion& companion = app->meetingCompanion();
    RealtimeEvents& events = app->realtimeEvents();
    companion.loadDebrief(QStringLiteral("dev-event-zoom"), false);
    ASSERT_TRUE(test::waitUntil([&] { return companion.debrief().has_value() && !companion.hasRequestsInFlight(); }));
    EXPECT_EQ(events.debriefEventId(), QStringLiteral("dev-event-zoom"));
    EXPECT_EQ(events.prepEventId(), std::nullopt);

    // A push about that event reloads it although it is shown.
    const int before = dev->requestCount(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/debrief"));
    events.reloadDebrief(QStringLiteral("dev-event-zoom"));
    ASSERT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/debrief"), before + 1));
    events.reloadPrep(QStringLiteral("dev-event-zoom"));
    EXPECT_EQ(events.prepEventId(), QStringLiteral("dev-event-zoom"));
    ASSERT_TRUE(test::waitUntil([&] { return !companion.hasRequestsInFlight(); }));

    app->confirmSignOut();
    EXPECT_FALSE(companion.debriefEventId());
    EXPECT_FALSE(companion.debrief());
    EXPECT_FALSE(companion.prepEventId());
    app.reset();
}

} // namespace
} // namespace pemmo

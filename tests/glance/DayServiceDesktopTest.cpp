// A focus session's end notice on a real notification server: dunst on a session bus of this
// test's own, under the test environment's X display.
#include <gtest/gtest.h>

#include <QDBusConnection>

#include "GlanceTestSupport.h"
#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "notify/NotificationPoster.h"
#include "platform/Notifications.h"
#include "support/PrivateBus.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] const auto* const focusBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

TEST(DayServiceDesktopTest, TheFocusNoticeReachesTheDesktop) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb) and dbus-daemon";
    L10n::setLanguage(QStringLiteral("en"));
    test::NotificationServer server;
    ASSERT_TRUE(server.isRunning());

    test::GlanceServiceFixture service(QDateTime::currentDateTimeUtc());
    test::TempDefaults defaults;
    Notifications notifications;
    SystemNotificationPoster poster(notifications);
    DayService day(*service.client, *defaults, service.clock);
    day.poster = &poster;
    day.chimeAllowed = [] { return false; };
    day.startFocus(30, QStringLiteral("Proposal for Contoso"));
    service.clock.advance(30min);
    ASSERT_FALSE(day.focus());

    const auto shown = server.waitForSummary(QStringLiteral("Focus session done"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body, QStringLiteral("Proposal for Contoso \u00B7 30 minutes"));
}

} // namespace
} // namespace pemmo

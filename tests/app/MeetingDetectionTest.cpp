// The application's meeting detection: its categories and the sign-in state, over a
// calendar loaded from the development service and a scripted machine.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "app/MeetingDetection.h"
#include "devservice/modules/Calendar.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "meetings/DetectorTestSupport.h"
#include "meetings/DevServiceApi.h"
#include "platform/Notifications.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Detected = MeetingDetector::Detected;

class MeetingDetectionTest : public ::testing::Test {
protected:
    MeetingDetectionTest() {
        L10n::setLanguage(QStringLiteral("en"));
        dev::CalendarModule::of(api.dev.service())
            ->setEvents({QJsonObject{{"event_id", "ev-1"},
                                     {"title", "Acme renewal"},
                                     {"start_time", test::detectorDay(10, 0).toString(Qt::ISODateWithMs)},
                                     {"end_time", test::detectorDay(11, 0).toString(Qt::ISODateWithMs)}}});
        calendar = std::make_unique<CalendarService>(*api.api, clock);
        calendar->refresh();
        test::waitUntil([this] { return !calendar->isLoading(); });

        // Detections stay without event (the detector's day is empty); the calendar's day has one.
        machine.granted = false;
        // Not connected to any bus: nothing reaches a notification server.
        detection = std::make_unique<MeetingDetection>(
            *calendar, std::make_unique<MeetingDetector>(machine.inputs(), *defaults, clock),
            std::make_unique<Notifications>(QDBusConnection(QStringLiteral("none"))));
        detection->detector().postNotification = [this](NotificationRequest r) -> QCoro::Task<void> {
            posted.push_back(std::move(r));
            co_return;
        };
    }

    ~MeetingDetectionTest() override {
        detection.reset();
        calendar.reset();
        test::waitUntil([] { return false; }, 50ms);
    }

    test::DevServiceApi api;
    test::ManualClock clock{test::detectorDay(10, 1)};
    test::TempDefaults defaults;
    std::unique_ptr<CalendarService> calendar;
    test::ScriptedMachine machine;
    std::unique_ptr<MeetingDetection> detection;
    std::vector<NotificationRequest> posted;
};

TEST_F(MeetingDetectionTest, TheDetectorPollsWhileSignedIn) {
    PemmoUser user;
    user.userId = QStringLiteral("u-1");
    detection->applySignInState(AuthState::signedIn(user));
    EXPECT_TRUE(detection->detector().isRunning());
    detection->applySignInState(AuthState::signingIn());
    EXPECT_FALSE(detection->detector().isRunning());
    detection->applySignInState(AuthState::signedIn(user));
    detection->applySignInState(AuthState::signedOut());
    EXPECT_FALSE(detection->detector().isRunning());
}

TEST_F(MeetingDetectionTest, TheMeetingCategoriesAreRegistered) {
    const auto& categories = detection->notifications().categories();
    ASSERT_EQ(categories.size(), 2);
    const auto actionsOf = [](const NotificationCategory& c) {
        QStringList ids;
        for (const NotificationAction& a : c.actions) ids << a.identifier + "=" + a.title;
        return ids;
    };
    EXPECT_EQ(categories[0].identifier, "app.pemmo.mac.meeting");
    EXPECT_EQ(actionsOf(categories[0]), QStringList({"listen=Listen", "not_this=Not this one"}));
    EXPECT_EQ(categories[1].identifier, "app.pemmo.mac.meeting.notetaker");
    EXPECT_EQ(actionsOf(categories[1]),
              QStringList({"listen=Listen", "send_notetaker=Send notetaker", "not_this=Not this one"}));
}

} // namespace
} // namespace pemmo

// The application's handling of meeting-detection answers and of the sign-in state, over a
// calendar loaded from the development service and a scripted machine.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "foundation/APIClient.h"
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
        detection->recordDetectedMeeting = [this](const Detected& d) { recorded.push_back(d); };
        detection->listenToEvent = [this](const std::optional<CalendarEvent>& e) {
            listened.push_back(e ? e->eventId : QStringLiteral("none"));
        };
        detection->joinMeeting = [this](const CalendarEvent& e, bool openLink) {
            joined.push_back(e.eventId);
            openedLink = openLink;
        };
    }

    ~MeetingDetectionTest() override {
        detection.reset();
        calendar.reset();
        test::roundTrip(*api.api);
    }

    void zoomRuns() {
        machine.apps = {test::runningApplication(100, QStringLiteral("zoom"), QStringLiteral("us.zoom.xos"))};
        test::runTask(detection->detector().poll());
    }

    void answer(const QString& requestId, const QString& action, const QString& eventId,
                const QString& kind = QStringLiteral("detected")) {
        detection->handleResponse(NotificationResponse{
            requestId, action, {{"kind", kind}, {"event_id", eventId}, {"platform", "zoom"}}});
    }

    test::DevServiceApi api;
    test::ManualClock clock{test::detectorDay(10, 1)};
    test::TempDefaults defaults;
    std::unique_ptr<CalendarService> calendar;
    test::ScriptedMachine machine;
    std::unique_ptr<MeetingDetection> detection;
    std::vector<NotificationRequest> posted;
    std::vector<Detected> recorded;
    QStringList listened;
    QStringList joined;
    bool openedLink = true;
};

TEST_F(MeetingDetectionTest, AnswersReachTheirSeamWithTheNotifiedDetection) {
    ASSERT_EQ(calendar->today().size(), 1);
    zoomRuns();
    ASSERT_EQ(posted.size(), 1u);
    const QString requestId = posted[0].identifier;
    const Detected detected = *detection->detector().detected();

    answer(requestId, "listen", "");
    answer(requestId, Notifications::defaultActionIdentifier, "");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1], detected);

    // The detection has no event: the notetaker goes to today's event named by the answer.
    answer(requestId, "send_notetaker", "ev-1");
    EXPECT_EQ(joined, QStringList{"ev-1"});
    EXPECT_FALSE(openedLink);
    answer(requestId, "send_notetaker", "unknown");
    EXPECT_EQ(joined.size(), 1);

    answer(requestId, "not_this", "");
    EXPECT_FALSE(detection->detector().detected());
    // Answers of other kinds are not the detector's.
    answer(requestId, "listen", "", "reminder");
    EXPECT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(listened.isEmpty());
}

TEST_F(MeetingDetectionTest, WithoutADetectionListeningGoesToTodaysEventOrAQuickRecording) {
    answer("detect-elsewhere", "listen", "ev-1");
    answer("detect-elsewhere", Notifications::defaultActionIdentifier, "gone");
    answer("detect-elsewhere", Notifications::defaultActionIdentifier, "");
    EXPECT_EQ(listened, QStringList({"ev-1", "none", "none"}));
    answer("detect-elsewhere", "not_this", "ev-1");
    EXPECT_TRUE(recorded.empty());
}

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

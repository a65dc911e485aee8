// The meeting detector on a manual clock, over a scripted machine (running applications and
// windows), calendar and notification poster.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <vector>

#include "foundation/L10n.h"
#include "meetings/DetectorTestSupport.h"
#include "meetings/MeetingDetector.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Platform = MeetingLink::Platform;
using Detected = MeetingDetector::Detected;

using test::detectorDay;

const RunningApplication kDetectorZoom = test::runningApplication(100, QStringLiteral("zoom"), QStringLiteral("us.zoom.xos"));
const RunningApplication kDetectorTeams =
    test::runningApplication(101, QStringLiteral("teams"), QStringLiteral("com.microsoft.teams"));
const RunningApplication kDetectorBrowser = test::runningApplication(200, QStringLiteral("firefox"), std::nullopt);

ShareableWindow detectorWindow(const RunningApplication& app, const QString& title, int width = 800, int height = 600,
                         bool onScreen = true) {
    ShareableWindow window;
    window.windowID = quint32(app.pid * 10 + width);
    window.title = title;
    window.frame = QRect(0, 0, width, height);
    window.isOnScreen = onScreen;
    window.owningApplication = app;
    return window;
}

CalendarEvent detectorEvent(const QString& id, const QDateTime& start, const QDateTime& end,
                      std::optional<QString> link = std::nullopt) {
    CalendarEvent event;
    event.eventId = id;
    event.title = QStringLiteral("Title of ") + id;
    event.startTime = start;
    event.endTime = end;
    event.meetingUrl = std::move(link);
    return event;
}

const QString kDetectorZoomLink = QStringLiteral("https://zoom.us/j/123456");
const QString kDetectorTeamsLink = QStringLiteral("https://teams.microsoft.com/l/meetup-join/abc");

class MeetingDetectorTest : public ::testing::Test {
protected:
    MeetingDetectorTest() {
        L10n::setLanguage(QStringLiteral("en"));
        make();
    }

    void make() {
        detector = std::make_unique<MeetingDetector>(machine.inputs(), *defaults, clock);
        detector->postNotification = [this](NotificationRequest request) -> QCoro::Task<void> {
            posted.push_back(std::move(request));
            co_return;
        };
        detector->onAutoStart = [this](const Detected& d) { autoStarted.push_back(d); };
    }

    void poll() { test::runTask(detector->poll()); }
    // Moves the clock, then polls.
    void pollAfter(std::chrono::seconds by) {
        clock.advance(by);
        poll();
    }
    void showWindows(std::vector<ShareableWindow> list) { windows = ShareableContent{std::move(list)}; }

    test::ManualClock clock{detectorDay(10, 1)};
    test::TempDefaults defaults;
    test::ScriptedMachine machine;
    QList<CalendarEvent>& today = machine.today;
    std::optional<RecordingReadiness>& readiness = machine.readiness;
    bool& granted = machine.granted;
    std::vector<RunningApplication>& apps = machine.apps;
    std::optional<ShareableContent>& windows = machine.windows;
    std::vector<bool>& windowsAsked = machine.windowsAsked;
    std::vector<NotificationRequest> posted;
    std::vector<Detected> autoStarted;
    std::unique_ptr<MeetingDetector> detector;
};

TEST_F(MeetingDetectorTest, PolicyIsReadFromDefaultsByExactTextAndWrittenOnEveryAssignment) {
    struct Case {
        std::optional<QString> stored;
        MeetingDetector::Policy expected;
    };
    for (const Case& c : {Case{std::nullopt, MeetingDetector::Policy::ask}, Case{"AUTO", MeetingDetector::Policy::ask},
                          Case{"auto", MeetingDetector::Policy::automatic}, Case{"off", MeetingDetector::Policy::off},
                          Case{"ask", MeetingDetector::Policy::ask}}) {
        if (c.stored) defaults->set(MeetingDetector::policyKey, *c.stored);
        else defaults->remove(MeetingDetector::policyKey);
        make();
        EXPECT_EQ(detector->policy(), c.expected) << c.stored.value_or("none").toStdString();
    }
    QSignalSpy changed(detector.get(), &MeetingDetector::changed);
    detector->setPolicy(MeetingDetector::Policy::off);
    detector->setPolicy(MeetingDetector::Policy::off);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults->string(MeetingDetector::policyKey), "off");
}

TEST_F(MeetingDetectorTest, WithPermissionANativeAppCountsOnlyWithItsMeetingWindow) {
    // Zoom runs without a window on screen; Teams shows its meeting: the detection is Teams.
    apps = {kDetectorZoom, kDetectorTeams};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Workplace", 800, 600, false),
                 detectorWindow(kDetectorTeams, "Weekly sync | Microsoft Teams", 1000, 700)});
    poll();
    ASSERT_TRUE(detector->detected());
    EXPECT_EQ(detector->detected()->platform, Platform::teams);
    EXPECT_EQ(detector->detected()->app, kDetectorTeams);
    EXPECT_EQ(detector->detected()->windowTitle, "Weekly sync | Microsoft Teams");
    EXPECT_EQ(detector->detected()->since, clock.now());
    EXPECT_EQ(windowsAsked, std::vector<bool>{true});
}

TEST_F(MeetingDetectorTest, WindowsThatDoNotCountLeaveNoDetection) {
    // Zoom's share toolbar, a meeting window below 320 × 200, and a browser tab that is no meeting.
    apps = {kDetectorZoom, kDetectorBrowser};
    showWindows({detectorWindow(kDetectorZoom, "zoom share toolbar", 1200, 800), detectorWindow(kDetectorBrowser, "Google Meet", 319, 600),
                 detectorWindow(kDetectorBrowser, "Inbox - Mail", 1200, 800)});
    poll();
    EXPECT_FALSE(detector->detected());
    EXPECT_TRUE(posted.empty());
}

TEST_F(MeetingDetectorTest, ABrowserMeetingIsMeetAndClosingItClearsTheDetection) {
    apps = {kDetectorBrowser};
    showWindows({detectorWindow(kDetectorBrowser, QStringLiteral("Meet \u2013 abc-defg-hij - Chromium"))});
    poll();
    ASSERT_TRUE(detector->detected());
    EXPECT_EQ(detector->detected()->platform, Platform::meet);
    EXPECT_EQ(detector->detected()->app, std::nullopt);

    QSignalSpy changed(detector.get(), &MeetingDetector::changed);
    showWindows({});
    pollAfter(5s);
    EXPECT_FALSE(detector->detected());
    EXPECT_EQ(changed.count(), 1);
    // Already none: nothing is published again.
    pollAfter(5s);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MeetingDetectorTest, WithoutWindowsARunningAppCountsAndBrowsersAreNotLookedAt) {
    apps = {kDetectorBrowser, kDetectorZoom};
    showWindows({detectorWindow(kDetectorBrowser, "Google Meet")});
    for (const bool permission : {false, true}) {
        make();
        granted = permission;
        // With the permission the window list fails to read: the running application decides.
        if (permission) windows.reset();
        poll();
        ASSERT_TRUE(detector->detected());
        EXPECT_EQ(detector->detected()->platform, Platform::zoom);
        EXPECT_EQ(detector->detected()->windowTitle, "Zoom");
    }
    EXPECT_EQ(windowsAsked, (std::vector<bool>{false, true}));
}

TEST_F(MeetingDetectorTest, EventsMatchWithinTheirWindowOnTheirPlatform) {
    const QDateTime now = detectorDay(10, 0);
    const auto match = [&](const QList<CalendarEvent>& events, Platform platform, bool recentlyEnded,
                           std::function<bool(const CalendarEvent&)> wrapped = MeetingDetector::defaultIsWrapped) {
        const auto event = MeetingDetector::matchEvent(events, platform, now, recentlyEnded, wrapped);
        return event ? event->eventId : QStringLiteral("none");
    };
    const CalendarEvent ended = detectorEvent("ended", now.addSecs(-3600), now.addSecs(-300));
    const CalendarEvent soon = detectorEvent("soon", now.addSecs(300), now.addSecs(3600));
    const CalendarEvent running = detectorEvent("running", now.addSecs(-60), now.addSecs(600));
    EXPECT_EQ(match({ended, soon, running}, Platform::zoom, false), "running");
    EXPECT_EQ(match({ended, soon}, Platform::zoom, false), "soon");
    EXPECT_EQ(match({ended}, Platform::zoom, false), "none");
    EXPECT_EQ(match({ended}, Platform::zoom, true), "ended");

    // Lead and grace are inclusive to the second.
    EXPECT_EQ(match({detectorEvent("in10", now.addSecs(600), now.addSecs(1200))}, Platform::zoom, false), "in10");
    EXPECT_EQ(match({detectorEvent("in10+1", now.addSecs(601), now.addSecs(1200))}, Platform::zoom, false), "none");
    EXPECT_EQ(match({detectorEvent("ended14", now.addSecs(-3600), now.addSecs(-840))}, Platform::zoom, true), "ended14");
    EXPECT_EQ(match({detectorEvent("ended15+1", now.addSecs(-3600), now.addSecs(-901))}, Platform::zoom, true), "none");

    // Recently ended: one on the platform's link is preferred to one without a link.
    const CalendarEvent endedNoLink = detectorEvent("no-link", now.addSecs(-3600), now.addSecs(-60));
    const CalendarEvent endedZoom = detectorEvent("zoom", now.addSecs(-3600), now.addSecs(-60), kDetectorZoomLink);
    EXPECT_EQ(match({endedNoLink, endedZoom}, Platform::zoom, true), "zoom");

    // A link of another platform never matches; no link matches every platform.
    const CalendarEvent teams = detectorEvent("teams", now.addSecs(-60), now.addSecs(600), kDetectorTeamsLink);
    EXPECT_EQ(match({teams}, Platform::zoom, true), "none");
    EXPECT_EQ(match({teams}, Platform::teams, false), "teams");
    for (Platform p : {Platform::zoom, Platform::teams, Platform::webex, Platform::meet})
        EXPECT_EQ(match({running}, p, false), "running");

    // All-day, cancelled in any case, and wrapped events never match.
    CalendarEvent allDay = running;
    allDay.allDay = true;
    CalendarEvent cancelled = running;
    cancelled.status = QStringLiteral("Cancelled");
    CalendarEvent recorded = running;
    recorded.recordingCount = 1;
    CalendarEvent notes = running;
    notes.hasNotes = true;
    for (const CalendarEvent& e : {allDay, cancelled, recorded, notes}) EXPECT_EQ(match({e}, Platform::zoom, true), "none");
    EXPECT_EQ(match({running}, Platform::zoom, false, [](const CalendarEvent&) { return true; }), "none");
}

TEST_F(MeetingDetectorTest, AMeetingWithoutEventIsKeyedByItsFiveMinutePeriodAndAnnouncedOnce) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(detectorDay(10, 4, 55))));
    make();
    apps = {kDetectorZoom};
    granted = false;
    poll();
    const qint64 period = detectorDay(10, 4, 55).toSecsSinceEpoch() / 300;
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].identifier, QStringLiteral("detect-zoom:%1").arg(period));
    EXPECT_EQ(posted[0].title, "Zoom call started");
    EXPECT_EQ(posted[0].body, "Not on your calendar. Listen as a quick recording?");
    EXPECT_EQ(posted[0].categoryIdentifier, MeetingDetector::meetingCategory);
    EXPECT_EQ(posted[0].userInfo, (QMap<QString, QString>{{"kind", "detected"}, {"event_id", ""}, {"platform", "zoom"}}));
    EXPECT_TRUE(posted[0].timeSensitive);

    // The same meeting stays published as it was and is not announced again.
    const Detected first = *detector->detected();
    pollAfter(5s);
    EXPECT_EQ(detector->detected(), first);
    EXPECT_EQ(posted.size(), 1u);

    // Across a 300 s boundary the key steps by one.
    Detected later = first;
    later.since = detectorDay(10, 5, 0);
    EXPECT_EQ(MeetingDetector::detectionKey(later), QStringLiteral("zoom:%1").arg(period + 1));
    later.since = detectorDay(10, 9, 59);
    EXPECT_EQ(MeetingDetector::detectionKey(later), QStringLiteral("zoom:%1").arg(period + 1));
}

TEST_F(MeetingDetectorTest, AnEventNotificationOffersTheNotetakerWhenTheWorkspaceHasOne) {
    CalendarEvent event = detectorEvent("ev-1", detectorDay(10, 0), detectorDay(11, 0), kDetectorZoomLink);
    event.title = QStringLiteral("Acme <b>renewal</b>");
    const Detected detection{kDetectorZoom, Platform::zoom, event, QStringLiteral("Zoom Meeting"), detectorDay(10, 1)};
    RecordingReadiness ready;
    ready.notetakerAvailable = true;

    const NotificationRequest request = MeetingDetector::notificationFor(detection, ready);
    EXPECT_EQ(request.identifier, "detect-ev-1");
    EXPECT_EQ(request.title, "Acme <b>renewal</b> started");
    EXPECT_TRUE(request.body.endsWith(" on Zoom. Listen with Pemmo?")) << request.body.toStdString();
    EXPECT_EQ(request.categoryIdentifier, MeetingDetector::notetakerCategory);
    EXPECT_EQ(request.userInfo.value("event_id"), "ev-1");

    // No readiness, no notetaker flag, or no link: the plain category.
    ready.notetakerAvailable.reset();
    EXPECT_EQ(MeetingDetector::notificationFor(detection, ready).categoryIdentifier, MeetingDetector::meetingCategory);
    EXPECT_EQ(MeetingDetector::notificationFor(detection, std::nullopt).categoryIdentifier, MeetingDetector::meetingCategory);
    Detected noLink = detection;
    noLink.event->meetingUrl.reset();
    ready.notetakerAvailable = true;
    EXPECT_EQ(MeetingDetector::notificationFor(noLink, ready).categoryIdentifier, MeetingDetector::meetingCategory);
}

TEST_F(MeetingDetectorTest, DecliningAMeetingWithoutEventQuietsItsPlatformUntilTheWindowCloses) {
    apps = {kDetectorZoom};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    poll();
    ASSERT_EQ(posted.size(), 1u);
    detector->decline(*detector->detected());
    EXPECT_FALSE(detector->detected());

    // Still open, even in a later period: nothing is published.
    pollAfter(400s);
    EXPECT_FALSE(detector->detected());
    // Closed, then a new meeting in a later period is announced again.
    showWindows({});
    pollAfter(5s);
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    pollAfter(300s);
    ASSERT_TRUE(detector->detected());
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(MeetingDetectorTest, DecliningAnEventInProgressRepublishesWithoutAnnouncing) {
    detector->setPolicy(MeetingDetector::Policy::automatic);
    readiness = RecordingReadiness{};
    readiness->autoJoin = QStringLiteral("all");
    today = {detectorEvent("ev-1", detectorDay(10, 0), detectorDay(11, 0), kDetectorZoomLink)};
    apps = {kDetectorZoom};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    poll();
    ASSERT_EQ(autoStarted.size(), 1u);
    EXPECT_TRUE(posted.empty());
    detector->decline(*detector->detected());

    pollAfter(5s);
    ASSERT_TRUE(detector->detected());
    EXPECT_EQ(detector->detected()->event->eventId, "ev-1");
    EXPECT_EQ(autoStarted.size(), 1u);
    EXPECT_TRUE(posted.empty());
}

TEST_F(MeetingDetectorTest, AKeptMeetingIsWithdrawnFifteenMinutesAfterItsEventEnds) {
    today = {detectorEvent("ev-1", detectorDay(9, 30), detectorDay(10, 0), kDetectorZoomLink)};
    apps = {kDetectorZoom};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    poll(); // 10:01, recently ended
    ASSERT_TRUE(detector->detected());
    ASSERT_EQ(detector->detected()->event->eventId, "ev-1");

    clock.advance(14min - 5s);
    poll(); // 10:14:55: still within the grace
    EXPECT_TRUE(detector->detected());
    pollAfter(6s); // 10:15:01
    EXPECT_FALSE(detector->detected());
    // Quiet while the window stays open, even as time passes into new periods.
    pollAfter(600s);
    EXPECT_FALSE(detector->detected());
    EXPECT_EQ(posted.size(), 1u);

    // An event in progress on the platform lifts the quiet.
    today.append(detectorEvent("ev-2", detectorDay(10, 20), detectorDay(11, 0)));
    clock.advance(5min);
    poll();
    ASSERT_TRUE(detector->detected());
    EXPECT_EQ(detector->detected()->event->eventId, "ev-2");
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(MeetingDetectorTest, AMeetingMatchedOnceTheCalendarLoadsIsAnnouncedAgainUnderTheEvent) {
    apps = {kDetectorZoom};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    poll();
    ASSERT_EQ(posted.size(), 1u);
    today = {detectorEvent("ev-1", detectorDay(10, 0), detectorDay(11, 0))};
    pollAfter(5s);
    ASSERT_TRUE(detector->detected()->event);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].identifier, "detect-ev-1");
}

TEST_F(MeetingDetectorTest, AutomaticPolicyStartsEligibleEventsAndAnnouncesTheRest) {
    detector->setPolicy(MeetingDetector::Policy::automatic);
    apps = {kDetectorZoom};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    // No event: announced.
    poll();
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(autoStarted.empty());
    // An eligible event: started once, never announced; also without a hook nothing is posted.
    readiness = RecordingReadiness{};
    readiness->autoJoin = QStringLiteral("all");
    today = {detectorEvent("ev-1", detectorDay(10, 0), detectorDay(11, 0), kDetectorZoomLink)};
    pollAfter(5s);
    pollAfter(5s);
    ASSERT_EQ(autoStarted.size(), 1u);
    EXPECT_EQ(autoStarted[0].event->eventId, "ev-1");
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(MeetingDetectorTest, PolicyOffPublishesNoneOnEveryTickWithoutReadingTheMachine) {
    apps = {kDetectorZoom};
    showWindows({detectorWindow(kDetectorZoom, "Zoom Meeting")});
    poll();
    detector->setPolicy(MeetingDetector::Policy::off);
    QSignalSpy changed(detector.get(), &MeetingDetector::changed);
    const auto reads = windowsAsked.size();
    pollAfter(5s);
    pollAfter(5s);
    EXPECT_FALSE(detector->detected());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(windowsAsked.size(), reads);
}

TEST_F(MeetingDetectorTest, TheTimerPollsEveryFiveSecondsFromStartUntilStopped) {
    apps = {kDetectorZoom};
    granted = false;
    detector->start();
    EXPECT_TRUE(windowsAsked.empty());
    clock.advance(4s);
    EXPECT_TRUE(windowsAsked.empty());
    clock.advance(1s);
    EXPECT_EQ(windowsAsked.size(), 1u);
    clock.advance(10s);
    EXPECT_EQ(windowsAsked.size(), 3u);
    detector->stop();
    clock.advance(20s);
    EXPECT_EQ(windowsAsked.size(), 3u);
    EXPECT_TRUE(detector->detected()); // stopping leaves the detection published
}

TEST_F(MeetingDetectorTest, WithoutWindowsTheSoundServersClientsWakeItAndAtRestItSweepsOnceAMinute) {
    granted = false;
    std::function<void()> clientsChanged;
    MeetingDetector::Inputs inputs = machine.inputs();
    inputs.watchApplications = [&clientsChanged](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        clientsChanged = std::move(onChange);
        return std::make_unique<QObject>();
    };
    detector = std::make_unique<MeetingDetector>(std::move(inputs), *defaults, clock);
    detector->start();
    ASSERT_TRUE(detector->isWatchingApplications());
    EXPECT_FALSE(detector->isWatchingWindows());
    clock.advance(MeetingDetector::lookDelay); // what runs already
    EXPECT_EQ(windowsAsked.size(), 1u);
    clock.advance(MeetingDetector::restInterval - 1s);
    EXPECT_EQ(windowsAsked.size(), 1u) << "no 5 s poll at rest";
    clock.advance(1s);
    EXPECT_EQ(windowsAsked.size(), 2u) << "the minute's sweep";

    // A meeting application connects: one look, then the 5 s ticks while it is in sight.
    apps = {kDetectorZoom};
    clientsChanged();
    clock.advance(MeetingDetector::lookDelay);
    EXPECT_EQ(windowsAsked.size(), 3u);
    ASSERT_TRUE(detector->detected());
    EXPECT_EQ(detector->detected()->platform, Platform::zoom);
    clock.advance(MeetingDetector::pollInterval);
    EXPECT_EQ(windowsAsked.size(), 4u);

    // Gone: the tick that sees it withdraws the detection, and the pace is the minute's again.
    apps.clear();
    clock.advance(MeetingDetector::pollInterval);
    EXPECT_EQ(windowsAsked.size(), 5u);
    EXPECT_FALSE(detector->detected());
    clock.advance(MeetingDetector::restInterval - 1s);
    EXPECT_EQ(windowsAsked.size(), 5u);
    clock.advance(1s);
    EXPECT_EQ(windowsAsked.size(), 6u);
    EXPECT_EQ(std::count(windowsAsked.begin(), windowsAsked.end(), true), 0) << "the windows are never asked for";
}

TEST_F(MeetingDetectorTest, AnAnswerActsOnTheNotifiedMeetingUnlessTheSameOneIsStillPublished) {
    apps = {kDetectorZoom};
    granted = false;
    poll();
    const QString firstId = posted.at(0).identifier;
    const Detected first = *detector->detected();
    EXPECT_EQ(detector->detectionForAnswer(firstId), first);

    // The Zoom meeting ends; a Teams meeting follows.
    apps = {kDetectorTeams};
    pollAfter(5s);
    ASSERT_EQ(detector->detected()->platform, Platform::teams);
    const Detected second = *detector->detected();
    EXPECT_EQ(detector->detectionForAnswer(firstId), first);

    // Declining the first leaves the second published.
    detector->decline(*detector->detectionForAnswer(firstId));
    EXPECT_EQ(detector->detected(), second);
    // A notification this detector never posted falls back to the published one.
    EXPECT_EQ(detector->detectionForAnswer(QStringLiteral("detect-unknown")), second);
}

} // namespace
} // namespace pemmo

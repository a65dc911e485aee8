// The application's realtime events against the development service: each user-chat event reaches
// its receiver (stand-ins for the ones still to come) and the notifier, a refused channel signs out
// and reaches nobody; calendar pushes refresh the calendar and reload what they are about; notetaker
// discovery runs at most once in 45 s unless a sign-in forces it; the day's focus and recap; the
// detector's wrapped test.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/Heartbeat.h"
#include "app/MeetingDetection.h"
#include "app/PresenceController.h"
#include "app/RealtimeChannels.h"
#include "app/RealtimeEvents.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Notetaker.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "meetings/MeetingDetector.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AlertPrefs.h"
#include "notify/AmbientNotifier.h"
#include "notify/NotifyTestSupport.h"
#include "notify/UserChatMessages.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Kind = UserChatEvent::Kind;
using Push = CalendarPushClient::Event;
using Phase = RecordingCoordinator::Phase;

const QString kEventsSessionEnded = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");

class RealtimeEventsTest : public ::testing::Test, protected test::SignedInApp {
protected:
    RealtimeEventsTest() {
        RealtimeEvents& e = events();
        e.addInboxItem = [this](const JSONValue& n) { received << "inbox+" + n["notification_id"].stringValue().value_or(""); };
        e.removeInboxItems = [this](const QStringList& ids) { received << "inbox-" + ids.join(','); };
        e.setInboxUnread = [this](qint64 n) { received << "unread " + QString::number(n); };
        e.applyPulseUpdate = [this](const JSONValue&) { received << "pulse"; };
        e.handleAssistantCall = [this](const JSONValue&) { received << "call"; };
        e.debriefEventId = [this] { return debriefFor; };
        e.prepEventId = [this] { return prepFor; };
        e.reloadDebrief = [this](const QString& id) { received << "debrief " + id; };
        e.reloadPrep = [this](const QString& id) { received << "prep " + id; };
        e.poster = &poster;
    }

    RealtimeEvents& events() { return app->realtimeEvents(); }
    int calendarLoads() { return dev->requestCount("GET", "/calendar/events"); }

    QStringList received;
    std::optional<QString> debriefFor;
    std::optional<QString> prepFor;
    test::RecordingPoster poster;
};

TEST_F(RealtimeEventsTest, EachChatEventReachesItsReceiverAndTheNotifier) {
    ASSERT_TRUE(signIn());
    struct Case {
        const char* frame;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {R"({"type":"notification_new","notification":{"notification_id":"n1","title":"Lead"}})", {"inbox+n1"}},
        {R"({"type":"notification_removed","notification_ids":["n1","n2"]})", {"inbox-n1,n2"}},
        {R"({"type":"notification_count_update","unread_count":4})", {"unread 4"}},
        {R"({"type":"notification_count_update","unread_count":-2})", {"unread 0"}},
        {R"({"type":"oru_pulse_update","state":"news"})", {"pulse"}},
        {R"({"type":"oru_call","call_id":"c1"})", {"call"}},
        {R"({"type":"new_message","conversation_id":"c1"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        received.clear();
        const auto frame = QJsonDocument::fromJson(c.frame).object();
        ASSERT_EQ(channels().push(dev::RealtimeChannels::userChatPath, frame), 1);
        if (!c.expected.isEmpty()) { ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); })); }
        EXPECT_EQ(received, c.expected);
    }
    // The notifier saw the new item after the inbox did.
    EXPECT_TRUE(app->realtime().notifier().seen().contains(QStringLiteral("n1")));
}

TEST_F(RealtimeEventsTest, ARefusedChatChannelSignsOutAndReachesNobodyElse) {
    ASSERT_TRUE(signIn());
    int notified = 0;
    QObject::connect(&app->realtime(), &RealtimeChannels::userChatEvent, app.get(), [&](const UserChatEvent& e) {
        notified += e.kind() == Kind::Unauthorized ? 1 : 0;
    });
    authModule().rejectRefreshStatus = 401;
    channels().closeConnections(dev::RealtimeChannels::userChatPath, dev::RealtimeChannels::kUnauthorizedCloseCode);
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    EXPECT_EQ(app->auth().signedOutReason(), kEventsSessionEnded);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(authModule().signOuts(), 0); // local: the service is not told
    EXPECT_FALSE(app->heartbeat().isLoopRunning());

    // The session watch's revocation ends the session the same way.
    authModule().rejectRefreshStatus.reset();
    ASSERT_TRUE(signIn());
    events().sessionRevoked();
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    EXPECT_EQ(app->auth().signedOutReason(), kEventsSessionEnded);
    EXPECT_EQ(authModule().signOuts(), 0);
}

TEST_F(RealtimeEventsTest, CalendarPushesRefreshTheDayAndReloadWhatTheyAreAbout) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(test::waitUntil([&] { return calendarLoads() >= 1; }));
    debriefFor = QStringLiteral("ev-debrief");
    prepFor = QStringLiteral("ev-prep");
    struct Case {
        const char* name;
        Push push;
        bool refreshes;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"notes of the debrief's event", Push(Push::Kind::notesReady, "ev-debrief"), true, {"debrief ev-debrief"}},
        {"transcription failed of the debrief's event", Push(Push::Kind::transcriptionFailed, "ev-debrief"), true,
         {"debrief ev-debrief"}},
        {"notes of another event", Push(Push::Kind::notesFailed, "ev-other"), true, {}},
        {"prep of the prep's event", Push(Push::Kind::prepBriefReady, "ev-prep"), false, {"prep ev-prep"}},
        {"prep of another event", Push(Push::Kind::prepBriefReady, "ev-other"), false, {}},
        {"events changed", Push(Push::Kind::eventsChanged), true, {}},
        {"live cockpit changed", Push(Push::Kind::liveCockpitChanged), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        const int before = calendarLoads();
        events().handleCalendarPush(c.push);
        EXPECT_EQ(received, c.expected);
        if (c.refreshes) { EXPECT_TRUE(test::waitUntil([&] { return calendarLoads() == before + 1; })); }
        settle();
        EXPECT_EQ(calendarLoads(), before + (c.refreshes ? 1 : 0));
    }

    // The channel's own frames come here too.
    received.clear();
    channels().push("/ws/calendar", QJsonObject{{"type", "prep_brief_ready"}, {"event_id", "ev-prep"}});
    ASSERT_TRUE(test::waitUntil([&] { return received == QStringList{"prep ev-prep"}; }));
}

TEST_F(RealtimeEventsTest, NotetakerDiscoveryRunsOnceIn45SecondsUnlessASignInForcesIt) {
    ASSERT_TRUE(signIn());
    EXPECT_EQ(events().discoveryRuns(), 1); // forced by the sign-in
    EXPECT_EQ(events().lastNotetakerDiscovery(), clock.now());
    clock.advance(45s);
    events().handleCalendarPush(Push(Push::Kind::eventsChanged));
    EXPECT_EQ(events().discoveryRuns(), 1) << "45 s is not yet enough";
    clock.advance(1s);
    events().handleCalendarPush(Push(Push::Kind::eventsChanged));
    EXPECT_EQ(events().discoveryRuns(), 2);
    clock.advance(10s);
    events().handleCalendarPush(Push(Push::Kind::eventsChanged));
    EXPECT_EQ(events().discoveryRuns(), 2);

    // A sign-in in between runs one at once, and the next push 10 s on none.
    signOut();
    ASSERT_TRUE(signIn());
    EXPECT_EQ(events().discoveryRuns(), 3);
    clock.advance(10s);
    events().handleCalendarPush(Push(Push::Kind::eventsChanged));
    EXPECT_EQ(events().discoveryRuns(), 3);

    // Never while a capture is on its way or live, or during a Meet; not even forced.
    for (const Phase::Kind kind : {Phase::Kind::preparing, Phase::Kind::live}) {
        app->recording().setPhase(Phase::of(kind));
        events().discoverNotetaker(true);
    }
    app->recording().setPhase(Phase::idle());
    app->routing().setCockpitMeet(true);
    events().discoverNotetaker(true);
    EXPECT_EQ(events().discoveryRuns(), 3);
    app->routing().setCockpitMeet(false);
    events().discoverNotetaker(true);
    EXPECT_EQ(events().discoveryRuns(), 4);
    // Signed out: nothing.
    signOut();
    events().discoverNotetaker(true);
    EXPECT_EQ(events().discoveryRuns(), 4);
}

TEST_F(RealtimeEventsTest, ASignInFollowsTheUsersNotetakerAlreadyInAMeeting) {
    dev::NotetakerModule::of(dev.service())->addBot(
        QJsonObject{{"recall_bot_id", "bot-1"}, {"status", "in_call_recording"}, {"user_id", "dev-user-1"},
                    {"event_id", "dev-event-meet"}, {"meeting_url", "https://meet.google.com/abc-defg-hij"}});
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(test::waitUntil([&] { return app->recording().phase().kind() != Phase::Kind::idle; }));
    ASSERT_TRUE(app->recording().event().has_value());
    EXPECT_EQ(app->recording().event()->eventId, QStringLiteral("dev-event-meet"));
    EXPECT_EQ(dev->requestCount("GET", "/recall/bots/active"), 1);
}

TEST_F(RealtimeEventsTest, TheDayRecapFollowsTheAlertLevelAndIsDroppedDuringACapture) {
    AlertPrefs& prefs = app->realtime().alertPrefs();
    const QString today = QStringLiteral("recap-") + QString::number(clock.now().toSecsSinceEpoch() / 86400);
    prefs.setLevel(AlertPrefs::Level::Off);
    events().postDayRecap();
    EXPECT_TRUE(poster.posted.isEmpty());
    prefs.setLevel(AlertPrefs::Level::Important);
    app->recording().setPhase(Phase::of(Phase::Kind::live));
    events().postDayRecap();
    EXPECT_TRUE(poster.posted.isEmpty());
    app->recording().setPhase(Phase::idle());
    events().postDayRecap();
    ASSERT_EQ(poster.postedIdentifiers(), QStringList{today});
    const NotificationRequest& recap = poster.posted[0].second;
    EXPECT_EQ(recap.title, QStringLiteral("Your day recap is ready"));
    EXPECT_EQ(recap.body, QStringLiteral("See what moved today and what carries into tomorrow."));
    EXPECT_EQ(recap.sound, NotificationSound::None);
    EXPECT_EQ(recap.userInfo.value("kind"), QStringLiteral("recap"));
    // The same day, the same identifier (it replaces the first); the next day another.
    clock.advance(std::chrono::hours(24));
    events().postDayRecap();
    EXPECT_NE(poster.posted[1].first, today);
}

TEST_F(RealtimeEventsTest, AFocusSessionIsABusyReasonUntilItsEnd) {
    ASSERT_TRUE(signIn());
    const QDateTime end = clock.now().addSecs(1800);
    events().focusChanged(end);
    EXPECT_EQ(app->presence()->reasons().value(PresenceController::focusReason), end);
    events().focusChanged(std::nullopt);
    EXPECT_FALSE(app->presence()->reasons().contains(PresenceController::focusReason));
}

TEST_F(RealtimeEventsTest, AnEventIsWrappedWhenTheServiceOrAMeetingSavedHereSaysSo) {
    ASSERT_TRUE(signIn());
    auto event = [](const char* id) {
        CalendarEvent e;
        e.eventId = QString::fromUtf8(id);
        return e;
    };
    auto summary = [](const char* id, const char* eventId, bool saved) {
        RecordingSummary s;
        s.id = QString::fromUtf8(id);
        s.eventId = QString::fromUtf8(eventId);
        if (saved) s.recordingId = QStringLiteral("rec-") + s.id;
        else s.saveError = QStringLiteral("upload failed");
        return s;
    };
    app->recording().reviewHistory().add(summary("s1", "dev-event-meet", true));
    app->recording().reviewHistory().add(summary("s2", "ev-unsaved", false));
    app->recording().setPhase(Phase::done(summary("s3", "ev-done", true)));

    CalendarEvent recorded = event("ev-a");
    recorded.hasRecording = true;
    CalendarEvent counted = event("ev-b");
    counted.recordingCount = 1;
    CalendarEvent noted = event("ev-c");
    noted.hasNotes = true;
    CalendarEvent none = event("ev-d");
    none.hasRecording = false;
    none.recordingCount = 0;
    struct Case {
        const char* name;
        CalendarEvent event;
        bool wrapped;
    };
    for (const Case& c : {Case{"has a recording", recorded, true}, Case{"a recording counted", counted, true},
                          Case{"has notes", noted, true}, Case{"nothing at the service", none, false},
                          Case{"saved here earlier", event("dev-event-meet"), true},
                          Case{"a save that failed", event("ev-unsaved"), false},
                          Case{"just saved", event("ev-done"), true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app->meetingDetection().detector().isWrapped(c.event), c.wrapped);
    }
}

} // namespace
} // namespace pemmo

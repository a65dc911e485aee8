// Meetings recorded by the service's notetaker, against the development service on the test clock:
// whole lives of a notetaker from the send to their end, the waiting-room notice, taking over a
// notetaker already in a meeting, the transcript followed again after its live session ended early,
// a stop while the send is still out, and asking a notetaker to leave once more.
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/APIClient.h"
#include "devservice/Fault.h"
#include "meetings/RecentMeetingHistory.h"
#include "recording/NotetakerLives.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;

const QString kLeftText = QStringLiteral("Pemmo Notetaker left the meeting. Notes are on their way.");
const QString kFatalText = QStringLiteral("The notetaker couldn't complete this meeting. Send it again to retry.");
const QString kLeaveFailedText =
    QStringLiteral("Could not ask the notetaker to leave — it may still be in the meeting. Try again in a moment.");

QStringList noticeIds(const QList<NotificationRequest>& notices) {
    QStringList ids;
    for (const NotificationRequest& n : notices) ids.append(n.identifier);
    return ids;
}

// ---- Whole lives: the script the service's notetaker follows, poll by poll, and how it ends.

TEST(RecordingNotetaker, LivesOfANotetakerEndAsTheyShould) {
    struct Life {
        const char* name;
        // The statuses (with extra members) at the send and at each poll after it.
        std::function<QList<QJsonObject>(NotetakerLives&)> script;
        bool stopWhenLive = false;
        int failingCancels = 0;
        QStringList phases;
        QString failure;       // the text of `failed`, when it ends so
        QStringList notices;   // identifier prefixes, in order
        int recalls = 0;
    };
    const QStringList recorded{"idle", "preparing", "waiting", "connecting", "live", "finalizing", "done"};
    const QStringList stopped{"idle", "preparing", "waiting", "connecting", "live", "stopping", "finalizing", "done"};
    const QStringList failed{"idle", "preparing", "waiting", "failed"};
    const std::vector<Life> lives{
        {"sent, admitted, recorded and done",
         [](NotetakerLives& t) {
             return QList{t.step("joining_call"), t.step("in_waiting_room"), t.step("in_call_recording"),
                          t.step("done")};
         },
         false, 0, recorded, {}, {"done-"}, 0},
        {"fatal while waiting",
         [](NotetakerLives& t) { return QList{t.step("joining_call"), t.step("in_waiting_room"), t.step("fatal")}; },
         false, 0, failed, kFatalText, {"notetaker-fatal-"}, 0},
        {"the user did not join: that reason wins over fatal",
         [](NotetakerLives& t) {
             return QList{t.step("created"), t.step("fatal", {{"completion_reason", "owner_no_show"}})};
         },
         false, 0, failed,
         QStringLiteral("Oru left because you hadn't joined within 10 minutes, as specified in your attendance "
                        "settings. Nothing was recorded."),
         {"notetaker-fatal-"}, 0},
        {"nobody joined",
         [](NotetakerLives& t) {
             return QList{t.step("created"), t.step("call_ended", {{"completion_reason", "nothing_captured"}})};
         },
         false, 0, failed,
         QStringLiteral("The notetaker left — no one joined this meeting, so nothing was recorded."), {}, 0},
        {"recalled before it recorded",
         [](NotetakerLives& t) { return QList{t.step("created"), t.step("cancel_requested")}; }, false, 0,
         {"idle", "preparing", "waiting", "idle"}, {}, {}, 0},
        {"stopped while live",
         [](NotetakerLives& t) { return QList{t.step("joining_call"), t.step("in_call_recording")}; }, true, 0,
         stopped, {}, {"done-"}, 1},
        {"stopped while live, and the recall fails",
         [](NotetakerLives& t) { return QList{t.step("joining_call"), t.step("in_call_recording")}; }, true, 1,
         stopped, {}, {"done-"}, 1},
    };
    for (const Life& life : lives) {
        SCOPED_TRACE(life.name);
        NotetakerLives t;
        ASSERT_TRUE(t.harness->signedIn());
        t.notetakers().sendScript = life.script(t);
        t.notetakers().failingCancels = life.failingCancels;
        const CalendarEvent event = t.makeEvent();
        ASSERT_TRUE(t.send(event));
        RecordingCoordinator& c = t.coordinator();
        ASSERT_TRUE(c.notetaker().has_value());
        const QString botId = c.notetaker()->id;
        for (int poll = 1; poll < life.script(t).size(); ++poll) ASSERT_TRUE(t.nextPoll()) << "poll " << poll;
        if (life.stopWhenLive) {
            ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
            c.stop();
        }
        ASSERT_TRUE(t.drive([&] { return c.isFinished() || c.phase().kind() == Phase::Kind::idle; }));

        EXPECT_EQ(t.harness->phases, life.phases);
        EXPECT_EQ(c.phase().message(), life.failure);
        EXPECT_EQ(t.recalls(), life.recalls);
        const QStringList ids = noticeIds(t.harness->notices);
        ASSERT_EQ(ids.size(), life.notices.size()) << ids.join(u' ').toStdString();
        for (qsizetype i = 0; i < ids.size(); ++i) EXPECT_TRUE(ids[i].startsWith(life.notices[i])) << ids[i].toStdString();
        if (!life.failure.isEmpty()) {
            EXPECT_EQ(c.startFailure(), RecordingCoordinator::StartFailure::notetaker);
        }
        // No audio ever leaves this computer for a notetaker recording.
        EXPECT_EQ(t.live().binaryFrames(), 0);
        for (const auto& session : t.live().sessions()) EXPECT_TRUE(session.follow);

        if (c.phase().kind() == Phase::Kind::done) {
            const RecordingCoordinator::Summary summary = *c.phase().summary();
            EXPECT_EQ(summary.notetakerBotId, botId);
            EXPECT_EQ(summary.id, botId);
            EXPECT_FALSE(summary.recordingId.has_value());
            EXPECT_EQ(summary.eventId, event.eventId);
            EXPECT_TRUE(summary.isSaved());
            EXPECT_EQ(c.reviewHistory().reviews().value(0), summary);
            const QString expectedBody = life.failingCancels ? kLeaveFailedText : kLeftText;
            EXPECT_EQ(t.harness->notices.last().body, expectedBody);
            EXPECT_EQ(c.notetakerError(), life.failingCancels ? std::optional(kLeaveFailedText) : std::nullopt);
            EXPECT_TRUE(c.ignoredNotetakerIds().contains(botId));
        }
        if (QString(life.name) == u"recalled before it recorded") {
            EXPECT_FALSE(c.event().has_value());
            EXPECT_TRUE(c.ignoredNotetakerIds().contains(botId));
            // Never followed again.
            c.followNotetaker(*c.notetaker(), event);
            EXPECT_EQ(c.phase().kind(), Phase::Kind::idle);
        }
    }
}

// ---- What going live brings: the follow start, the captions so far, the people in the meeting.

TEST(RecordingNotetaker, GoingLiveFollowsTheTranscriptSeedsCaptionsAndAddsThePeople) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    const QJsonArray people{QJsonObject{{"name", "Hank Buyer"}, {"email", "hank@acme.test"}},
                            QJsonObject{{"name", "Gone Guest"}, {"left", true}}};
    t.notetakers().sendScript = {t.step("joining_call"), t.step("in_call_recording", {{"participants", people}})};
    const CalendarEvent event = t.makeEvent();
    ASSERT_TRUE(t.send(event));
    ASSERT_TRUE(t.nextPoll());
    ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
    RecordingCoordinator& c = t.coordinator();

    const auto starts = t.live().sessions();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts.begin()->follow);
    EXPECT_EQ(starts.begin()->eventId, event.eventId);
    ASSERT_TRUE(t.drive([&] { return !c.live().utterances().isEmpty(); }));
    EXPECT_EQ(c.live().utterances().first().text, QStringLiteral("Thanks for making the time today."));
    QStringList names;
    for (const RoomAttendee& a : c.roster()) names.append(a.name + u'/' + a.source);
    EXPECT_TRUE(names.contains(QStringLiteral("Hank Buyer/meeting"))) << names.join(u", ").toStdString();
    EXPECT_FALSE(names.join(u',').contains(QStringLiteral("Gone Guest")));
    EXPECT_FALSE(c.notetakerAdopted());
    EXPECT_FALSE(c.live().isAudioGateOpen());
}

// ---- The waiting room: no notice at exactly 90 s, one after, none for a later stint.

TEST(RecordingNotetaker, TheWaitingRoomNoticeComesOnceAfterNinetySeconds) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    QList<QJsonObject> script;
    for (int i = 0; i <= 19; ++i) script.append(t.step("in_waiting_room")); // the send and 5 s … 95 s
    script.append(t.step("in_call_not_recording"));                          // 100 s
    for (int i = 0; i < 20; ++i) script.append(t.step("in_waiting_room"));  // 105 s … 200 s
    t.notetakers().sendScript = script;
    // Sent without moving the clock (t.send would step it while the answer is on its way, and a
    // step taken after the waiting room was first seen shifts every poll after that stamp).
    t.coordinator().startNotetaker(t.makeEvent());
    ASSERT_TRUE(waitUntil([&] { return t.coordinator().phase().kind() == Phase::Kind::waiting; }));
    const auto waitingNotices = [&] {
        return noticeIds(t.harness->notices).filter(QStringLiteral("notetaker-waiting-")).size();
    };
    // Each poll is exactly 5 s after the last one was answered: the clock moves by that alone.
    const auto exactPoll = [&] {
        const qsizetype asked = t.dev->requestCount(QStringLiteral("GET"), QStringLiteral("/recall/bot/{id}"));
        const int scheduled = t.pollsScheduled();
        t.clock.advance(5s);
        return waitUntil([&] {
            return t.dev->requestCount(QStringLiteral("GET"), QStringLiteral("/recall/bot/{id}")) > asked &&
                   t.pollsScheduled() > scheduled;
        });
    };
    for (int second = 5; second <= 90; second += 5) ASSERT_TRUE(exactPoll()) << second;
    EXPECT_EQ(waitingNotices(), 0) << "a notice at exactly 90 s";
    ASSERT_TRUE(exactPoll());
    ASSERT_EQ(waitingNotices(), 1);
    const NotificationRequest& notice = t.harness->notices.last();
    EXPECT_EQ(notice.title, QStringLiteral("Pemmo Notetaker"));
    EXPECT_EQ(notice.body, QStringLiteral("Still in the waiting room — ask the meeting host to admit it."));
    EXPECT_EQ(notice.userInfo.value(QStringLiteral("kind")), QStringLiteral("notetaker"));
    for (int second = 100; second <= 200; second += 5) ASSERT_TRUE(exactPoll()) << second;
    EXPECT_EQ(waitingNotices(), 1) << "a second stint posted another notice";
    EXPECT_EQ(t.coordinator().phase().kind(), Phase::Kind::waiting);
}

// ---- Taking over a notetaker already in a meeting.

TEST(RecordingNotetaker, AdoptingFollowsTheUsersFirstActiveNotetakerWithAnEvent) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    const QString me = t.harness->userId();
    const CalendarEvent first = t.makeEvent(QStringLiteral("First"));
    const CalendarEvent second = t.makeEvent(QStringLiteral("Second"));
    const CalendarEvent theirs = t.makeEvent(QStringLiteral("Theirs"));
    const auto bot = [&](const QString& id, const std::optional<QString>& eventId, const QString& owner) {
        QJsonObject b{{"recall_bot_id", id}, {"status", "in_call_recording"}, {"user_id", owner}, {"shared", true},
                      {"meeting_url", "https://zoom.us/j/4242"}};
        if (eventId) b.insert(QStringLiteral("event_id"), *eventId);
        t.notetakers().addBot(b);
    };
    // The service lists the newest first.
    bot(QStringLiteral("bot-second"), second.eventId, me);
    bot(QStringLiteral("bot-first"), first.eventId, me);
    bot(QStringLiteral("bot-no-event"), std::nullopt, me);
    bot(QStringLiteral("bot-theirs"), theirs.eventId, QStringLiteral("someone-else"));
    RecordingCoordinator& c = t.coordinator();

    std::optional<CalendarEvent> adopted = runTask(c.adoptNotetaker());
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(adopted->eventId, first.eventId);
    ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
    EXPECT_EQ(c.notetaker()->id, QStringLiteral("bot-first"));
    EXPECT_FALSE(c.notetakerAdopted());
    EXPECT_EQ(runTask(c.adoptNotetaker()), std::nullopt) << "adopted while busy";

    // Abandoned here: never taken over again, so the next one is the user's other notetaker.
    c.abandon();
    EXPECT_EQ(c.phase().kind(), Phase::Kind::idle);
    EXPECT_TRUE(c.ignoredNotetakerIds().contains(QStringLiteral("bot-first")));
    EXPECT_EQ(t.recalls(), 0) << "abandoning recalled the notetaker";
    adopted = runTask(c.adoptNotetaker());
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(adopted->eventId, second.eventId);
    ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
    c.abandon();
    EXPECT_EQ(runTask(c.adoptNotetaker()), std::nullopt) << "another user's notetaker was adopted";
}

// A notetaker handed back by the service counts as someone else's only when it names an owner who
// is not the signed-in user: one rule for the hand-back and for following.
TEST(RecordingNotetaker, AHandedBackNotetakerIsAdoptedOnlyWhenItNamesAnotherOwner) {
    struct Case {
        const char* name;
        std::optional<QString> owner; // absent: none; empty: the signed-in user
        bool adopted;
    };
    for (const Case& c : {Case{"another user's", QStringLiteral("someone-else"), true},
                          Case{"the user's own", QString(), false}, Case{"without an owner", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        NotetakerLives t;
        ASSERT_TRUE(t.harness->signedIn());
        const CalendarEvent event = t.makeEvent();
        QJsonObject bot{{"recall_bot_id", "bot-there"}, {"event_id", event.eventId}, {"status", "in_waiting_room"},
                        {"shared", true}, {"meeting_url", "https://zoom.us/j/4242"}};
        if (c.owner) bot.insert(QStringLiteral("user_id"), c.owner->isEmpty() ? t.harness->userId() : *c.owner);
        t.notetakers().addBot(bot);
        ASSERT_TRUE(t.send(event));
        RecordingCoordinator& coordinator = t.coordinator();
        ASSERT_EQ(coordinator.phase().kind(), Phase::Kind::waiting) << coordinator.phase().message().toStdString();
        EXPECT_EQ(coordinator.notetaker()->id, QStringLiteral("bot-there"));
        EXPECT_EQ(coordinator.notetakerAdopted(), c.adopted);
        coordinator.abandon();
        NotetakerBot followed = *NotetakerBot::parse(JSONValue::fromAny(bot));
        followed.id = QStringLiteral("bot-followed");
        coordinator.followNotetaker(followed, event);
        EXPECT_EQ(coordinator.notetakerAdopted(), c.adopted) << "following decided otherwise";
    }
}

// ---- The live session ends while the notetaker still records.

TEST(RecordingNotetaker, AnEarlyEndOfTheLiveSessionIsFollowedAgainAfterTwoSeconds) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    t.notetakers().sendScript = {t.step("in_call_recording")};
    ASSERT_TRUE(t.send(t.makeEvent()));
    ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
    RecordingCoordinator& c = t.coordinator();
    ASSERT_TRUE(waitUntil([&] { return c.live().status().kind() == LiveSessionStatus::Kind::live; }));

    // The service ends the session without a stop asked for.
    const QJsonObject ended{{QStringLiteral("type"), QStringLiteral("live_session_ended")}};
    ASSERT_EQ(t.live().push(ended), 1);
    const QString reconnecting = QStringLiteral("Reconnecting to the notetaker's transcript…");
    ASSERT_TRUE(waitUntil([&] { return c.transcriptStatus() == reconnecting; }));
    EXPECT_EQ(c.statusLine(), std::nullopt) << "the reconnecting line counted as a capture problem";
    // A second early end while the first refollow waits starts no other.
    t.live().push(ended);
    t.clock.advance(1900ms);
    roundTrip(t.harness->auth->api());
    EXPECT_EQ(t.live().sessions().size(), 1) << "followed again before 2 s";
    ASSERT_TRUE(t.drive([&] { return !c.transcriptStatus().has_value(); }));
    EXPECT_EQ(t.live().sessions().size(), 2);
    EXPECT_EQ(c.phase().kind(), Phase::Kind::live);
    EXPECT_EQ(t.live().binaryFrames(), 0);
}

// ---- A stop while the send is still out: the notetaker the service sends anyway is recalled.

TEST(RecordingNotetaker, AStopDuringTheSendRecallsTheNotetakerTheServiceSentAnyway) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    t.notetakers().sendScript = {t.step("joining_call")};
    // The service answers the send only after the stop.
    const int send = t.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/recall/bot/event/{event_id}"),
                                        dev::Fault::hold());
    RecordingCoordinator& c = t.coordinator();
    c.startNotetaker(t.makeEvent());
    ASSERT_TRUE(waitUntil([&] { return t.dev->heldReplies(send) == 1; }));
    c.stop();
    EXPECT_EQ(c.phase().kind(), Phase::Kind::stopping);
    t.dev->release(send);
    ASSERT_TRUE(waitUntil([&] { return c.phase().kind() == Phase::Kind::idle; }));
    ASSERT_EQ(t.notetakers().bots().size(), 1);
    const QString sent = t.notetakers().bots().first().value(QStringLiteral("recall_bot_id")).toString();
    QStringList recalled;
    for (const dev::Request& recall : t.dev->requests(QStringLiteral("DELETE"), QStringLiteral("/recall/bot/{id}")))
        recalled << recall.param(QStringLiteral("id"));
    EXPECT_EQ(recalled, QStringList{sent});
    EXPECT_EQ(t.notetakers().bot(sent)->value(QStringLiteral("status")).toString(), QStringLiteral("cancel_requested"));
    EXPECT_TRUE(c.ignoredNotetakerIds().contains(sent));
    EXPECT_TRUE(t.harness->notices.isEmpty());
    EXPECT_TRUE(c.reviewHistory().reviews().isEmpty());
}

// ---- Asking a notetaker to leave once more after that failed.

TEST(RecordingNotetaker, TheLeaveRetryRunsOneAtATimeAndClearsTheErrorWhenItLeaves) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    t.notetakers().sendScript = {t.step("in_call_recording")};
    t.notetakers().failingCancels = 2;
    ASSERT_TRUE(t.send(t.makeEvent()));
    ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
    RecordingCoordinator& c = t.coordinator();
    c.retryNotetakerLeave();
    EXPECT_FALSE(c.retryingNotetakerLeave()) << "a retry without an error";
    c.stop();
    ASSERT_TRUE(t.drive([&] { return c.isFinished(); }));
    ASSERT_EQ(c.notetakerError(), kLeaveFailedText);
    EXPECT_EQ(t.recalls(), 1);

    // Fails again: the error stays (the notetaker still records), and the status was checked.
    c.retryNotetakerLeave();
    c.retryNotetakerLeave();
    EXPECT_TRUE(c.retryingNotetakerLeave());
    ASSERT_TRUE(waitUntil([&] { return !c.retryingNotetakerLeave(); }));
    EXPECT_EQ(t.recalls(), 2) << "the second call sent another request while the first ran";
    EXPECT_EQ(c.notetakerError(), kLeaveFailedText);

    c.retryNotetakerLeave();
    ASSERT_TRUE(waitUntil([&] { return !c.retryingNotetakerLeave(); }));
    EXPECT_EQ(t.recalls(), 3);
    EXPECT_EQ(c.notetakerError(), std::nullopt);
    EXPECT_EQ(c.phase().kind(), Phase::Kind::done);
}

// ---- Offering the notetaker after a failed start on this computer.

TEST(RecordingNotetaker, TheNotetakerIsOfferedOnlyAfterAFailedStartHereForAMeetingWithALink) {
    struct Case {
        const char* name;
        bool loadReadiness;
        bool available;
        bool link;
        bool offered;
    };
    for (const Case& c : {Case{"available, with a link", true, true, true, true},
                          Case{"readiness not loaded", false, true, true, false},
                          Case{"not available to the workspace", true, false, true, false},
                          Case{"no meeting link", true, true, false, false}}) {
        SCOPED_TRACE(c.name);
        NotetakerLives t;
        ASSERT_TRUE(t.harness->signedIn());
        RecordingCoordinator& coordinator = t.coordinator();
        t.calendar().readiness.insert(QStringLiteral("notetaker_available"), c.available);
        if (c.loadReadiness) {
            t.harness->calendar->refresh();
            ASSERT_TRUE(waitUntil([&] { return t.harness->calendar->readiness().has_value(); }));
        }
        CalendarEvent event = t.makeEvent();
        if (!c.link) {
            event.meetingUrl.reset();
            event.location.reset();
            event.description.reset();
        }
        EXPECT_FALSE(coordinator.canOfferNotetaker()) << "offered while idle";
        t.calendar().refuseRecordingSessions = std::pair{403, QStringLiteral("Recording is not allowed here.")};
        coordinator.startRecording(event, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return coordinator.phase().kind() == Phase::Kind::failed; }));
        EXPECT_EQ(coordinator.canOfferNotetaker(), c.offered);
    }
    // A notetaker start that failed is no failed start here.
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    t.harness->calendar->refresh();
    ASSERT_TRUE(waitUntil([&] { return t.harness->calendar->readiness().has_value(); }));
    t.notetakers().available = false;
    ASSERT_TRUE(t.send(t.makeEvent()));
    ASSERT_EQ(t.coordinator().phase().kind(), Phase::Kind::failed);
    EXPECT_EQ(t.coordinator().phase().message(), QStringLiteral("Pemmo Notetaker is not set up for your workspace yet."));
    EXPECT_FALSE(t.coordinator().canOfferNotetaker());

    // Trying again sends the notetaker again for the same event.
    t.notetakers().available = true;
    t.coordinator().retryStart();
    ASSERT_TRUE(t.drive([&] { return t.coordinator().phase().kind() == Phase::Kind::waiting; }));
    EXPECT_EQ(t.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/recall/bot/event/{event_id}")), 2);
    EXPECT_EQ(t.coordinator().startFailure(), RecordingCoordinator::StartFailure::other);
}

// ---- The pause state the polls report, next to the user's own pause requests.

TEST(RecordingNotetaker, PollsLeaveThePauseAloneWhileARequestIsOutAndClearAStaleRefusal) {
    NotetakerLives t;
    ASSERT_TRUE(t.harness->signedIn());
    QList<QJsonObject> script{t.step("in_call_recording")};
    for (bool paused : {false, true, true, true}) script.append(t.step("in_call_recording", {{"paused", paused}}));
    t.notetakers().sendScript = script;
    ASSERT_TRUE(t.send(t.makeEvent()));
    ASSERT_TRUE(t.reachPhase(Phase::Kind::live));
    RecordingCoordinator& c = t.coordinator();

    // The service holds its answer to the pause: a poll meanwhile still says "not paused".
    const QString pausePath = QStringLiteral("/recall/bot/{id}/pause");
    const int pause = t.dev->injectFault(QStringLiteral("POST"), pausePath, dev::Fault::hold());
    c.setPaused(true);
    EXPECT_TRUE(c.notetakerPaused());
    ASSERT_TRUE(waitUntil([&] { return t.dev->heldReplies(pause) == 1; }));
    ASSERT_TRUE(t.nextPoll());
    ASSERT_TRUE(c.changingCapture());
    EXPECT_TRUE(c.notetakerPaused()) << "the poll overrode the pause in flight";
    t.dev->release(pause);
    ASSERT_TRUE(waitUntil([&] { return !c.changingCapture(); }));
    EXPECT_TRUE(c.notetakerPaused());

    // A refused resume puts the pause back and says so; the next poll that reports another pause
    // state than the one shown clears that stale line.
    t.notetakers().refusePauseChanges = true;
    c.setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return !c.changingCapture(); }));
    const QString refused = QStringLiteral("Could not resume the notetaker. Try again.");
    EXPECT_TRUE(c.notetakerPaused());
    EXPECT_EQ(c.transcriptStatus(), refused);
    ASSERT_TRUE(t.nextPoll());
    EXPECT_EQ(c.transcriptStatus(), refused) << "the same pause state cleared the line";
    c.setPaused(false); // refused once more, then the service reports it running
    ASSERT_TRUE(waitUntil([&] { return !c.changingCapture(); }));
    t.notetakers().setScript(c.notetaker()->id, {t.step("in_call_recording", {{"paused", false}})});
    ASSERT_TRUE(t.nextPoll());
    EXPECT_FALSE(c.notetakerPaused());
    EXPECT_EQ(c.transcriptStatus(), std::nullopt);
    EXPECT_EQ(c.pauseFailureStatus(), std::nullopt);
}

} // namespace
} // namespace pemmo::test

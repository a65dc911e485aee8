// The Meet engine's bookkeeping and the Meet controller, without a browser: the stage's side is
// played here through the engine's delivery and receiving hooks, timers run on the test clock, and
// the REST calls go to the development service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QWidget>

#include "MeetTestSupport.h"
#include "workspace/PageUserActs.h"
#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "meet/MeetController.h"
#include "records/CalendarEvent.h"
#include "notify/UserChatClient.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

constexpr auto kInCall = R"({"type": "meet_state", "state": "in_call", "conversation_id": "c1", "me": "me",
    "is_host": true, "participants": [{"user_id": "me"}, {"user_id": "sam", "name": "Sam"}]})";

} // namespace

TEST(MeetEngine, QueuesUntilReadyAndFlushesInOrder) {
    MeetFixture f;
    f.engine().load();
    f.engine().load();
    ASSERT_TRUE(waitUntil([&] { return !f.navigations.isEmpty(); }));
    EXPECT_EQ(f.navigations.size(), 1);
    EXPECT_EQ(f.navigations[0].path(), QStringLiteral("/sso/complete"));
    f.engine().send(QStringLiteral("mute"), {{QStringLiteral("value"), true}});
    f.engine().send(QStringLiteral("hand"));
    EXPECT_TRUE(f.delivered.isEmpty());
    EXPECT_EQ(f.engine().queuedCount(), 2);
    // A state before ready is published all the same.
    f.stage(R"({"type": "meet_state", "state": "joining"})");
    EXPECT_EQ(f.engine().state().state, QStringLiteral("joining"));

    // "ready" waits for 1.5 s of quiet; another "ready" restarts the wait.
    f.stage(R"({"type": "ready"})");
    f.clock.advance(std::chrono::milliseconds(1000));
    f.stage(R"({"type": "ready"})");
    f.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(f.engine().ready());
    f.clock.advance(std::chrono::milliseconds(600));
    EXPECT_TRUE(f.engine().ready());
    EXPECT_EQ(f.actions(), (QStringList{QStringLiteral("mute"), QStringLiteral("hand")}));
    EXPECT_EQ(f.delivered[0].value(QStringLiteral("type")).toString(), QStringLiteral("meet_command"));

    // Ready stays ready; a second "meet_ready" flushes nothing.
    f.stage(R"({"type": "meet_ready"})");
    EXPECT_EQ(f.delivered.size(), 2);
}

TEST(MeetEngine, MeetReadyCutsTheGraceShort) {
    MeetFixture f;
    f.engine().load();
    f.engine().send(QStringLiteral("leave"));
    f.stage(R"({"type": "ready"})");
    f.stage(R"({"type": "meet_ready"})");
    EXPECT_EQ(f.actions(), QStringList{QStringLiteral("leave")});
    f.clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(f.delivered.size(), 1);
}

TEST(MeetEngine, RequestsAreAnsweredByIdOrFailAfterAMinute) {
    MeetFixture f;
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    auto yes = f.start(f.engine().request(QStringLiteral("join")));
    f.engine().receive(JSONValue::object({{"type", "command_result"},
                                          {"request_id", f.delivered.last().value("request_id").toString()},
                                          {"ok", "yes"}}));
    ASSERT_TRUE(waitUntil([&] { return yes->has_value(); }));
    EXPECT_TRUE(**yes);

    auto missing = f.start(f.engine().request(QStringLiteral("join")));
    f.engine().receive(JSONValue::object({{"type", "command_result"},
                                          {"request_id", f.delivered.last().value("request_id").toString()}}));
    ASSERT_TRUE(waitUntil([&] { return missing->has_value(); }));
    EXPECT_FALSE(**missing);

    auto late = f.start(f.engine().request(QStringLiteral("preview")));
    const QString lateId = f.delivered.last().value("request_id").toString();
    f.clock.advance(std::chrono::milliseconds(59'000));
    EXPECT_FALSE(late->has_value());
    f.clock.advance(std::chrono::milliseconds(1'000));
    ASSERT_TRUE(waitUntil([&] { return late->has_value(); }));
    EXPECT_FALSE(**late);
    // The answer after the minute finds nothing.
    f.engine().receive(JSONValue::object({{"type", "command_result"}, {"request_id", lateId}, {"ok", true}}));
    EXPECT_FALSE(**late);
}

TEST(MeetEngine, UnloadAndRendererEndAnswerFalseAndDropTheQueue) {
    MeetFixture f;
    f.engine().load();
    auto waiting = f.start(f.engine().request(QStringLiteral("join")));
    f.engine().send(QStringLiteral("mute"));
    f.stage(kInCall);
    f.engine().unload();
    ASSERT_TRUE(waitUntil([&] { return waiting->has_value(); }));
    EXPECT_FALSE(**waiting);
    EXPECT_EQ(f.engine().queuedCount(), 0);
    EXPECT_EQ(f.engine().state(), MeetState());
    EXPECT_EQ(f.navigations.last(), QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(f.engine().loaded());

    const auto before = f.navigations.size();
    f.engine().load();
    ASSERT_TRUE(waitUntil([&] { return f.navigations.size() == before + 1; }));
    f.stage(R"({"type": "meet_ready"})");
    f.engine().rendererEnded();
    EXPECT_FALSE(f.engine().ready());
    EXPECT_TRUE(f.engine().loaded());
    f.engine().send(QStringLiteral("mute"));
    f.engine().send(QStringLiteral("hand"));
    f.engine().rendererEnded();
    EXPECT_EQ(f.engine().queuedCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return f.navigations.size() >= before + 2; }));
}

TEST(MeetEngine, ReadyTimeoutAndLoadFailures) {
    MeetFixture f;
    f.engine().load();
    f.clock.advance(MeetEngine::readyTimeout);
    ASSERT_TRUE(f.engine().engineError());
    EXPECT_EQ(*f.engine().engineError(), QStringLiteral("The Meet stage did not load. Check your connection and try again."));
    ASSERT_TRUE(waitUntil([&] { return f.navigations.size() == 1; }));
    // After the watch gave up, load() still does nothing.
    f.engine().load();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.navigations.size(), 1);

    // A failed load reloads at the next load(); the new page must say ready again before the
    // commands given meanwhile go out.
    f.stage(R"({"type": "meet_ready"})");
    EXPECT_TRUE(f.engine().ready());
    f.engine().pageLoadFailed(QStringLiteral("Connection refused"));
    EXPECT_EQ(*f.engine().engineError(), QStringLiteral("The Meet stage could not load: Connection refused"));
    EXPECT_FALSE(f.engine().loaded());
    f.engine().load();
    EXPECT_FALSE(f.engine().ready());
    auto join = f.start(f.engine().request(QStringLiteral("join")));
    EXPECT_TRUE(f.delivered.isEmpty());
    f.engine().pageLoadStarted();
    f.stage(R"({"type": "meet_ready"})");
    ASSERT_EQ(f.actions(), QStringList{QStringLiteral("join")});
    f.answerLast(true);
    ASSERT_TRUE(waitUntil([&] { return join->has_value(); }));
    EXPECT_TRUE(**join);

    // A page that reloads itself (a link inside the app) is not ready until it says so again; a
    // navigation that is refused and aborts gives the stage back as it was, with what waited.
    f.engine().pageLoadStarted();
    EXPECT_FALSE(f.engine().ready());
    f.engine().send(QStringLiteral("hand"));
    f.engine().pageLoadAborted();
    EXPECT_TRUE(f.engine().ready());
    EXPECT_TRUE(f.engine().loaded());
    EXPECT_FALSE(f.engine().engineError());
    EXPECT_EQ(f.actions().last(), QStringLiteral("hand"));
    f.engine().pageLoadStarted();
    f.stage(R"({"type": "meet_ready"})");
    f.engine().pageLoadAborted();
    EXPECT_TRUE(f.engine().ready());
}

TEST(MeetEngine, OriginsLinksAndWindows) {
    MeetFixture f;
    QWidget* view = f.engine().stageView();
    const QUrl base = f.environment.appBase;
    QUrl otherPort = base;
    otherPort.setPort(base.port() + 1);
    f.engine().didReceiveScriptMessage(meetJson(R"({"type": "meet_state", "state": "in_call"})"), view, otherPort);
    EXPECT_EQ(f.engine().state().state, QStringLiteral("idle"));
    QWidget stranger;
    f.engine().didReceiveScriptMessage(meetJson(R"({"type": "meet_state", "state": "in_call"})"), &stranger, base);
    EXPECT_EQ(f.engine().state().state, QStringLiteral("idle"));
    f.engine().didReceiveScriptMessage(meetJson(R"({"type": "meet_state", "state": "in_call"})"), view,
                                       base.resolved(QUrl(QStringLiteral("/mac/meet"))));
    EXPECT_EQ(f.engine().state().state, QStringLiteral("in_call"));

    EXPECT_TRUE(f.engine().allowsMedia(base));
    EXPECT_FALSE(f.engine().allowsMedia(otherPort));
    QUrl otherScheme = base;
    otherScheme.setScheme(QStringLiteral("https"));
    EXPECT_FALSE(f.engine().allowsMedia(otherScheme));

    EXPECT_TRUE(f.engine().allowsNavigation(base.resolved(QUrl(QStringLiteral("/meet/AB12-CD34")))));
    // Outside addresses leave only right after a user act in the stage, one per act and second.
    const auto act = [&] {
        f.clock.advance(PageUserActs::kLeaveInterval);
        f.engine().userActs().noteAct();
    };
    f.stage(R"({"type": "open_url", "url": "https://example.test/unasked"})");
    EXPECT_FALSE(f.engine().allowsNavigation(QUrl(QStringLiteral("https://example.test/unasked"))));
    act();
    EXPECT_FALSE(f.engine().allowsNavigation(QUrl(QStringLiteral("https://example.test/x"))));
    EXPECT_FALSE(f.engine().allowsNavigation(QUrl(QStringLiteral("https://example.test/again"))));
    act();
    EXPECT_FALSE(f.engine().allowsNavigation(QUrl(QStringLiteral("mailto:ann@example.test"))));
    act();
    EXPECT_FALSE(f.engine().allowsNavigation(QUrl(QStringLiteral("file:///etc/passwd"))));
    f.stage(R"({"type": "open_url", "url": "javascript:void 0"})");
    f.stage(R"({"type": "open_url", "url": 42})");
    f.stage(R"({"type": "open_url", "url": "https://example.test/doc"})");
    act();
    f.engine().newWindowRequested(QUrl(QStringLiteral("https://example.test/new")));
    act();
    f.engine().newWindowRequested(QUrl(QStringLiteral("mailto:ann@example.test")));
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.test/x")), QUrl(QStringLiteral("mailto:ann@example.test")),
                                     QUrl(QStringLiteral("https://example.test/doc")), QUrl(QStringLiteral("https://example.test/new"))}));
}

TEST(MeetController, PhasesNoticesAndActivity) {
    MeetFixture f;
    f.controller->openRoom(QStringLiteral("c1"), QStringLiteral("Design review"));
    EXPECT_EQ(f.controller->phase(), MeetPhase::lobby(QStringLiteral("c1"), QStringLiteral("Design review"), std::nullopt));
    ASSERT_TRUE(f.window);
    EXPECT_EQ(f.window->shows, 1);
    EXPECT_TRUE(f.controller->isActive());
    // Idle keeps the lobby; a Meet moves to the call, once per change of activity.
    f.stage(R"({"type": "meet_state", "state": "idle", "view_mode": "speaker"})");
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::lobby);
    f.stage(kInCall);
    f.stage(R"({"type": "meet_state", "state": "in_call", "conversation_id": "c1", "muted": true})");
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::inCall);
    EXPECT_EQ(f.activity, QList<bool>{true});

    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    f.stage(R"({"type": "meet_state", "state": "in_call", "conversation_id": "c1", "muted_by": "Sam"})");
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Sam muted you. You can unmute anytime."));
    EXPECT_EQ(f.actions().last(), QStringLiteral("clear_error"));

    struct End {
        const char* body;
        std::optional<QString> notice;
    };
    const End ends[] = {
        {R"({"type": "meet_state", "state": "idle", "ended_reason": {"kind": "removed", "by": "Sam"}})",
         QStringLiteral("Sam removed you from the Meet.")},
        {R"({"type": "meet_state", "state": "idle", "ended_reason": {"kind": "host_ended"}})",
         QStringLiteral("The host ended the Meet for everyone.")},
        {R"({"type": "meet_state", "state": "idle"})", std::nullopt},
    };
    for (const End& end : ends) {
        f.controller->setNotice(std::nullopt);
        f.stage(kInCall);
        f.stage(end.body);
        EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home) << end.body;
        EXPECT_EQ(f.controller->notice(), end.notice) << end.body;
    }
    EXPECT_EQ(f.activity, (QList<bool>{true, false, true, false, true, false}));
    // A notice set plainly carries no privacy pane.
    f.controller->showNotice(QStringLiteral("x"), PrivacyPane::Kind::camera);
    f.controller->setNotice(QStringLiteral("y"));
    EXPECT_FALSE(f.controller->noticePane());
}

TEST(MeetController, RingsFollowTheInvitationList) {
    MeetFixture f;
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "a", "huddle_id": "h-a"})");
    ASSERT_TRUE(f.ring);
    EXPECT_EQ(f.ring->presents, 1);
    EXPECT_EQ(f.controller->ring()->conversationId, QStringLiteral("a"));
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "b"})");
    EXPECT_EQ(f.controller->ring()->conversationId, QStringLiteral("b"));
    EXPECT_EQ(f.ring->presents, 2);
    // A quiet invitation never rings.
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "q", "quiet": true})");
    EXPECT_EQ(f.controller->ring()->conversationId, QStringLiteral("b"));
    EXPECT_EQ(f.ring->presents, 2);
    f.transport.deliver(R"({"type": "huddle_ended", "conversation_id": "b"})");
    // "a" is still listed: it rings again.
    EXPECT_EQ(f.controller->ring()->conversationId, QStringLiteral("a"));

    // During a Meet nothing new rings, and the ring goes when its invitation goes.
    f.stage(R"({"type": "meet_state", "state": "in_call", "conversation_id": "z"})");
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c"})");
    EXPECT_EQ(f.controller->ring()->conversationId, QStringLiteral("a"));
    f.transport.deliver(R"({"type": "huddle_ended", "conversation_id": "a"})");
    EXPECT_FALSE(f.controller->ring());
    EXPECT_GE(f.ring->dismisses, 1);

    // Accepting: the invitation leaves the list, the panel goes, the join starts.
    f.stage(R"({"type": "meet_state", "state": "idle"})");
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "d", "conversation_name": "Sales"})");
    ASSERT_TRUE(f.controller->ring());
    const HuddleInvite invite = *f.controller->ring();
    f.controller->joinInvite(invite);
    EXPECT_FALSE(f.controller->ring());
    EXPECT_EQ(f.controller->phase(), MeetPhase::lobby(QStringLiteral("d"), QStringLiteral("Sales"), invite));
    f.stage(R"({"type": "meet_ready"})");
    f.clock.advance(MeetController::kJoinWaitStep);
    ASSERT_TRUE(waitUntil([&] { return f.actions().contains(QStringLiteral("join")); }));
    const QVariantMap join = f.delivered.last();
    EXPECT_EQ(join.value(QStringLiteral("conversation_id")).toString(), QStringLiteral("d"));
    EXPECT_TRUE(join.value(QStringLiteral("muted")).toBool());
    EXPECT_FALSE(join.value(QStringLiteral("camera_on")).toBool());
    EXPECT_FALSE(join.contains(QStringLiteral("mic")));
    f.answerLast(true);
    ASSERT_TRUE(waitUntil([&] { return !f.controller->busy(); }));
    EXPECT_EQ(f.controller->notice(), QStringLiteral("You joined muted. Unmute when you are ready to talk."));
}

TEST(MeetController, JoinFailuresAndBusy) {
    MeetFixture f;
    // The stage never gets ready: 150 steps of 100 ms.
    auto stalled = f.start(f.controller->join(QStringLiteral("c1"), std::nullopt, std::nullopt, std::nullopt, false, true));
    EXPECT_EQ(f.controller->busy(), QStringLiteral("join"));
    // Another operation is refused while one runs, and leaves the notice alone.
    f.controller->setNotice(QStringLiteral("kept"));
    auto refused = f.start(f.controller->startInstant(QStringLiteral("x"), {}, false));
    ASSERT_TRUE(waitUntil([&] { return refused->has_value(); }));
    EXPECT_FALSE(**refused);
    EXPECT_EQ(f.controller->notice(), QStringLiteral("kept"));
    for (int i = 0; i < 150 && !stalled->has_value(); ++i) f.clock.advance(MeetController::kJoinWaitStep);
    ASSERT_TRUE(waitUntil([&] { return stalled->has_value(); }));
    EXPECT_FALSE(**stalled);
    EXPECT_EQ(f.controller->notice(), QStringLiteral("The Meet stage did not load. Check your connection and try again."));
    EXPECT_FALSE(f.controller->busy());

    // Refused by the stage: its own error, else the microphone hint; home while idle.
    f.controller->openRoom(QStringLiteral("c1"), std::nullopt);
    f.stage(R"({"type": "meet_ready"})");
    auto refusedJoin = f.start(f.controller->join(QStringLiteral("c1"), QStringLiteral("m1"), std::nullopt, std::nullopt, false, true));
    ASSERT_TRUE(waitUntil([&] { return f.actions().contains(QStringLiteral("join")); }));
    EXPECT_EQ(f.delivered.last().value(QStringLiteral("mic")).toString(), QStringLiteral("m1"));
    f.answerLast(false);
    ASSERT_TRUE(waitUntil([&] { return refusedJoin->has_value(); }));
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Could not join. Check your microphone and try again."));
    EXPECT_EQ(f.controller->noticePane(), PrivacyPane::Kind::microphone);
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home);
}

TEST(MeetController, AGivenUpJoinIsLeftWhenItLandsLate) {
    MeetFixture f;
    f.controller->openRoom(QStringLiteral("c1"), std::nullopt);
    f.stage(R"({"type": "meet_ready"})");
    auto join = f.start(f.controller->join(QStringLiteral("c1"), std::nullopt, std::nullopt, std::nullopt, true, false));
    ASSERT_TRUE(waitUntil([&] { return f.actions().contains(QStringLiteral("join")); }));
    f.controller->cancelLobby();
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home);
    // The stage enters the Meet anyway, then answers: one "leave", and the screen stays home.
    f.stage(kInCall);
    f.answerLast(true, QStringLiteral("join"));
    ASSERT_TRUE(waitUntil([&] { return join->has_value(); }));
    EXPECT_FALSE(**join);
    f.stage(kInCall);
    EXPECT_EQ(f.actions().count(QStringLiteral("leave")), 1);
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home);
    EXPECT_TRUE(f.controller->cancelledJoinLeft());
    f.stage(R"({"type": "meet_state", "state": "idle"})");
    // The next join is a join like any other.
    f.controller->openRoom(QStringLiteral("c1"), std::nullopt);
    auto again = f.start(f.controller->join(QStringLiteral("c1"), std::nullopt, std::nullopt, std::nullopt, true, false));
    ASSERT_TRUE(waitUntil([&] { return f.actions().count(QStringLiteral("join")) == 2; }));
    f.answerLast(true, QStringLiteral("join"));
    f.stage(kInCall);
    ASSERT_TRUE(waitUntil([&] { return again->has_value(); }));
    EXPECT_TRUE(**again);
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::inCall);
    EXPECT_EQ(f.actions().count(QStringLiteral("leave")), 1);
}

TEST(MeetController, StartingFindingAndInviting) {
    MeetFixture f;
    auto invalid = f.start(f.controller->startInstant(QStringLiteral("Design review"),
                                                      {QStringLiteral("ann@example.test"), QStringLiteral("nope"), QStringLiteral("x@")}, false));
    ASSERT_TRUE(waitUntil([&] { return invalid->has_value(); }));
    EXPECT_FALSE(**invalid);
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Check these email addresses: nope, x@"));
    EXPECT_FALSE(f.dev->request(QStringLiteral("POST"), QStringLiteral("/calendar/meet/instant")));

    auto started = f.start(f.controller->startInstant(QString(130, u't'),
                                                      {QStringLiteral("ann@example.test"), QStringLiteral("bo@bounce.test")}, false));
    ASSERT_TRUE(waitUntil([&] { return started->has_value(); }));
    EXPECT_TRUE(**started);
    const auto sent = f.dev->request(QStringLiteral("POST"), QStringLiteral("/calendar/meet/instant"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->jsonObject().value(QStringLiteral("title")).toString().size(), 120);
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Couldn't email bo@bounce.test. Share the link instead."));
    EXPECT_EQ(f.controller->link()->code, QStringLiteral("DEVM-EET1"));
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::lobby);
    EXPECT_EQ(f.controller->shareURL(), QUrl(QStringLiteral("http://127.0.0.1:5173/meet/DEVM-EET1")));

    struct Lookup {
        const char* input;
        bool ok;
        std::optional<QString> error;
    };
    const Lookup lookups[] = {
        {"not code", false, QStringLiteral("That doesn’t look like a Meet code or link.")},
        {"lock-edup", false, QStringLiteral("You don’t have access to this Meet. Ask the host for an invitation.")},
        {"miss-ing1", false, QStringLiteral("That meeting code was not found. Check the code and try again.")},
        {"devm-eet1", true, std::nullopt},
    };
    for (const Lookup& l : lookups) {
        auto found = f.start(f.controller->joinByCode(QString::fromUtf8(l.input)));
        ASSERT_TRUE(waitUntil([&] { return found->has_value(); })) << l.input;
        EXPECT_EQ(**found, l.ok) << l.input;
        EXPECT_EQ(f.controller->joinCodeError(), l.error) << l.input;
        EXPECT_FALSE(f.controller->busy());
    }

    CalendarEvent event;
    event.eventId = QStringLiteral("ev/1");
    event.title = QStringLiteral("Pipeline");
    runTask(f.controller->joinEventRoom(event));
    const auto chat = f.dev->request(QStringLiteral("POST"), QStringLiteral("/calendar/events/{id}/chat"));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->encodedPath, QStringLiteral("/calendar/events/ev%2F1/chat"));
    EXPECT_EQ(f.controller->phase(), MeetPhase::lobby(QStringLiteral("conv-event-ev/1"), QStringLiteral("Pipeline"), std::nullopt));
    // Without a Meet code the link stays the looked-up room's.
    EXPECT_EQ(f.controller->link()->code, QStringLiteral("DEVM-EET1"));

    const auto invites = runTask(f.controller->sendInvites({QStringLiteral("Cy@Example.test"), QStringLiteral("dee@bounce.test")},
                                                           QStringLiteral("  ")));
    EXPECT_EQ(invites.sent, 1);
    EXPECT_EQ(invites.failed, QList<QString>{QStringLiteral("dee@bounce.test")});
    const auto invited = f.dev->request(QStringLiteral("POST"), QStringLiteral("/calendar/meet/{code}/invite"));
    EXPECT_EQ(invited->encodedPath, QStringLiteral("/calendar/meet/DEVMEET1/invite"));
    EXPECT_EQ(invited->jsonObject().value(QStringLiteral("message")).toString(), QStringLiteral("  "));
    EXPECT_EQ(runTask(f.controller->sendInvites({QStringLiteral("bad")}, std::nullopt)).failed, QList<QString>{QStringLiteral("bad")});

    // Teammates: the signed-in user left out, then by name, case ignored.
    const auto teammates = runTask(f.controller->loadTeammates());
    QStringList ids, names;
    for (const auto& t : teammates) {
        ids << t.id;
        names << t.name;
    }
    EXPECT_FALSE(ids.contains(f.auth->session()->user.userId));
    EXPECT_GE(ids.size(), 2);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(names, sorted);

    // Adding teammates goes to the stage's conversation first.
    f.stage(R"({"type": "meet_state", "state": "in_call", "conversation_id": "stage/conv"})");
    EXPECT_TRUE(runTask(f.controller->addTeammates({QStringLiteral("user-bea")})));
    EXPECT_EQ(f.dev->request(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/participants"))->encodedPath,
              QStringLiteral("/chat/conversations/stage%2Fconv/participants"));
    EXPECT_FALSE(runTask(f.controller->addTeammates({})));
}

TEST(MeetController, ConfirmationsAndReset) {
    MeetFixture f;
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    struct Case {
        const char* state;
        bool closing;
        const char* message;
        bool alternate;
    };
    const Case cases[] = {
        {kInCall, true, "You are the host. Leave and let the others keep talking, or end it for everyone.", true},
        {R"({"type": "meet_state", "state": "in_call", "me": "me", "is_host": true, "participants": [{"user_id": "me"}]})", true,
         "Closing this window leaves the Meet.", false},
        {R"({"type": "meet_state", "state": "in_call", "me": "me", "is_host": true, "participants": [{"user_id": "me"}]})", false,
         "You can come back while the Meet is still going.", false},
        {R"({"type": "meet_state", "state": "in_call", "me": "me", "participants": [{"user_id": "me"}, {"user_id": "sam"}]})", true,
         "Closing this window leaves the Meet.", false},
    };
    for (const Case& c : cases) {
        f.stage(c.state);
        f.controller->confirmLeave(c.closing, {});
        const auto& request = f.controller->confirm().request();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->title, QStringLiteral("Leave the Meet?"));
        EXPECT_EQ(request->message, QString::fromUtf8(c.message));
        EXPECT_EQ(request->alternate.has_value(), c.alternate);
    }

    // The host role moved on while the question was open: nothing is sent, `then` does not run.
    f.stage(kInCall);
    int thens = 0;
    f.controller->confirmLeave(true, [&] { ++thens; });
    const PemmoConfirm asked = *f.controller->confirm().request();
    f.stage(R"({"type": "meet_state", "state": "in_call", "me": "me", "participants": [{"user_id": "me"}, {"user_id": "sam"}]})");
    asked.performAlternate();
    EXPECT_EQ(thens, 0);
    EXPECT_FALSE(f.actions().contains(QStringLiteral("end_for_all")));
    asked.perform();
    EXPECT_EQ(thens, 1);
    EXPECT_EQ(f.actions().last(), QStringLiteral("leave"));

    MeetParticipant sam;
    sam.userId = QStringLiteral("user-sam");
    sam.name = QStringLiteral("Sam");
    f.controller->confirmRemove(sam);
    EXPECT_EQ(f.controller->confirm().request()->title, QStringLiteral("Remove Sam from the Meet?"));
    EXPECT_TRUE(f.controller->confirm().request()->destructive);
    f.controller->confirm().request()->perform();
    EXPECT_EQ(f.delivered.last().value(QStringLiteral("value")).toString(), QStringLiteral("user-sam"));
    f.controller->confirmMuteEveryone();
    f.controller->confirm().request()->perform();
    EXPECT_EQ(f.actions().last(), QStringLiteral("mute_participant"));
    EXPECT_FALSE(f.delivered.last().contains(QStringLiteral("value")));

    f.stage(R"({"type": "meet_state", "state": "idle"})");
    f.controller->openRoom(QStringLiteral("c1"), std::nullopt);
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "r"})");
    ASSERT_TRUE(f.ring);
    f.controller->reset();
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home);
    EXPECT_FALSE(f.controller->ring() || f.controller->notice() || f.controller->link() || f.controller->confirm().request());
    EXPECT_FALSE(f.engine().loaded());
    EXPECT_EQ(f.window->hides, 1);
    EXPECT_GE(f.ring->dismisses, 1);
}

// The phone controller against the development service, and the engine's bookkeeping driven
// through its delivery and receiving hooks (no browser: the page's side is played here).
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QVariantMap>

#include "../workspace/WorkspaceTestSupport.h"
#include "devservice/DevService.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/APIError.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "live/LiveSessionClient.h"
#include "phone/PhoneController.h"
#include "support/ManualClock.h"
#include "workspace/PageUserActs.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

JSONValue frame(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

struct ControllerFixture : WorkspaceFixture {
    ControllerFixture() {
        languages = std::make_unique<LanguageService>(nullptr, *defaults);
        controller = std::make_unique<PhoneController>(*host, *auth, *languages, clock);
        // The page's side: deliveries are kept; nothing is loaded.
        controller->engine().deliver = [this](const QVariantMap& m) { delivered.append(m); };
    }
    PhoneEngine& engine() { return controller->engine(); }

    ManualClock clock;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<PhoneController> controller;
    QList<QVariantMap> delivered;
};

} // namespace

TEST(PhoneController, TelephonyStatusThenThePagesOwn) {
    ControllerFixture f;
    f.controller->refreshStatus();
    ASSERT_TRUE(waitUntil([&] { return f.controller->available(); }));
    EXPECT_TRUE(f.controller->ringsForMe());

    // The service's answer is read as it stands.
    f.dev->state().root().insert(QStringLiteral("telephony_status"),
                                 QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("rings_for_me"), false}});
    f.controller->refreshStatus();
    ASSERT_TRUE(waitUntil([&] { return !f.controller->ringsForMe(); }));
    EXPECT_TRUE(f.controller->available());

    // A loaded snapshot speaks for the line from then on.
    f.engine().receive(frame(R"({"type": "call_state", "statusLoaded": true, "enabled": true, "ringsForMe": false})"));
    EXPECT_TRUE(f.controller->available());
    EXPECT_FALSE(f.controller->ringsForMe());
    f.engine().receive(frame(R"({"type": "call_state", "statusLoaded": false, "enabled": false})"));
    EXPECT_TRUE(f.controller->available());
}

TEST(PhoneController, CallActionEscapesTheCallAndReconciles) {
    ControllerFixture f;
    EXPECT_EQ(runTask(f.controller->callAction(QStringLiteral("transfer"), JSONValue())), QStringLiteral("No call to act on."));

    f.engine().receive(frame(R"({"type": "call_state", "state": "in_call", "call": {"callId": "call/1", "to": "+14155550100"}})"));
    const auto error = runTask(f.controller->callAction(QStringLiteral("transfer"), frame(R"({"user_id": "user-sam"})")));
    EXPECT_FALSE(error.has_value());
    const auto sent = f.dev->request(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->encodedPath, QStringLiteral("/telephony/advanced/calls/call%2F1/transfer"));
    EXPECT_EQ(sent->jsonObject().value(QStringLiteral("user_id")).toString(), QStringLiteral("user-sam"));
    EXPECT_FALSE(sent->jsonObject().value(QStringLiteral("request_id")).toString().isEmpty());
    // The service's answer about the call goes to the page as "reconcile".
    ASSERT_FALSE(f.delivered.isEmpty());
    const QVariantMap reconcile = f.delivered.last();
    EXPECT_EQ(reconcile.value(QStringLiteral("action")).toString(), QStringLiteral("reconcile"));
    EXPECT_EQ(reconcile.value(QStringLiteral("value")).toMap().value(QStringLiteral("callId")).toString(), QStringLiteral("call/1"));

    // A request identifier of the caller's is kept; a failure comes back as its text.
    runTask(f.controller->callAction(QStringLiteral("voicemail-drop"), frame(R"({"request_id": "mine"})")));
    EXPECT_EQ(f.dev->request(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"), 2)
                  ->jsonObject().value(QStringLiteral("request_id")).toString(),
              QStringLiteral("mine"));
    f.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"),
                       dev::Fault::status(409, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Call already ended")}}));
    const auto failed = runTask(f.controller->callAction(QStringLiteral("transfer"), JSONValue()));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->isEmpty());
}

TEST(PhoneController, Lookups) {
    ControllerFixture f;
    const auto teammates = runTask(f.controller->loadTeammates());
    // Not the user, not a viewer, not an inactive member.
    ASSERT_EQ(teammates.size(), 1);
    EXPECT_EQ(teammates[0], (Teammate{QStringLiteral("user-sam"), QStringLiteral("Sam Okafor")}));
    EXPECT_EQ(f.dev->request(QStringLiteral("GET"), QStringLiteral("/workspaces/{id}/members"))->encodedPath,
              QStringLiteral("/workspaces/dev-workspace-1/members"));

    const auto recent = runTask(f.controller->loadRecentCalls(20));
    ASSERT_EQ(recent.size(), 12);
    EXPECT_EQ(recent[1].kind(), RecentCall::Kind::missed);
    EXPECT_EQ(f.dev->request(QStringLiteral("GET"), QStringLiteral("/telephony/calls"))->queryItem(QStringLiteral("limit")), "20");

    const auto lookup = runTask(f.controller->lookupNumber(QStringLiteral("+14155550100")));
    ASSERT_EQ(lookup.contacts.size(), 1);
    EXPECT_EQ(lookup.accountId, QStringLiteral("account-northwind"));
    const auto callerId = runTask(f.controller->loadCallerId(QStringLiteral("+14155550100"), std::nullopt, std::nullopt));
    ASSERT_TRUE(callerId.line);
    EXPECT_EQ(callerId.reason, QStringLiteral("local_presence"));
    EXPECT_EQ(runTask(f.controller->loadVoicemailTemplates()).value(0).name, QStringLiteral("Intro"));

    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/crm-contacts"), dev::Fault::status(500));
    EXPECT_THROW(runTask(f.controller->searchContacts(QStringLiteral("dana"))), APIError);
    EXPECT_EQ(runTask(f.controller->searchContacts(QStringLiteral("dana"))).value(0).name, QStringLiteral("Dana Reyes"));
}

TEST(PhoneController, TakeDraftContext) {
    ControllerFixture f;
    struct Case {
        const char* left;
        const char* asked;
        bool matches;
    };
    const Case cases[] = {
        {"+1 (415) 555-0100", "4155550100", true},
        {"4155550100", "+14155550100", true},
        {"555-0100", "5550100", true},
        {"555-010", "555010", false},           // under seven digits
        {"+14155550100", "+14155550101", false},
        {"", "4155550100", false},
    };
    for (const Case& c : cases) {
        f.controller->draftContext = QVariantMap{{QStringLiteral("contact_id"), QStringLiteral("c1")}};
        f.controller->draftContextNumber = QString::fromUtf8(c.left);
        const QVariantMap taken = f.controller->takeDraftContext(QString::fromUtf8(c.asked));
        EXPECT_EQ(!taken.isEmpty(), c.matches) << c.left << " / " << c.asked;
        EXPECT_TRUE(f.controller->draftContext.isEmpty());
        EXPECT_TRUE(f.controller->draftContextNumber.isEmpty());
    }
}

TEST(PhoneController, NotesDraftFollowsTheCall) {
    ControllerFixture f;
    const auto notes = [&] { return f.controller->callNotes(); };
    // No call: edits go nowhere.
    f.controller->editNotes(QStringLiteral("lost"), std::nullopt);
    EXPECT_FALSE(notes().active);

    f.engine().receive(frame(R"({"type": "call_state", "state": "in_call", "notes": "", "call": {"callId": "a", "to": "1"}})"));
    EXPECT_EQ(notes(), (PhoneNotesDraft{QStringLiteral("a"), QString(), false, true}));
    // An edit for another call is ignored; one for this call stays while the engine lags behind.
    f.controller->editNotes(QStringLiteral("other"), QStringLiteral("b"));
    EXPECT_EQ(notes().text, QString());
    f.controller->editNotes(QStringLiteral("Budget"), QStringLiteral("a"));
    EXPECT_EQ(notes(), (PhoneNotesDraft{QStringLiteral("a"), QStringLiteral("Budget"), true, true}));
    f.engine().receive(frame(R"({"type": "call_state", "state": "in_call", "notes": "", "elapsed": 3, "call": {"callId": "a", "to": "1"}})"));
    EXPECT_EQ(notes().text, QStringLiteral("Budget"));
    // Once the engine has the text, the draft is clean again.
    f.engine().receive(frame(R"({"type": "call_state", "state": "wrapping_up", "notes": "Budget", "call": {"callId": "a", "to": "1"}})"));
    EXPECT_EQ(notes(), (PhoneNotesDraft{QStringLiteral("a"), QStringLiteral("Budget"), false, true}));
    // A new call replaces the draft; the line going idle clears it.
    f.engine().receive(frame(R"({"type": "call_state", "state": "preparing", "notes": "n", "call": {"callId": "c", "to": "1"}})"));
    EXPECT_EQ(notes(), (PhoneNotesDraft{QStringLiteral("c"), QStringLiteral("n"), false, true}));
    f.engine().receive(frame(R"({"type": "call_state", "state": "idle"})"));
    EXPECT_EQ(notes(), PhoneNotesDraft());
}

TEST(PhoneEngine, RequestsAndTheirAnswers) {
    ControllerFixture f;
    PhoneEngine& engine = f.engine();
    // Before the page is ready a request fails at once and nothing is sent.
    EXPECT_FALSE(runTask(engine.request(QStringLiteral("accept"))));
    EXPECT_TRUE(f.delivered.isEmpty());

    QList<std::pair<QString, QString>> messages;
    engine.onMessage = [&](const WebBridgeMessage& m) { messages.append({WebBridgeMessage::kindName(m.kind), m.payload["type"].stringValue().value_or(QString())}); };
    engine.postActivity(QVariantMap{{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("phone"), false}});
    f.delivered.clear();
    engine.receive(JSONValue(QStringLiteral("ready")));
    EXPECT_TRUE(engine.ready());
    // The activity is replayed to a page that says it is ready.
    ASSERT_EQ(f.delivered.size(), 1);
    EXPECT_EQ(f.delivered[0].value(QStringLiteral("type")).toString(), QStringLiteral("activity"));

    // Answered by the page (the truth rule reads "ok").
    f.delivered.clear();
    engine.deliver = [&](const QVariantMap& m) {
        f.delivered.append(m);
        const QString id = m.value(QStringLiteral("request_id")).toString();
        JSONObject result{{QStringLiteral("type"), QStringLiteral("command_result")}, {QStringLiteral("request_id"), id},
                          {QStringLiteral("ok"), m.value(QStringLiteral("action")) == QStringLiteral("accept") ? QStringLiteral("yes") : QStringLiteral("0")}};
        engine.receive(JSONValue(result));
    };
    EXPECT_TRUE(runTask(engine.request(QStringLiteral("accept"), JSONValue(true))));
    EXPECT_FALSE(runTask(engine.request(QStringLiteral("decline"))));
    EXPECT_EQ(f.delivered[0].value(QStringLiteral("value")).toBool(), true);
    EXPECT_FALSE(f.delivered[1].contains(QStringLiteral("value")));

    // Unanswered: false after 40 s on the engine's clock, not before.
    engine.deliver = [](const QVariantMap&) {};
    bool done = false;
    bool ok = true;
    [](PhoneEngine& e, bool& d, bool& o) -> QCoro::Task<void> {
        o = co_await e.request(QStringLiteral("notes"), JSONValue(QStringLiteral("x")));
        d = true;
    }(engine, done, ok);
    f.clock.advance(std::chrono::seconds(39));
    EXPECT_FALSE(done);
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(ok);
    // A late answer for it changes nothing; every message still reaches onMessage.
    engine.receive(frame(R"({"type": "command_result", "request_id": "unknown", "ok": true})"));
    EXPECT_TRUE(messages.contains(std::pair<QString, QString>(QStringLiteral("changed"), QStringLiteral("command_result"))));
}

TEST(PhoneEngine, CallChangesAndCommands) {
    ControllerFixture f;
    PhoneEngine& engine = f.engine();
    QList<std::pair<QString, QString>> changes;
    engine.onCallChanged = [&](const CallState& now, const CallState& before) { changes.append({before.state, now.state}); };
    engine.receive(frame(R"({"type": "call_state", "state": "incoming", "call": {"callId": "in-1", "to": "+1"}})"));
    engine.receive(frame(R"({"type": "call_state", "state": "incoming", "call": {"callId": "in-1", "to": "+1"}})"));
    engine.receive(frame(R"({"type": "call_state", "state": "in_call", "call": {"callId": "in-1", "to": "+1"}})"));
    EXPECT_EQ(changes, (QList<std::pair<QString, QString>>{{"idle", "incoming"}, {"incoming", "in_call"}}));
    EXPECT_EQ(engine.lastFrame()["state"].stringValue(), QStringLiteral("in_call"));

    QList<QUrl> opened;
    engine.openURL = [&](const QUrl& url) { opened.append(url); };
    // The page is never shown: only a user act in the phone lets it send the user out, once.
    engine.receive(frame(R"({"type": "open_url", "url": "https://crm.example/deal/0"})"));
    EXPECT_TRUE(opened.isEmpty());
    engine.userActs().noteAct();
    engine.receive(frame(R"({"type": "open_url", "url": "https://crm.example/deal/1"})"));
    engine.receive(frame(R"({"type": "open_url", "url": "https://crm.example/deal/2"})"));
    engine.receive(frame(R"({"type": "open_url", "url": "file:///etc/passwd"})"));
    engine.receive(frame(R"js({"type": "open_url", "url": "javascript:alert(1)"})js"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://crm.example/deal/1"))});

    engine.send(QStringLiteral("hangup"));
    engine.send(QStringLiteral("reconcile"), JSONValue());
    ASSERT_EQ(f.delivered.size(), 2);
    EXPECT_EQ(f.delivered[0], (QVariantMap{{QStringLiteral("type"), QStringLiteral("phone_command")}, {QStringLiteral("action"), QStringLiteral("hangup")}}));
    EXPECT_TRUE(f.delivered[1].contains(QStringLiteral("value")));
}

TEST(PhoneEngine, AClosedWindowLetsTheIdlePageGoButNotAPhoneInUse) {
    ControllerFixture f;
    PhoneEngine& engine = f.engine();
    int pageLoads = 0;
    engine.pageLoader = [&] { pageLoads += 1; };
    bool windowShown = false;
    const auto release = [&] {
        engine.releaseWhenIdle([&] { return windowShown; });
        f.clock.advance(PhoneEngine::kReleaseGrace);
    };
    // Each case: the page's last frame when the window closes, and whether the page stays.
    const struct {
        const char* frame;
        bool stays;
    } cases[] = {
        {R"({"type": "call_state", "state": "idle", "statusLoaded": true})", false},
        {R"({"type": "call_state", "state": "in_call", "call": {"callId": "a", "to": "1"}})", true},
        {R"({"type": "call_state", "state": "idle", "pendingWrapUp": {"call": {"toDisplay": "1"}}})", true},
        {R"({"type": "call_state", "state": "idle", "ringsForMe": true, "registered": true})", true},
        {R"({"type": "call_state", "state": "idle", "ringsForMe": true, "registered": false})", false},
    };
    for (const auto& c : cases) {
        engine.load();
        ASSERT_TRUE(engine.loaded());
        engine.receive(frame(c.frame));
        release();
        EXPECT_EQ(engine.loaded(), c.stays) << c.frame;
        engine.receive(frame(R"({"type": "call_state", "state": "idle"})"));
        engine.unload();
    }
    // A window shown again within the grace keeps the page; the next load after a release loads anew.
    engine.load();
    windowShown = true;
    release();
    EXPECT_TRUE(engine.loaded());
    windowShown = false;
    release();
    EXPECT_FALSE(engine.loaded());
    const int before = pageLoads;
    engine.load();
    EXPECT_EQ(pageLoads, before + 1);
}

TEST(PhoneEngine, MediaAndNavigationStayOnTheAppOrigin) {
    ControllerFixture f;
    PhoneEngine& engine = f.engine();
    QList<QUrl> opened;
    engine.openURL = [&](const QUrl& url) { opened.append(url); };
    const QUrl app = f.environment.appBase;
    QUrl otherPort = app;
    otherPort.setPort(app.port() + 1);
    QUrl otherScheme = app;
    otherScheme.setScheme(QStringLiteral("https"));
    EXPECT_TRUE(engine.allowsMedia(app, QStringLiteral("audio")));
    EXPECT_FALSE(engine.allowsMedia(app, QStringLiteral("video")));
    EXPECT_FALSE(engine.allowsMedia(app, QStringLiteral("audio_video")));
    EXPECT_FALSE(engine.allowsMedia(otherPort, QStringLiteral("audio")));
    EXPECT_FALSE(engine.allowsMedia(otherScheme, QStringLiteral("audio")));

    EXPECT_TRUE(engine.allowsNavigation(app.resolved(QUrl(QStringLiteral("/mac/dialer?x=1")))));
    // Web addresses leave for the browser after a user act, once a second; nothing else leaves.
    EXPECT_FALSE(engine.allowsNavigation(QUrl(QStringLiteral("https://unasked.example/"))));
    engine.userActs().noteAct();
    EXPECT_FALSE(engine.allowsNavigation(QUrl(QStringLiteral("mailto:dana@northwind.example"))));
    EXPECT_FALSE(engine.allowsNavigation(QUrl(QStringLiteral("https://crm.example/"))));
    engine.userActs().noteAct();
    EXPECT_FALSE(engine.allowsNavigation(QUrl(QStringLiteral("https://too-soon.example/"))));
    f.clock.advance(PageUserActs::kLeaveInterval);
    engine.userActs().noteAct();
    EXPECT_FALSE(engine.allowsNavigation(otherPort));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://crm.example/")), otherPort}));
}

TEST(PhoneController, FollowsTheCallsLiveSessionWhileInCall) {
    ControllerFixture f;
    f.engine().receive(frame(R"({"type": "call_state", "state": "connecting", "call": {"callId": "a", "to": "1", "liveEventId": "ev-1"}})"));
    EXPECT_EQ(f.controller->callLive(), nullptr);
    f.engine().receive(frame(R"({"type": "call_state", "state": "in_call", "call": {"callId": "a", "to": "1", "liveEventId": "ev-1"}})"));
    LiveSessionClient* live = f.controller->callLive();
    ASSERT_NE(live, nullptr);
    // The socket's first message joins the call's session as co-host; the service keeps this
    // computer out of the host's seat.
    ASSERT_TRUE(waitUntil([&] { return live->status().kind() == LiveSessionStatus::Kind::live; }));
    dev::LiveSessionModule& service = *dev::LiveSessionModule::of(f.dev.service());
    const QList<dev::ReceivedFrame> sent = f.dev->frames(QString::fromLatin1(dev::LiveSessionModule::kPath));
    ASSERT_FALSE(sent.isEmpty());
    const quint64 connection = sent.first().connectionId;
    EXPECT_EQ(service.openingOf(connection),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("join")}, {QStringLiteral("event_id"), QStringLiteral("ev-1")},
                           {QStringLiteral("role"), QStringLiteral("co_host")}, {QStringLiteral("device"), QStringLiteral("mac")}}));
    const dev::LiveSessionModule::Session* joined = service.session(service.sessionOf(connection));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->hostConnection, 0u);
    EXPECT_EQ(joined->coHosts, QList<quint64>{connection});
    EXPECT_EQ(live->role(), QStringLiteral("co_host"));
    // The same call keeps the same session, through its end state; the wrap-up ends it.
    f.engine().receive(frame(R"({"type": "call_state", "state": "in_call", "elapsed": 5, "call": {"callId": "a", "to": "1", "liveEventId": "ev-1"}})"));
    f.engine().receive(frame(R"({"type": "call_state", "state": "ending", "call": {"callId": "a", "to": "1", "liveEventId": "ev-1"}})"));
    EXPECT_EQ(f.controller->callLive(), live);
    f.engine().receive(frame(R"({"type": "call_state", "state": "wrapping_up", "call": {"callId": "a", "to": "1", "liveEventId": "ev-1"}})"));
    EXPECT_EQ(f.controller->callLive(), nullptr);
    // It left the session at once, saying so.
    ASSERT_TRUE(waitUntil([&] {
        return f.dev->frames(QString::fromLatin1(dev::LiveSessionModule::kPath)).last().json().value(QStringLiteral("type")) ==
               QStringLiteral("leave");
    }));
    ASSERT_TRUE(waitUntil([&] { return joined->coHosts.isEmpty(); }));

    f.engine().receive(frame(R"({"type": "call_state", "state": "in_call", "call": {"callId": "b", "to": "1", "liveEventId": "ev-2"}})"));
    ASSERT_NE(f.controller->callLive(), nullptr);
    f.controller->reset();
    EXPECT_EQ(f.controller->callLive(), nullptr);
    EXPECT_EQ(f.engine().call().state, QStringLiteral("idle"));
}

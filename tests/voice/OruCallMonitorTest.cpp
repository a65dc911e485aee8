// Calls with the assistant: frames folded into the current call, the ended call's linger on a
// manual clock, the workspace binding, and the capsule that shows the call.
#include <gtest/gtest.h>

#include <QTest>

#include "voice/OruCallCapsule.h"
#include "voice/OruCallMonitor.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Role = OruCallCaption::Role;
using State = OruCallState;

const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

JSONValue frame(const char* text) {
    auto value = parseJSON(QByteArray(text));
    if (!value) ADD_FAILURE() << "bad fixture " << text;
    return value.value_or(JSONValue());
}

QDateTime at(int seconds) {
    return kNow.addSecs(seconds);
}

// A call as a first frame of `sid` in `state` at `startedAt` makes it.
OruLiveCall call(const QString& sid, State state, const QDateTime& startedAt = kNow) {
    OruLiveCall c;
    c.callSid = sid;
    c.state = state;
    c.startedAt = startedAt;
    return c;
}

class OruCallMonitorTest : public ::testing::Test {
protected:
    OruCallMonitorTest() { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(OruCallMonitorTest, ReduceFoldsFramesIntoTheCall) {
    const OruLiveCall live = [] {
        OruLiveCall c = call(QStringLiteral("CA1"), State::speaking);
        c.conversationId = QStringLiteral("conv-1");
        c.direction = QStringLiteral("outbound");
        c.captions = {{Role::user, QStringLiteral("Hi"), kNow}};
        return c;
    }();
    OruLiveCall ended = live;
    ended.state = State::ended;
    ended.endedAt = at(30);
    const auto withCaptions = [](OruLiveCall c, int n) {
        for (int i = 0; i < n; ++i) c.captions.append({Role::oru, QString::number(i), kNow});
        return c;
    };

    struct Case {
        const char* name;
        const char* frame;
        std::optional<OruLiveCall> current;
        // None: the frame is ignored.
        std::function<std::optional<OruLiveCall>()> expected;
    };
    const std::vector<Case> cases{
        {"first frame: inbound, no captions, started at its time",
         R"({"call_sid":"CA9","state":"thinking","at":"2026-03-02T10:00:05Z"})", std::nullopt,
         [] { return call(QStringLiteral("CA9"), State::thinking, at(5)); }},
        {"missing time: the time of receipt", R"({"call_sid":"CA9","state":"connected","at":"soon"})", std::nullopt,
         [] { return call(QStringLiteral("CA9"), State::connected); }},
        {"unknown state, even with a caption", R"({"call_sid":"CA1","state":"ringing","caption":{"text":"x"}})", live,
         [] { return std::nullopt; }},
        {"no state", R"({"call_sid":"CA1"})", live, [] { return std::nullopt; }},
        {"state not a text", R"({"call_sid":"CA1","state":3})", live, [] { return std::nullopt; }},
        {"empty call id", R"({"call_sid":"","state":"speaking"})", live, [] { return std::nullopt; }},
        {"no call id", R"({"state":"speaking"})", live, [] { return std::nullopt; }},
        {"not an object", R"(["CA1"])", live, [] { return std::nullopt; }},
        {"fields: non-empty texts stored, others keep the value",
         R"({"call_sid":"CA1","state":"listening","conversation_id":"","workspace_id":"ws-2","direction":7})", live,
         [&] {
             OruLiveCall c = live;
             c.state = State::listening;
             c.workspaceId = QStringLiteral("ws-2");
             return c;
         }},
        {"caption trimmed; no role while speaking is Oru's",
         R"({"call_sid":"CA1","state":"speaking","at":"2026-03-02T10:00:09Z","caption":{"text":"  Sure\n"}})", live,
         [&] {
             OruLiveCall c = live;
             c.captions.append({Role::oru, QStringLiteral("Sure"), at(9)});
             return c;
         }},
        {"no role otherwise is the user's", R"({"call_sid":"CA1","state":"listening","caption":{"text":"Yes","role":5}})", live,
         [&] {
             OruLiveCall c = live;
             c.state = State::listening;
             c.captions.append({Role::user, QStringLiteral("Yes"), kNow});
             return c;
         }},
        {"role oru holds while listening", R"({"call_sid":"CA1","state":"listening","caption":{"text":"Ok","role":"oru"}})", live,
         [&] {
             OruLiveCall c = live;
             c.state = State::listening;
             c.captions.append({Role::oru, QStringLiteral("Ok"), kNow});
             return c;
         }},
        {"blank caption adds nothing, the rest applies",
         R"({"call_sid":"CA1","state":"thinking","caption":{"text":" \n "}})", live, [&] {
             OruLiveCall c = live;
             c.state = State::thinking;
             return c;
         }},
        {"a seventh caption drops the oldest", R"({"call_sid":"CA1","state":"speaking","caption":{"text":"new"}})",
         withCaptions(live, 5), [&] {
             OruLiveCall c = withCaptions(live, 5);
             c.captions.removeFirst();
             c.captions.append({Role::oru, QStringLiteral("new"), kNow});
             return c;
         }},
        {"ended: the end time set", R"({"call_sid":"CA1","state":"ended","at":"2026-03-02T10:00:30Z"})", live,
         [&] { return ended; }},
        {"a second end keeps the first end time", R"({"call_sid":"CA1","state":"ended","at":"2026-03-02T10:00:50Z"})", ended,
         [&] { return ended; }},
        {"an ended call does not come back to life", R"({"call_sid":"CA1","state":"speaking","caption":{"text":"x"}})", ended,
         [&] { return ended; }},
        {"an ended call still takes captions", R"({"call_sid":"CA1","state":"ended","caption":{"text":"Bye","role":"oru"}})", ended,
         [&] {
             OruLiveCall c = ended;
             c.captions.append({Role::oru, QStringLiteral("Bye"), kNow});
             return c;
         }},
        {"another call replaces a live one", R"({"call_sid":"CA2","state":"connected","at":"2026-03-02T10:01:00Z"})", live,
         [] { return call(QStringLiteral("CA2"), State::connected, at(60)); }},
        {"a late end of another call leaves the live one", R"({"call_sid":"CA0","state":"ended"})", live,
         [] { return std::nullopt; }},
        {"another call's end replaces an ended call", R"({"call_sid":"CA2","state":"ended","at":"2026-03-02T10:01:00Z"})", ended,
         [] {
             OruLiveCall c = call(QStringLiteral("CA2"), State::ended, at(60));
             c.endedAt = at(60);
             return c;
         }},
        {"an unseen call's end shows it ended", R"({"call_sid":"CA3","state":"ended","at":"2026-03-02T10:02:00Z"})", std::nullopt,
         [] {
             OruLiveCall c = call(QStringLiteral("CA3"), State::ended, at(120));
             c.endedAt = at(120);
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OruCallMonitor::reduce(frame(c.frame), c.current, kNow), c.expected());
    }
}

TEST_F(OruCallMonitorTest, AnEndedCallLingersFourSecondsAfterItsLastChange) {
    test::ManualClock clock(kNow);
    OruCallMonitor monitor(clock);
    int changes = 0;
    QObject::connect(&monitor, &OruCallMonitor::changed, [&] { ++changes; });
    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"speaking"})"));
    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"ended"})"));
    ASSERT_TRUE(monitor.current());
    EXPECT_EQ(changes, 2);

    clock.advance(3s);
    // The same frame again changes nothing and does not restart the linger; a live frame of the
    // ended call neither.
    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"ended"})"));
    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"speaking"})"));
    EXPECT_EQ(changes, 2);
    clock.advance(1s);
    EXPECT_FALSE(monitor.current());
    EXPECT_EQ(changes, 3);

    // A caption on the ended call restarts it.
    monitor.handleFrame(frame(R"({"call_sid":"CA2","state":"ended"})"));
    clock.advance(3s);
    monitor.handleFrame(frame(R"({"call_sid":"CA2","state":"ended","caption":{"text":"Bye"}})"));
    clock.advance(3s);
    ASSERT_TRUE(monitor.current());
    EXPECT_EQ(monitor.current()->captions.size(), 1);
    clock.advance(1s);
    EXPECT_FALSE(monitor.current());

    // A new call during the linger cancels it.
    monitor.handleFrame(frame(R"({"call_sid":"CA3","state":"ended"})"));
    monitor.handleFrame(frame(R"({"call_sid":"CA4","state":"connected"})"));
    clock.advance(10s);
    ASSERT_TRUE(monitor.current());
    EXPECT_EQ(monitor.current()->callSid, "CA4");
}

TEST_F(OruCallMonitorTest, BindingFiltersAndClearsByWorkspace) {
    test::ManualClock clock(kNow);
    OruCallMonitor monitor(clock);
    // Unbound, every workspace passes.
    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"connected","workspace_id":"ws-9"})"));
    ASSERT_TRUE(monitor.current());
    monitor.bind(QStringLiteral("ws-1"));
    EXPECT_FALSE(monitor.current());

    monitor.handleFrame(frame(R"({"call_sid":"CA2","state":"connected","workspace_id":"ws-2"})"));
    EXPECT_FALSE(monitor.current());
    for (const char* passes : {R"({"call_sid":"CA2","state":"connected","workspace_id":""})",
                               R"({"call_sid":"CA2","state":"listening"})",
                               R"({"call_sid":"CA2","state":"speaking","workspace_id":"ws-1"})"}) {
        SCOPED_TRACE(passes);
        const auto before = monitor.current();
        monitor.handleFrame(frame(passes));
        EXPECT_NE(monitor.current(), before);
    }
    monitor.bind(QStringLiteral("ws-1"));
    EXPECT_TRUE(monitor.current());
    // Another workspace clears at once, also an ended call with its linger pending.
    monitor.handleFrame(frame(R"({"call_sid":"CA2","state":"ended"})"));
    monitor.bind(std::nullopt);
    EXPECT_FALSE(monitor.current());
    monitor.handleFrame(frame(R"({"call_sid":"CA5","state":"connected"})"));
    clock.advance(5s);
    EXPECT_TRUE(monitor.current());
}

TEST_F(OruCallMonitorTest, ConversationPath) {
    OruLiveCall c = call(QStringLiteral("CA1"), State::connected);
    EXPECT_EQ(OruCallMonitor::conversationURL(c), "/oru-chat");
    c.conversationId = QString();
    EXPECT_EQ(OruCallMonitor::conversationURL(c), "/oru-chat");
    c.conversationId = QStringLiteral("a b&c");
    EXPECT_EQ(OruCallMonitor::conversationURL(c), "/oru-chat?conversation=a%20b%26c");
}

TEST_F(OruCallMonitorTest, CapsuleTitleTimeAndPulse) {
    struct Case {
        State state;
        const char* direction;
        const char* title;
        bool pulse;
    };
    for (const Case& c : {Case{State::connected, "outbound", "Oru is calling you", false},
                          Case{State::connected, "inbound", "On the phone with Oru", false},
                          Case{State::thinking, "outbound", "On the phone with Oru", false},
                          Case{State::listening, "inbound", "On the phone with Oru", true},
                          Case{State::speaking, "outbound", "On the phone with Oru", true},
                          Case{State::ended, "outbound", "Call with Oru ended", false}}) {
        OruLiveCall live = call(QStringLiteral("CA1"), c.state);
        live.direction = QString::fromUtf8(c.direction);
        EXPECT_EQ(OruCallCapsule::statusTitle(live), c.title);
        EXPECT_EQ(OruCallCapsule::showsPulse(c.state), c.pulse);
    }
    OruLiveCall live = call(QStringLiteral("CA1"), State::speaking);
    EXPECT_EQ(OruCallCapsule::elapsedSeconds(live, at(65)), 65);
    EXPECT_EQ(OruCallCapsule::elapsedSeconds(live, kNow.addMSecs(3999)), 3);
    EXPECT_EQ(OruCallCapsule::elapsedSeconds(live, at(-5)), 0);
    live.endedAt = at(3605);
    EXPECT_EQ(OruCallCapsule::elapsedSeconds(live, at(9000)), 3605);
    live.endedAt = at(-10);
    EXPECT_EQ(OruCallCapsule::elapsedSeconds(live, at(9000)), 0);
}

TEST_F(OruCallMonitorTest, CapsuleFollowsTheMonitor) {
    test::ManualClock clock(kNow);
    OruCallMonitor monitor(clock);
    QWidget host;
    auto* capsule = new OruCallCapsule(monitor, clock, &host);
    int opened = 0;
    capsule->onOpen = [&] { ++opened; };
    host.show();
    EXPECT_TRUE(capsule->isHidden());

    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"connected","direction":"outbound"})"));
    EXPECT_TRUE(capsule->isVisible());
    EXPECT_EQ(capsule->symbol(), "phone.arrow.up.right");
    EXPECT_EQ(capsule->titleText(), "Oru is calling you");
    EXPECT_EQ(capsule->captionText(), "");
    EXPECT_FALSE(capsule->pulseShown());

    clock.advance(65s);
    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"listening","caption":{"text":"Book it","role":"user"}})"));
    EXPECT_EQ(capsule->captionText(), QStringLiteral("\u201CBook it\u201D"));
    EXPECT_TRUE(capsule->pulseShown());
    EXPECT_EQ(capsule->elapsedText(), "1:05");

    monitor.handleFrame(frame(R"({"call_sid":"CA1","state":"ended"})"));
    clock.advance(3s);
    EXPECT_EQ(capsule->titleText(), "Call with Oru ended");
    EXPECT_EQ(capsule->elapsedText(), "1:05"); // stands still once ended
    QTest::mouseClick(capsule->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    clock.advance(1s);
    EXPECT_FALSE(monitor.current());
    EXPECT_TRUE(capsule->isHidden());
}

} // namespace
} // namespace pemmo

// The call's assistant pane and its scorecard: the decisions as tables, the scorecard and ring
// offscreen, and the pane against the development service's live-session channel (the engine
// through its delivery seam).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include "../workspace/WorkspaceTestSupport.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/LanguageService.h"
#include "live/LiveSessionClient.h"
#include "phone/PhoneController.h"
#include "phone/views/CoverageRing.h"
#include "phone/views/OruPane.h"
#include "phone/views/ScorecardTracker.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/IconButton.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;

namespace {

JSONValue oruJson(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

QList<Nudge> oruNudges(const char* array) {
    QList<Nudge> nudges;
    const JSONValue json = oruJson(array);
    for (const JSONValue& item : json.arrayValue())
        if (auto n = Nudge::parse(item)) nudges.append(*n);
    return nudges;
}

QList<ScorecardDimension> oruDims(std::initializer_list<std::pair<const char*, double>> values) {
    QList<ScorecardDimension> dims;
    for (const auto& [key, value] : values) {
        ScorecardDimension d;
        d.key = QString::fromUtf8(key);
        d.label = d.key.toUpper();
        d.value = value;
        d.hint = QStringLiteral("listen for ") + d.key;
        dims.append(d);
    }
    return dims;
}

template <typename T = QWidget>
T* oruChild(QWidget* root, const QString& name) {
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisibleTo(root)) return child;
    return nullptr;
}

QStringList noticedTexts(const QList<Nudge>& nudges) {
    QStringList texts;
    for (const Nudge& n : nudges) texts.append(n.text);
    return texts;
}

} // namespace

// ---- Decisions

TEST(ScorecardDecisions, CoverageTextsAndBars) {
    const std::pair<double, const char*> texts[] = {{0.19, "Not yet"}, {0.2, "Touched on"}, {0.59, "Touched on"}, {0.6, "Covered"}};
    for (const auto& [value, text] : texts) EXPECT_EQ(ScorecardTracker::coverageText(value), QString::fromUtf8(text)) << value;
    const std::pair<double, qreal> bars[] = {{0, 0}, {-0.3, 0}, {0.01, 6}, {0.5, 100}, {1.0, 200}, {1.4, 200}};
    for (const auto& [value, width] : bars) EXPECT_EQ(ScorecardTracker::barWidth(200, value), width) << value;
    EXPECT_EQ(ScorecardTracker::titleFor(QStringLiteral("custom_deal_review")), QStringLiteral("custom deal review"));
    EXPECT_EQ(ScorecardTracker::titleFor(std::nullopt), QStringLiteral("Call scorecard"));
    EXPECT_EQ(CoverageRing::fraction(140), 1.0);
    EXPECT_EQ(CoverageRing::fraction(-5), 0.0);
}

TEST(OruPaneDecisions, NoticedListAndSeverity) {
    const QList<ScorecardDimension> dims = oruDims({{"budget", 0.2}, {"need", 0.1}});
    const QList<Nudge> five = oruNudges(R"([{"id": "1", "text": "one"}, {"id": "2", "text": "budget nudge", "dimension": "Budget"},
        {"id": "3", "text": "three", "dimension": "timeline"}, {"id": "4", "text": "need nudge", "dimension": "need"},
        {"id": "5", "text": "five", "dimension": ""}])");
    EXPECT_EQ(noticedTexts(OruPane::noticedNudges(five, dims)), (QStringList{"one", "three", "five"}));
    const QList<Nudge> six = oruNudges(R"([{"id": "1", "text": "a"}, {"id": "2", "text": "b"}, {"id": "3", "text": "c"},
        {"id": "4", "text": "d"}, {"id": "5", "text": "e"}, {"id": "6", "text": "f"}])");
    EXPECT_EQ(noticedTexts(OruPane::noticedNudges(six, dims)), (QStringList{"d", "e", "f"}));
    for (const char* s : {"warn", "WARNING", "High", "important"}) EXPECT_TRUE(OruPane::warns(QString::fromUtf8(s))) << s;
    for (const char* s : {"info", "low", ""}) EXPECT_FALSE(OruPane::warns(QString::fromUtf8(s))) << s;
}

// ---- The scorecard offscreen

TEST(ScorecardTracker, EmptyStatesByMethodologyAndRole) {
    struct Case {
        std::optional<QString> methodology;
        bool admin;
        const char* title;
        const char* hintStart; // none: no hint
    };
    const Case cases[] = {
        {std::nullopt, true, "No scorecard for calls yet", "Pick BANT, MEDDIC"},
        {std::nullopt, false, "No scorecard for calls yet", "Ask an admin"},
        {QStringLiteral("BANT"), true, "Waiting for Oru's first read…", nullptr},
    };
    for (const Case& c : cases) {
        ScorecardTracker tracker({.methodology = c.methodology, .isAdmin = c.admin});
        EXPECT_EQ(oruChild<QLabel>(&tracker, QStringLiteral("scorecardTitle"))->text(), QString::fromUtf8(c.title));
        QLabel* hint = oruChild<QLabel>(&tracker, QStringLiteral("scorecardHint"));
        if (c.hintStart) {
            ASSERT_NE(hint, nullptr);
            EXPECT_TRUE(hint->text().startsWith(QString::fromUtf8(c.hintStart)));
        } else {
            EXPECT_EQ(hint, nullptr);
        }
    }
}

TEST(ScorecardTracker, AskNextFrom45SecondsAndNudgesUnderTheirDimension) {
    ScorecardTracker::Props props;
    props.dims = oruDims({{"budget", 0.7}, {"authority", 0.3}, {"need", 0.0}, {"timeline", 0.0}});
    props.methodology = QStringLiteral("BANT");
    props.inCall = true;
    props.elapsed = 44;
    props.nudges = oruNudges(R"([{"id": "1", "text": "first on need", "dimension": "NEED"}, {"id": "2", "text": "second on need", "dimension": "need"}])");
    ScorecardTracker tracker(props);
    EXPECT_EQ(tracker.askNextKey(), std::nullopt);
    EXPECT_EQ(oruChild<QLabel>(&tracker, QStringLiteral("coveredCount"))->text(), QStringLiteral("1 of 4 covered"));
    EXPECT_EQ(oruChild<QLabel>(&tracker, QStringLiteral("statusWord"))->text(), QStringLiteral("WAITING FOR AUDIO"));
    EXPECT_EQ(tracker.ring()->percent(), 25);

    props.elapsed = 45;
    props.listening = true;
    tracker.setProps(props);
    EXPECT_EQ(tracker.askNextKey(), QStringLiteral("need")); // the first of the two lowest
    EXPECT_EQ(oruChild<QLabel>(&tracker, QStringLiteral("statusWord"))->text(), QStringLiteral("TRACKING"));
    QWidget* need = tracker.findChild<QWidget*>(QStringLiteral("dimension:need"));
    EXPECT_EQ(oruChild<QLabel>(need, QStringLiteral("listenFor"))->text(), QStringLiteral("Listen for: listen for need"));
    EXPECT_EQ(oruChild<QLabel>(need, QStringLiteral("nudgeText"))->text(), QStringLiteral("first on need"));
    QWidget* timeline = tracker.findChild<QWidget*>(QStringLiteral("dimension:timeline"));
    EXPECT_EQ(oruChild(timeline, QStringLiteral("listenFor")), nullptr);
    EXPECT_EQ(oruChild(timeline, QStringLiteral("dimensionNudge")), nullptr);

    // A recap, or outside a call: no mark and no status word.
    props.recap = true;
    tracker.setProps(props);
    EXPECT_EQ(tracker.askNextKey(), std::nullopt);
    props.recap = false;
    props.inCall = false;
    tracker.setProps(props);
    EXPECT_EQ(tracker.askNextKey(), std::nullopt);
    EXPECT_EQ(oruChild(&tracker, QStringLiteral("scorecardStatus")), nullptr);
    // Every dimension covered: nothing to ask.
    props.inCall = true;
    props.dims = oruDims({{"budget", 0.7}, {"need", 0.6}});
    tracker.setProps(props);
    EXPECT_EQ(tracker.askNextKey(), std::nullopt);
}

// The status line says what is true of the call: Oru joins a call the service gives a live
// session, and says it does not listen to one without (an answered call that none follows).
TEST(OruPane, StatusLineByCallAndLiveSession) {
    struct Case {
        const char* state;
        bool liveSession; // the call names the live session that follows it
        LiveSessionStatus status;
        const char* line; // nullptr: no status line
    };
    const Case cases[] = {
        {"connecting", true, LiveSessionStatus::idle(), "Oru joins once the call connects."},
        {"in_call", true, LiveSessionStatus::connecting(), "Oru is listening in…"},
        {"in_call", true, LiveSessionStatus::failed(QStringLiteral("Lost connection to Pemmo.")), "Oru is listening in…"},
        {"in_call", true, LiveSessionStatus::live(), nullptr},
        {"in_call", false, LiveSessionStatus::idle(), "Oru isn't listening to this call."},
        {"ringing", false, LiveSessionStatus::idle(), "Oru joins once the call connects."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.liveSession ? " with" : " without") + " a live session");
        PhoneSnapshot snapshot;
        snapshot.state = QString::fromLatin1(c.state);
        PhoneCall call;
        call.to = QStringLiteral("+14155550100");
        if (c.liveSession) call.liveEventId = QStringLiteral("ev-phone");
        snapshot.call = call;
        OruPane::Live live;
        live.status = c.status;
        OruPane pane(snapshot, live);
        if (!c.line) {
            EXPECT_EQ(oruChild(&pane, QStringLiteral("oruStatus")), nullptr);
            continue;
        }
        ASSERT_NE(oruChild(&pane, QStringLiteral("oruStatus")), nullptr);
        EXPECT_EQ(pane.statusLine()->text(), QString::fromUtf8(c.line));
    }
}

TEST(CoverageRing, AboveAHundredDrawsAFullRingAndKeepsTheNumber) {
    CoverageRing ring(140, 46);
    EXPECT_EQ(ring.percent(), 140);
    EXPECT_EQ(ring.drawnFraction(), 1.0);
    EXPECT_EQ(ring.accessibleDescription(), QStringLiteral("140%"));
    ring.setPercent(33);
    EXPECT_EQ(ring.drawnFraction(), 0.33); // not shown yet: no animation to run
}

// ---- The pane against the live-session channel

namespace {

struct OruFixture : WorkspaceFixture {
    OruFixture() {
        languages = std::make_unique<LanguageService>(nullptr, *defaults);
        controller = std::make_unique<PhoneController>(*host, *auth, *languages, clock);
        controller->engine().deliver = [](const QVariantMap&) {};
        controller->engine().pageLoader = [] {};
        controller->engine().receive(JSONValue(QStringLiteral("ready")));
    }
    void frame(const char* state, int elapsed, bool isTest = false) {
        const QByteArray text = QByteArray(R"({"type": "call_state", "state": ")") + state + R"(", "elapsed": )" +
                                QByteArray::number(elapsed) + R"(, "scorecardMethodology": "BANT",
            "scorecard": [{"key": "budget", "label": "Budget", "value": 0.7}, {"key": "need", "label": "Need", "value": 0.1}],
            "call": {"callId": "c1", "to": "+14155550100", "liveEventId": "ev-phone", "isTest": )" +
                                (isTest ? "true" : "false") + "}}";
        controller->engine().receive(oruJson(text.constData()));
    }
    dev::LiveSessionModule& live() { return *dev::LiveSessionModule::of(dev.service()); }
    QList<QJsonObject> sent(const char* type) { return live().commands(QString::fromUtf8(type)); }

    ManualClock clock;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<PhoneController> controller;
};

constexpr const char* kAssist = R"({"type": "live_assist_update", "summary": "They run two teams.", "current_topic": "Budget",
    "suggestions": [{"id": "s1", "kind": "ask", "text": "Ask about timing"}, {"id": "s2", "kind": "say", "text": "Mention onboarding"}],
    "commitments": [{"id": "k1", "kind": "date", "text": "Demo on Friday", "quote": "let's do Friday"},
                    {"id": "k2", "kind": "owner", "text": "Sam sends pricing", "quote": ""}],
    "nudges": [{"id": "n1", "text": "Ask who signs", "dimension": "Budget"}, {"id": "n2", "text": "Talking fast", "severity": "HIGH"}]})";

} // namespace

TEST(OruPane, FollowsTheLiveSessionAndSendsItsFrames) {
    OruFixture f;
    f.frame("connecting", 0);
    OruPane pane(*f.controller);
    EXPECT_EQ(pane.statusLine()->text(), QStringLiteral("Oru joins once the call connects."));
    EXPECT_EQ(oruChild(&pane, QStringLiteral("flagMoment")), nullptr);

    f.frame("in_call", 3);
    ASSERT_NE(f.controller->callLive(), nullptr);
    EXPECT_EQ(pane.statusLine()->text(), QStringLiteral("Oru is listening in…"));
    ASSERT_TRUE(waitUntil([&] { return f.controller->callLive()->status().kind() == LiveSessionStatus::Kind::live; }));
    EXPECT_EQ(oruChild(&pane, QStringLiteral("oruStatus")), nullptr);
    EXPECT_EQ(oruChild(&pane, QStringLiteral("soFar")), nullptr);

    ASSERT_EQ(f.live().push(QJsonDocument::fromJson(kAssist).object()), 1);
    ASSERT_TRUE(waitUntil([&] { return oruChild(&pane, QStringLiteral("soFar")) != nullptr; }));
    EXPECT_EQ(oruChild<QLabel>(&pane, QStringLiteral("currentTopic"))->text(), QStringLiteral("Budget"));
    EXPECT_NE(oruChild(&pane, QStringLiteral("suggestion:s1")), nullptr);
    EXPECT_NE(oruChild(&pane, QStringLiteral("commitment:k1")), nullptr);
    EXPECT_EQ(oruChild(oruChild(&pane, QStringLiteral("commitment:k2")), QStringLiteral("quote")), nullptr);
    // The budget nudge shows under its dimension, the other under "Oru noticed".
    QStringList noticed;
    for (QLabel* l : pane.findChildren<QLabel*>(QStringLiteral("noticed")))
        if (l->isVisibleTo(&pane)) noticed << l->text();
    EXPECT_EQ(noticed, QStringList{QStringLiteral("Talking fast")});
    EXPECT_EQ(oruChild<QLabel>(pane.tracker(), QStringLiteral("nudgeText"))->text(), QStringLiteral("Ask who signs"));

    oruChild<IconButton>(oruChild(&pane, QStringLiteral("suggestion:s1")), QStringLiteral("handled"))->click();
    oruChild<IconButton>(oruChild(&pane, QStringLiteral("suggestion:s2")), QStringLiteral("dismiss"))->click();
    oruChild<PemmoButton>(oruChild(&pane, QStringLiteral("commitment:k1")), QStringLiteral("confirm"))->click();
    oruChild<PemmoButton>(oruChild(&pane, QStringLiteral("commitment:k2")), QStringLiteral("dismissCommitment"))->click();
    // The items leave at once; the sections with them.
    EXPECT_EQ(oruChild(&pane, QStringLiteral("suggestedMoves")), nullptr);
    EXPECT_EQ(oruChild(&pane, QStringLiteral("confirmCapture")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return f.sent("dismiss_commitment").size() == 1; }));
    ASSERT_EQ(f.sent("suggestion_action").size(), 1);
    EXPECT_EQ(f.sent("suggestion_action").first().value(QStringLiteral("action")), QStringLiteral("handled"));
    EXPECT_EQ(f.sent("dismiss_suggestion").size(), 1);
    EXPECT_EQ(f.sent("confirm_commitment").size(), 1);

    f.frame("in_call", 75);
    oruChild<PemmoButton>(&pane, QStringLiteral("flagMoment"))->click();
    ASSERT_TRUE(waitUntil([&] { return f.sent("bookmark").size() == 1; }));
    EXPECT_EQ(f.sent("bookmark").first(), QJsonDocument::fromJson(R"({"type":"bookmark","at_seconds":75})").object());

    // A test call shows no scorecard.
    f.frame("in_call", 80, true);
    EXPECT_EQ(oruChild(&pane, QStringLiteral("ScorecardTracker")), nullptr);
}

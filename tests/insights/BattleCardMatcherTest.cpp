// The battle-card matcher against the development service: loading cards, the per-meeting
// decision, reporting a used card and saving the user's choice.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "BattleCardTestSupport.h"
#include "devservice/modules/BattleCards.h"
#include "insights/BattleCardPrefs.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Source = BattleCardMatcher::MuteSource;

const QString kCards = QStringLiteral("/battle-cards");
const QString kUsed = QStringLiteral("/battle-cards/{id}/used");
const QString kCockpit = QStringLiteral("/calendar/events/{id}/cockpit-settings");
const QString kUserSettings = QStringLiteral("/users/settings");
const QString kMe = QStringLiteral("me@corp.com");

QJsonObject nowWith(const QJsonValue& flag) {
    return QJsonObject{{QStringLiteral("now"), QJsonObject{{QStringLiteral("battle_cards"), flag}}}};
}

void seedMeeting(MatcherRig& rig, const QString& id, const QJsonValue& settings) {
    rig.dev->state().setValue({QStringLiteral("cockpit_settings"), id}, settings);
}


QJsonObject putBody(MatcherRig& rig, int n) {
    const auto put = rig.dev->request(QStringLiteral("PUT"), kCockpit, n);
    return put ? put->jsonObject() : QJsonObject{{QStringLiteral("missing"), true}};
}

// ---- The decision when a meeting goes live --------------------------------------------------------

struct DecisionCase {
    const char* name;
    std::optional<QJsonValue> meeting;     // the meeting's "battle_cards"; absent: no settings (404)
    bool meetingFails = false;             // its GET answers 500
    std::optional<bool> local;             // the choice kept on this computer
    std::optional<QJsonValue> userDefault; // the user's default "battle_cards"
    bool userFails = false;
    bool internal = false;
    bool muted = false;
    std::optional<Source> source;
};

TEST(BattleCardDecision, FirstRuleThatAppliesDecides) {
    const QList<DecisionCase> cases = {
        {"nothing known, external", {}, false, {}, {}, false, false, false, {}},
        {"nothing known, internal", {}, false, {}, {}, false, true, true, Source::Auto},
        {"meeting on beats local off", QJsonValue(true), false, true, {}, false, true, false, {}},
        {"meeting off", QJsonValue(false), false, {}, QJsonValue(true), false, false, true, Source::User},
        {"meeting text YES is on", QJsonValue("YES"), false, true, {}, false, false, false, {}},
        {"meeting number 1 is on", QJsonValue(1), false, true, {}, false, false, false, {}},
        {"meeting text off is off", QJsonValue("off"), false, false, {}, false, false, true, Source::User},
        {"meeting number 0 is off", QJsonValue(0), false, {}, {}, false, false, true, Source::User},
        {"meeting null is absent", QJsonValue(QJsonValue::Null), false, {}, {}, false, true, true, Source::Auto},
        {"meeting array is absent", QJsonValue(QJsonArray{true}), false, false, {}, false, true, false, {}},
        {"meeting read fails: local decides", QJsonValue(true), true, true, {}, false, false, true, Source::User},
        {"local on beats internal", {}, false, false, {}, false, true, false, {}},
        {"local off", {}, false, true, QJsonValue(true), false, false, true, Source::User},
        {"user default off", {}, false, {}, QJsonValue(false), false, false, true, Source::User},
        {"user default on, internal", {}, false, {}, QJsonValue(true), false, true, true, Source::Auto},
        {"user default on, external", {}, false, {}, QJsonValue(true), false, false, false, {}},
        {"user read fails, internal", {}, false, {}, QJsonValue(false), true, true, true, Source::Auto},
        {"both reads fail, external", QJsonValue(false), true, {}, QJsonValue(false), true, false, false, {}},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        MatcherRig rig;
        const QString id = QStringLiteral("evt__20250107T150000+0100");
        if (c.meeting) seedMeeting(rig, id, nowWith(*c.meeting));
        if (c.meetingFails) rig.dev->injectFault(QStringLiteral("GET"), kCockpit, dev::Fault::status(500), dev::Times::always());
        if (c.userDefault)
            rig.dev->state().setValue({QStringLiteral("user_settings"), QStringLiteral("cockpit_settings")}, nowWith(*c.userDefault));
        if (c.userFails) rig.dev->injectFault(QStringLiteral("GET"), kUserSettings, dev::Fault::status(500), dev::Times::always());
        // The local choice is kept for another occurrence of the same meeting.
        if (c.local) BattleCardPrefs(*rig.defaults).setMuted(*c.local, QStringLiteral("evt"));
        const QStringList attendees = c.internal ? QStringList{kMe, "ann@corp.com"} : QStringList{kMe, "bob@client.io"};
        runTask(rig.matcher->prepare(eventWith(id, attendees), kMe));
        EXPECT_EQ(rig.matcher->mutedForMeeting(), c.muted);
        EXPECT_EQ(rig.matcher->muteSource(), c.source);
        EXPECT_EQ(rig.matcher->eventId(), id);
        EXPECT_EQ(rig.matcher->cards().size(), dev::defaultBattleCards().size());
    }
}

TEST(BattleCardDecision, RecordingWithoutEvent) {
    MatcherRig rig;
    runTask(rig.matcher->prepare(std::nullopt, kMe));
    EXPECT_TRUE(rig.matcher->mutedForMeeting());
    EXPECT_EQ(rig.matcher->muteSource(), Source::Auto);
    EXPECT_EQ(rig.dev->requestCount(QStringLiteral("GET"), kCockpit), 0);

    rig.matcher->toggleForMeeting();
    EXPECT_FALSE(rig.matcher->mutedForMeeting());
    rig.settle();
    EXPECT_EQ(rig.dev->requestCount(QStringLiteral("PUT"), kCockpit), 0);
    EXPECT_TRUE(rig.matcher->prefs().entries().isEmpty());

    rig.dev->state().setValue({QStringLiteral("user_settings"), QStringLiteral("cockpit_settings")}, nowWith(false));
    runTask(rig.matcher->prepare(std::nullopt, std::nullopt));
    EXPECT_EQ(rig.matcher->muteSource(), Source::User);
}

TEST(BattleCardDecision, LocalChoiceFollowsTheRepeatingMeeting) {
    MatcherRig rig;
    const QStringList external{kMe, "bob@client.io"};
    runTask(rig.matcher->prepare(eventWith("abc__20250107T150000+0100", external), kMe));
    rig.matcher->toggleForMeeting();
    rig.settle();
    EXPECT_EQ(rig.matcher->prefs().muted("abc"), true);

    for (const QString& id : {QStringLiteral("abc__20250114T150000+0100"), QStringLiteral("abc")}) {
        rig.matcher->reset();
        runTask(rig.matcher->prepare(eventWith(id, external), kMe));
        EXPECT_TRUE(rig.matcher->mutedForMeeting()) << id.toStdString();
    }
    // The service's setting for an occurrence is the stronger source.
    seedMeeting(rig, QStringLiteral("abc__20250121T150000+0100"), nowWith(true));
    runTask(rig.matcher->prepare(eventWith("abc__20250121T150000+0100", external), kMe));
    EXPECT_FALSE(rig.matcher->mutedForMeeting());
    // The service is addressed with the whole identifier.
    EXPECT_EQ(rig.dev->request(QStringLiteral("PUT"), kCockpit)->param("id"), "abc__20250107T150000+0100");
}

// ---- Cards ----------------------------------------------------------------------------------------

TEST(BattleCardLoading, ReplyShapesAndCardMembers) {
    const QJsonObject good = battleCardJson("good", {"Acme"});
    auto with = [&](const QString& id, const char* key, const QJsonValue& value) {
        QJsonObject card = battleCardJson(id, {"Acme"});
        if (value.isUndefined()) card.remove(QString::fromLatin1(key));
        else card.insert(QString::fromLatin1(key), value);
        return card;
    };
    struct Case {
        const char* name;
        QJsonValue reply;
        QStringList ids;
    };
    const QList<Case> cases = {
        {"top-level array", QJsonArray{good}, {"good"}},
        {"empty battle_cards wins over cards",
         QJsonObject{{"battle_cards", QJsonArray()}, {"cards", QJsonArray{good}}}, {}},
        {"cards object skipped for items", QJsonObject{{"cards", QJsonObject()}, {"items", QJsonArray{good}}}, {"good"}},
        {"no list", QJsonObject{{"data", QJsonArray{good}}}, {}},
        {"bare text", QJsonValue("cards"), {}},
        {"enabled members",
         QJsonArray{with("yes", "enabled", "YES"), with("no", "enabled", "no"), with("zero", "enabled", 0),
                    with("null", "enabled", QJsonValue::Null), with("on", "enabled", true)},
         {"yes", "null", "on"}},
        {"identifiers",
         QJsonArray{QJsonObject{{"id", 7}, {"keywords", QJsonArray{"x"}}},
                    QJsonObject{{"id", "plain"}, {"keywords", QJsonArray{"x"}}},
                    QJsonObject{{"battle_card_id", "preferred"}, {"id", "other"}, {"keywords", QJsonArray{"x"}}},
                    QJsonObject{{"battle_card_id", 3}, {"id", "fallback"}, {"keywords", QJsonArray{"x"}}}},
         {"plain", "preferred", "fallback"}},
        {"keywords", QJsonArray{with("empty", "keywords", QJsonArray{"", 4}), with("none", "keywords", QJsonValue::Undefined), "text", good},
         {"good"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatcherRig rig;
        rig.dev->state().setValue({QStringLiteral("battle_cards")}, c.reply);
        runTask(rig.matcher->loadCards());
        QStringList ids;
        for (const auto& card : rig.matcher->cards()) ids.append(card.id);
        EXPECT_EQ(ids, c.ids);
    }

    // The members of one card, with the list entries each kind of element gives.
    MatcherRig rig;
    const QJsonObject full{
        {"battle_card_id", "full"},
        {"card_type", "competitor"},
        {"keywords", QJsonArray{"", "Acme", 5}},
        {"positioning", QJsonArray{"fast", QJsonObject{{"text", "cheap"}}, 3, ""}},
        {"objection_responses", QJsonArray{"r1", QJsonObject{{"response", "r2"}, {"text", "no"}}, QJsonObject{{"text", "r3"}}}},
        {"landmines", QJsonArray{QJsonObject{{"text", "l1"}}, QJsonObject{{"response", "skip"}}}},
    };
    rig.loadCards({full});
    ASSERT_EQ(rig.matcher->cards().size(), 1);
    const BattleCard& card = rig.matcher->cards().first();
    EXPECT_EQ(card.name, "Battle card");
    EXPECT_EQ(card.cardType, "competitor");
    EXPECT_EQ(card.keywords, QStringList{"Acme"});
    EXPECT_EQ(card.positioning, (QStringList{"fast", "cheap", ""}));
    EXPECT_EQ(card.objectionResponses, (QStringList{"r1", "r2", "r3"}));
    EXPECT_EQ(card.landmines, QStringList{"l1"});
}

TEST(BattleCardLoading, FailedRequestKeepsCardsAndNonJsonClearsThem) {
    MatcherRig rig;
    rig.loadCards({battleCardJson("a", {"Acme"})});
    rig.dev->injectFault(QStringLiteral("GET"), kCards, dev::Fault::status(503));
    runTask(rig.matcher->loadCards());
    EXPECT_EQ(rig.matcher->cards().size(), 1);
    rig.dev->script(QStringLiteral("GET"), kCards, dev::Reply::text("not json"));
    runTask(rig.matcher->loadCards());
    EXPECT_TRUE(rig.matcher->cards().isEmpty());
}

TEST(BattleCardLoading, LoadEndingAfterResetPublishesNothing) {
    MatcherRig rig;
    const int held = rig.dev->injectFault(QStringLiteral("GET"), kCards, dev::Fault::hold());
    bool done = false;
    [](BattleCardMatcher& m, bool& flag) -> QCoro::Task<void> {
        co_await m.prepare(std::nullopt, kMe);
        flag = true;
    }(*rig.matcher, done);
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 1 && rig.matcher->mutedForMeeting(); }));
    rig.matcher->reset();
    rig.dev->release(held);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(rig.matcher->cards().isEmpty());
    EXPECT_FALSE(rig.matcher->mutedForMeeting());
}

// ---- Reporting a used card ------------------------------------------------------------------------

TEST(BattleCardUsed, OnePostPerUseWithEncodedIdentifiers) {
    MatcherRig rig;
    rig.loadCards({battleCardJson("a/b", {"Acme"}), battleCardJson("../up", {"budget"}), battleCardJson("..", {"pricing"})});
    rig.matcher->markUsed();
    rig.settle();
    EXPECT_EQ(rig.dev->requestCount(QStringLiteral("POST"), kUsed), 0);

    const int held = rig.dev->injectFault(QStringLiteral("POST"), kUsed, dev::Fault::hold(), dev::Times::always());
    rig.matcher->match(finalLine("Acme"));
    rig.matcher->markUsed();
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 1; }));
    EXPECT_FALSE(rig.matcher->active()); // cleared before the reply
    rig.matcher->match(finalLine("our budget"));
    rig.matcher->markUsed();
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 2; }));
    rig.dev->release(held);
    rig.settle();
    const auto posts = rig.dev->requests(QStringLiteral("POST"), kUsed);
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].encodedPath, "/battle-cards/a%2Fb/used");
    EXPECT_EQ(posts[0].param("id"), "a/b");
    EXPECT_EQ(posts[0].body, "{}");
    EXPECT_EQ(posts[1].encodedPath, "/battle-cards/..%2Fup/used");
    EXPECT_EQ(posts[1].param("id"), "../up");

    // A card named ".." cannot be addressed without climbing the path: the client sends nothing.
    rig.matcher->match(finalLine("pricing"));
    ASSERT_TRUE(rig.matcher->active());
    rig.matcher->markUsed();
    rig.settle();
    EXPECT_FALSE(rig.matcher->active());
    EXPECT_EQ(rig.dev->requestCount(QStringLiteral("POST"), kUsed), 2);
}

// ---- Saving the user's choice ---------------------------------------------------------------------

TEST(BattleCardSave, KeepsOtherMembersAndFallsBackOnlyWhenTheMeetingHasNone) {
    const QString id = QStringLiteral("evt/1");
    const QJsonObject meeting{{"layout", "wide"}, {"now", QJsonObject{{"battle_cards", true}, {"notes", false}}}};
    const QJsonObject defaults{{"theme", "dark"}, {"now", QJsonObject{{"battle_cards", true}, {"goals", true}}}};
    struct Case {
        const char* name;
        std::optional<QJsonValue> meeting;
        int meetingStatus = 0; // a fault on the meeting's GET
        bool userFails = false;
        QJsonObject put;       // empty: no PUT
    };
    const QList<Case> cases = {
        {"meeting settings kept", meeting, 0, false,
         {{"layout", "wide"}, {"now", QJsonObject{{"battle_cards", false}, {"notes", false}}}}},
        {"meeting has none: user defaults", {}, 0, false,
         {{"theme", "dark"}, {"now", QJsonObject{{"battle_cards", false}, {"goals", true}}}}},
        {"settings null: user defaults", QJsonValue(QJsonValue::Null), 0, false,
         {{"theme", "dark"}, {"now", QJsonObject{{"battle_cards", false}, {"goals", true}}}}},
        {"now not an object", QJsonObject{{"now", 4}, {"x", 1}}, 0, false,
         {{"x", 1}, {"now", QJsonObject{{"battle_cards", false}}}}},
        {"neither usable", {}, 0, true, {{"now", QJsonObject{{"battle_cards", false}}}}},
        {"meeting read 503: nothing written", meeting, 503, false, {}},
        {"meeting read 401: nothing written", meeting, 401, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatcherRig rig;
        rig.dev->state().setValue({QStringLiteral("user_settings"), QStringLiteral("cockpit_settings")}, defaults);
        runTask(rig.matcher->prepare(eventWith(id, {kMe, "bob@client.io"}), kMe));
        if (c.meeting) {
            // Served as the reply's "settings" member, whatever it holds.
            rig.dev->script(QStringLiteral("GET"), kCockpit, dev::Reply::json(QJsonObject{{"settings", *c.meeting}}));
        } else {
            rig.dev->state().remove({QStringLiteral("cockpit_settings"), id});
        }
        if (c.meetingStatus) rig.dev->injectFault(QStringLiteral("GET"), kCockpit, dev::Fault::status(c.meetingStatus), dev::Times::always());
        if (c.userFails) rig.dev->injectFault(QStringLiteral("GET"), kUserSettings, dev::Fault::status(500));
        rig.matcher->toggleForMeeting();
        rig.settle();
        EXPECT_TRUE(rig.matcher->mutedForMeeting());
        if (c.put.isEmpty()) {
            EXPECT_EQ(rig.dev->requestCount(QStringLiteral("PUT"), kCockpit), 0);
        } else {
            EXPECT_EQ(putBody(rig, 1), c.put);
            EXPECT_EQ(rig.dev->request(QStringLiteral("PUT"), kCockpit)->encodedPath, "/calendar/events/evt%2F1/cockpit-settings");
        }
    }
}

TEST(BattleCardSave, TwoQuickTogglesEndWithTheSecondValue) {
    MatcherRig rig;
    const QString id = QStringLiteral("evt");
    seedMeeting(rig, id, nowWith(true));
    runTask(rig.matcher->prepare(eventWith(id, {kMe, "bob@client.io"}), kMe));
    // Both reads answer after the second toggle: the first save, cancelled by then, writes nothing.
    const int held = rig.dev->injectFault(QStringLiteral("GET"), kCockpit, dev::Fault::hold(), dev::Times::always());
    rig.matcher->toggleForMeeting();
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 1; }));
    rig.matcher->toggleForMeeting();
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 2; }));
    rig.dev->release(held);
    rig.settle();
    EXPECT_FALSE(rig.matcher->mutedForMeeting());
    EXPECT_EQ(rig.dev->requestCount(QStringLiteral("PUT"), kCockpit), 1);
    EXPECT_EQ(rig.dev->state().value({"cockpit_settings", id}).toObject(), nowWith(true));
    EXPECT_EQ(rig.matcher->prefs().muted(id), false);
}

TEST(BattleCardSave, ResetCancelsTheSave) {
    MatcherRig rig;
    runTask(rig.matcher->prepare(eventWith("evt", {kMe, "bob@client.io"}), kMe));
    const int held = rig.dev->injectFault(QStringLiteral("GET"), kCockpit, dev::Fault::hold());
    rig.matcher->toggleForMeeting();
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 1; }));
    rig.matcher->reset();
    rig.dev->release(held); // the read answers after the reset
    rig.settle();
    EXPECT_EQ(rig.dev->requestCount(QStringLiteral("PUT"), kCockpit), 0);
    EXPECT_FALSE(rig.matcher->eventId());
}

TEST(BattleCardSave, ToggleDuringPrepareIsNotOverwritten) {
    MatcherRig rig;
    const QString id = QStringLiteral("evt");
    seedMeeting(rig, id, nowWith(true));
    const int held = rig.dev->injectFault(QStringLiteral("GET"), kCockpit, dev::Fault::hold());
    bool done = false;
    [](BattleCardMatcher& m, CalendarEvent event, bool& flag) -> QCoro::Task<void> {
        co_await m.prepare(std::move(event), kMe);
        flag = true;
    }(*rig.matcher, eventWith(id, {kMe, "bob@client.io"}), done);
    ASSERT_TRUE(waitUntil([&] { return rig.dev->heldReplies(held) == 1; }));
    rig.matcher->toggleForMeeting();
    rig.dev->release(held);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    rig.settle();
    EXPECT_TRUE(rig.matcher->mutedForMeeting());
    EXPECT_EQ(rig.matcher->muteSource(), Source::User);
    EXPECT_EQ(rig.dev->state().value({"cockpit_settings", id}).toObject(), nowWith(false));
}

} // namespace
} // namespace pemmo::test

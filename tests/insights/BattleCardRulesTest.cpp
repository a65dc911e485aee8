// The rules of battle cards that need no timing: keyword matching, card lists, internal meetings,
// identifier normalisation and the local store's bound.
#include <gtest/gtest.h>

#include "BattleCardTestSupport.h"
#include "insights/BattleCardPrefs.h"
#include "platform/UserDefaults.h"

namespace pemmo::test {
namespace {

struct MatchCase {
    const char* name;
    QList<QStringList> cards; // card i has id "c<i>"
    QString utterance;
    QString card;    // empty: nothing fires
    QString keyword;
};

TEST(BattleCardMatching, FirstMatchingCardFiresWithTheSpokenWords) {
    const QList<MatchCase> cases = {
        {"first keyword wins", {{"Acme", "Acme Corp"}}, "we met Acme Corp", "c0", "Acme"},
        {"case follows the utterance", {{"acme"}}, "We use ACME today", "c0", "ACME"},
        {"no match inside a word", {{"net"}}, "the internet is down", "", ""},
        {"boundary after a symbol needs a word", {{"Pro+"}}, "the Pro+ plan", "", ""},
        {"symbol followed by a word character", {{"Pro+"}}, "the Pro+plan", "c0", "Pro+"},
        {"dot is literal", {{"a.b"}}, "axb", "", ""},
        {"dot matches itself", {{"a.b"}}, "say a.b now", "c0", "a.b"},
        {"parenthesis needs a word before it", {{"(beta)"}}, "the (beta) build", "", ""},
        {"server order wins", {{"price"}, {"price"}}, "the price is high", "c0", "price"},
        {"later card when the first does not match", {{"zeta"}, {"gamma"}}, "gamma ray", "c1", "gamma"},
        {"unicode word is not split", {{"ller"}}, "Herr Müller ruft an", "", ""},
        {"unicode keyword any case", {{"müller"}}, "MÜLLER GmbH", "c0", "MÜLLER"},
        {"accented word boundary", {{"café"}}, "un café noir", "c0", "café"},
        {"accented keyword not inside a longer word", {{"café"}}, "cafés", "", ""},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        MatcherRig rig;
        QJsonArray cards;
        for (int i = 0; i < c.cards.size(); ++i) cards.append(battleCardJson(QStringLiteral("c%1").arg(i), c.cards[i]));
        rig.loadCards(cards);
        ASSERT_EQ(rig.matcher->cards().size(), c.cards.size());
        rig.matcher->match(finalLine(c.utterance));
        const auto& active = rig.matcher->active();
        if (c.card.isEmpty()) {
            EXPECT_FALSE(active.has_value()) << active->card.id.toStdString();
            continue;
        }
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(active->card.id, c.card);
        EXPECT_EQ(active->keyword, c.keyword);
        EXPECT_EQ(active->quote, c.utterance);
        EXPECT_EQ(active->at, rig.clock.now());
    }
}

TEST(BattleCardMatching, CooldownSecondCardAndQuietStates) {
    MatcherRig rig;
    rig.loadCards({battleCardJson("first", {"Acme"}), battleCardJson("second", {"Acme"})});
    BattleCardMatcher& m = *rig.matcher;

    m.match(partialLine("Acme"));
    EXPECT_FALSE(m.active());
    m.match(finalLine("Acme"));
    ASSERT_TRUE(m.active());
    EXPECT_EQ(m.active()->card.id, "first");
    EXPECT_EQ(m.active()->id(), "first@1736262000.0");

    // Nothing fires while a card is shown.
    m.match(finalLine("Acme again"));
    EXPECT_EQ(m.active()->quote, "Acme");

    // The first card is quiet, so the same words raise the second one.
    m.clearActive();
    m.match(finalLine("Acme"));
    ASSERT_TRUE(m.active());
    EXPECT_EQ(m.active()->card.id, "second");
    m.clearActive();

    rig.clock.advance(std::chrono::milliseconds(299'000));
    m.match(finalLine("Acme"));
    EXPECT_FALSE(m.active());
    rig.clock.advance(std::chrono::milliseconds(1'000));
    m.match(finalLine("Acme"));
    ASSERT_TRUE(m.active());
    EXPECT_EQ(m.active()->card.id, "first");
    EXPECT_EQ(m.active()->id(), "first@1736262300.0");

    // Muting clears the card and stops matching; after a reset a card fires at once again.
    m.setMuted(true, std::nullopt);
    EXPECT_FALSE(m.active());
    EXPECT_EQ(m.muteSource(), BattleCardMatcher::MuteSource::User);
    m.match(finalLine("Acme"));
    EXPECT_FALSE(m.active());
    m.reset();
    EXPECT_TRUE(m.cards().isEmpty());
    EXPECT_FALSE(m.mutedForMeeting());
    rig.loadCards({battleCardJson("first", {"Acme"})});
    m.match(finalLine("Acme"));
    EXPECT_TRUE(m.active());
}

TEST(BattleCardMatching, TriggerIdentityUsesTheShortestSeconds) {
    BattleCardTrigger trigger;
    trigger.card.id = QStringLiteral("c");
    trigger.at = QDateTime::fromMSecsSinceEpoch(1736262000250, Qt::UTC);
    EXPECT_EQ(trigger.id(), "c@1736262000.25");
    trigger.at = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    EXPECT_EQ(trigger.id(), "c@0.0");
    trigger.at = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_EQ(trigger.id(), "c@1700000000.0");
}

TEST(BattleCardInternalMeeting, Decisions) {
    const QJsonObject deal{{QStringLiteral("deal_id"), QStringLiteral("d1")}};
    const QJsonObject lead{{QStringLiteral("lead_id"), QStringLiteral("l1")}};
    const QJsonObject emptyDeal{{QStringLiteral("deal_id"), QString()}};
    struct Case {
        const char* name;
        std::optional<CalendarEvent> event;
        std::optional<QString> email;
        bool internal;
    };
    const QList<Case> cases = {
        {"no event", std::nullopt, "me@corp.com", true},
        {"colleagues only", eventWith("e", {"me@corp.com", "Ann@Corp.com "}), "me@corp.com", true},
        {"one outsider", eventWith("e", {"ann@corp.com", "bob@client.io"}), "me@corp.com", false},
        {"deal wins over colleagues", eventWith("e", {"ann@corp.com"}, deal), "me@corp.com", false},
        {"lead wins over colleagues", eventWith("e", {"ann@corp.com"}, lead), "me@corp.com", false},
        {"empty deal does not count", eventWith("e", {"ann@corp.com"}, emptyDeal), "me@corp.com", true},
        {"free mail user", eventWith("e", {"ann@gmail.com"}), "me@gmail.com", false},
        {"own address in other case and spaces", eventWith("e", {"  ME@corp.com\n"}), "me@corp.com", true},
        {"attendees without @ ignored", eventWith("e", {"ann", "@corp.com"}), "me@corp.com", true},
        {"no own domain", eventWith("e", {"ann@corp.com"}), std::nullopt, false},
        {"own address without domain", eventWith("e", {"ann@corp.com"}), "me", false},
        {"no attendees and no e-mail", eventWith("e", {}), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BattleCardMatcher::isInternalMeeting(c.event, c.email), c.internal);
    }
    EXPECT_EQ(BattleCardMatcher::emailDomain(QStringLiteral(" A@B@Corp.COM ")), "corp.com");
    EXPECT_FALSE(BattleCardMatcher::emailDomain(QStringLiteral("@corp.com")));
}

TEST(BattleCardEventIds, DateTimeSuffixIsRemoved) {
    const QList<std::pair<QString, QString>> cases = {
        {"abc__20250107T150000+0100", "abc"},
        {"abc__20250114T150000-0500", "abc"},
        {"abc", "abc"},
        {"abc__20250107T150000", "abc__20250107T150000"},
        {"abc__20250107T150000+0100x", "abc__20250107T150000+0100x"},
        {"abc_20250107T150000+0100", "abc_20250107T150000+0100"},
        {"", ""},
    };
    for (const auto& [id, normalized] : cases) EXPECT_EQ(BattleCardMatcher::normalizedEventId(id), normalized) << id.toStdString();
}

TEST(BattleCardStore, HundredEntriesDropTheLeastRecentlyUsed) {
    TempDefaults defaults;
    BattleCardPrefs prefs(*defaults);
    EXPECT_FALSE(prefs.muted(QString()));
    prefs.setMuted(true, QString());
    EXPECT_TRUE(prefs.entries().isEmpty());

    // "m000" is the smallest identifier but the newest: "m001" goes instead.
    for (int i = 1; i < 100; ++i) prefs.setMuted(i % 2 == 0, QStringLiteral("m%1").arg(i, 3, 10, QChar('0')));
    prefs.setMuted(true, QStringLiteral("m000"));
    EXPECT_EQ(prefs.entries().size(), 100);
    prefs.setMuted(false, QStringLiteral("new"));
    EXPECT_EQ(prefs.entries().size(), 100);
    EXPECT_FALSE(prefs.muted(QStringLiteral("m001")));
    EXPECT_EQ(prefs.muted(QStringLiteral("m000")), true);

    // Rewriting an entry drops nothing and makes it newest; touching does too.
    prefs.setMuted(true, QStringLiteral("m002"));
    EXPECT_EQ(prefs.entries().size(), 100);
    EXPECT_EQ(prefs.muted(QStringLiteral("m002")), true);
    prefs.touch(QStringLiteral("m003"));
    prefs.setMuted(true, QStringLiteral("other"));
    EXPECT_TRUE(prefs.muted(QStringLiteral("m003")));
    EXPECT_FALSE(prefs.muted(QStringLiteral("m004")));
    EXPECT_EQ(prefs.order().last(), "other");

    // The dictionary keeps its shape: a map of bools under the one key.
    const QVariant stored = defaults->value(QStringLiteral("pemmo.battleCards.muted"));
    EXPECT_EQ(stored.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(stored.toMap().value(QStringLiteral("other")).typeId(), QMetaType::Bool);
}

TEST(BattleCardStore, ForeignValuesReadAsEmptyAndUnorderedEntriesAreOldest) {
    TempDefaults defaults;
    BattleCardPrefs prefs(*defaults);
    defaults->set(QStringLiteral("pemmo.battleCards.muted"), QStringLiteral("oops"));
    EXPECT_TRUE(prefs.entries().isEmpty());
    defaults->set(QStringLiteral("pemmo.battleCards.muted"), QVariantMap{{"a", true}, {"b", 3}});
    EXPECT_TRUE(prefs.entries().isEmpty());

    // A dictionary written without an order: its entries are the oldest, smallest first.
    QVariantMap full;
    for (int i = 0; i < 100; ++i) full.insert(QStringLiteral("k%1").arg(i, 3, 10, QChar('0')), true);
    defaults->set(QStringLiteral("pemmo.battleCards.muted"), full);
    prefs.setMuted(false, QStringLiteral("zzz"));
    EXPECT_FALSE(prefs.muted(QStringLiteral("k000")));
    EXPECT_EQ(prefs.muted(QStringLiteral("k001")), true);
    EXPECT_EQ(prefs.entries().size(), 100);
}

} // namespace
} // namespace pemmo::test

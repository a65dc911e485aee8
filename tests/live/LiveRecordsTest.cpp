#include <QSet>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "live/AssistItems.h"
#include "live/Participant.h"
#include "live/SessionMessages.h"
#include "live/Utterance.h"
#include "live/LiveTestSupport.h"
#include "support/ManualClock.h"

using pemmo::test::liveJson;

namespace pemmo {
namespace {

TEST(Utterance, Reading) {
    struct Case {
        const char* json;
        std::optional<Utterance> expected;
    };
    const std::vector<Case> cases = {
        {R"({"result_id": ""})", Utterance("", "", "", 0, 0, std::nullopt, false)},
        {R"({"result_id": 5, "text": "number identities are not read"})", std::nullopt},
        {R"({"text": "no identity"})", std::nullopt},
        {R"("r1")", std::nullopt},
        // No end: the line ends where it starts; a fractional numeric text is truncated.
        {R"({"result_id": "r1", "speaker": "Ana", "text": "hello", "start_ms": "1500.9", "source": "mic",
             "is_partial": "YES"})",
         Utterance("r1", "Ana", "hello", 1500, 1500, QStringLiteral("mic"), true)},
        {R"({"result_id": "r2", "start_ms": 100, "end_ms": 250.7, "is_partial": 2})",
         Utterance("r2", "", "", 100, 250, std::nullopt, true)},
        // Wrong kinds read as missing; "no" is false; out-of-range times read as missing.
        {R"({"result_id": "r3", "speaker": 7, "text": null, "source": 1, "is_partial": "no",
             "start_ms": 1e300, "end_ms": "12 "})",
         Utterance("r3", "", "", 0, 0, std::nullopt, false)},
        {R"({"result_id": "r4", "start_ms": -20, "end_ms": "9e18", "is_partial": [true]})",
         Utterance("r4", "", "", -20, 9000000000000000000, std::nullopt, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Utterance::parse(liveJson(c.json)), c.expected);
    }
}

TEST(Participant, ReadsAnyValueWithDefaults) {
    for (const char* json : {R"("someone")", "null", "[1]", R"({"role": 3, "profile_image": false})"}) {
        SCOPED_TRACE(json);
        const Participant p = Participant::parse(liveJson(json));
        EXPECT_EQ(p, Participant());
        EXPECT_EQ(p.role, "viewer");
        EXPECT_EQ(p.id(), "viewer");
    }
    const Participant host = Participant::parse(liveJson(
        R"({"user_id": "u1", "name": "Ana", "email": "a@x.io", "profile_image": "https://x.io/a.png",
            "role": "host", "host_device": "mac", "extra": 1})"));
    EXPECT_EQ(host, (Participant{"u1", "Ana", "a@x.io", QStringLiteral("https://x.io/a.png"), "host", QStringLiteral("mac")}));
    EXPECT_EQ(host.id(), "u1host");
}

TEST(HostPromptAndFlare, IdentityTextSenderAndReadingTime) {
    test::ManualClock clock;
    struct Case {
        const char* json;
        std::optional<QString> id; // absent: not a prompt
    };
    const std::vector<Case> cases = {
        {R"({"id": "p1", "text": ""})", QStringLiteral("p1")},
        {R"({"id": 42.9, "text": "x"})", QStringLiteral("42")},
        {R"({"id": -3, "text": "x"})", QStringLiteral("-3")},
        {R"({"id": 1e20, "text": "x"})", std::nullopt}, // beyond 64 bits: no identity
        {R"({"id": true, "text": "x"})", std::nullopt},
        {R"({"text": "x"})", std::nullopt},
        {R"({"id": "p2"})", std::nullopt},
        {R"({"id": "p3", "text": 5})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto prompt = HostPrompt::parse(liveJson(c.json), clock);
        EXPECT_EQ(prompt.has_value(), c.id.has_value());
        if (prompt && c.id) {
            EXPECT_EQ(prompt->id, *c.id);
        }
    }

    const auto fromNobody = HostPrompt::parse(liveJson(R"({"id": "p", "text": "Ask about budget", "by": null})"), clock);
    ASSERT_TRUE(fromNobody);
    EXPECT_EQ(fromNobody->by, std::nullopt);
    EXPECT_EQ(fromNobody->receivedAt, clock.now());
    clock.advance(std::chrono::seconds(5));
    const auto fromString = HostPrompt::parse(liveJson(R"({"id": "p", "text": "t", "by": "Ana"})"), clock);
    ASSERT_TRUE(fromString);
    EXPECT_EQ(fromString->by, Participant());
    EXPECT_EQ(fromString->receivedAt, clock.now());

    // A flare needs only an identity; every element of "lines" is a line, whatever its kind.
    const auto flare = Flare::parse(
        liveJson(R"({"id": 7, "note": "listen", "lines": ["raw", {"speaker": "Bo"}, {"speaker": "Ana", "text": "yes"}],
                     "by": {"user_id": "u2", "role": "cohost"}})"),
        clock);
    ASSERT_TRUE(flare);
    EXPECT_EQ(flare->id, "7");
    EXPECT_EQ(flare->note, "listen");
    EXPECT_EQ(flare->lines, (QList<Flare::Line>{{"", ""}, {"Bo", ""}, {"Ana", "yes"}}));
    EXPECT_EQ(flare->by->id(), "u2cohost");
    EXPECT_EQ(flare->receivedAt, clock.now());
    const auto bare = Flare::parse(liveJson(R"({"id": "f", "lines": {"speaker": "Bo"}, "note": 1})"), clock);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->lines.isEmpty());
    EXPECT_EQ(bare->note, "");
    EXPECT_FALSE(Flare::parse(liveJson(R"({"note": "no id"})"), clock));
    EXPECT_FALSE(Flare::parse(liveJson(R"([{"id": "f"}])"), clock));
}

TEST(Reaction, DefaultsAndFreshIdentity) {
    const JSONValue message = liveJson(R"({"by": {"name": "Ana"}})");
    const Reaction first = Reaction::parse(message);
    const Reaction second = Reaction::parse(message);
    EXPECT_EQ(first.emoji, QString::fromUtf8("\xF0\x9F\x91\x8D"));
    EXPECT_EQ(first.by->name, "Ana");
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first, second); // the same message read twice shows twice
    EXPECT_EQ(Reaction::parse(liveJson(R"({"emoji": "🎉"})")).emoji, QString::fromUtf8("🎉"));
    EXPECT_EQ(Reaction::parse(liveJson("12")).emoji, first.emoji);
    EXPECT_EQ(Reaction::parse(liveJson("12")).by, std::nullopt);
}

TEST(Nudge, TextIdentityAndSupersedes) {
    struct Case {
        const char* json;
        std::optional<QString> id; // absent: not a nudge
        QString text;
    };
    const std::vector<Case> cases = {
        {R"({"text": "", "message": "fallback is not used for an empty text"})", std::nullopt, ""},
        {R"({"text": 5, "message": "Slow down"})", QStringLiteral("|Slow down"), "Slow down"},
        {R"({"message": "Slow down"})", QStringLiteral("|Slow down"), "Slow down"},
        {R"({"message": ""})", std::nullopt, ""},
        {R"({"id": 42, "text": "t"})", QStringLiteral("42"), "t"},
        {R"({"id": "n1", "text": "t", "theme": "pace"})", QStringLiteral("n1"), "t"},
        {R"({"id": null, "text": "t", "theme": "pace"})", QStringLiteral("pace|t"), "t"},
        {R"({"id": false, "text": "t"})", QStringLiteral("|t"), "t"},
        {R"("just text")", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto nudge = Nudge::parse(liveJson(c.json));
        ASSERT_EQ(nudge.has_value(), c.id.has_value());
        if (!nudge) continue;
        EXPECT_EQ(nudge->id, *c.id);
        EXPECT_EQ(nudge->text, c.text);
        EXPECT_EQ(nudge->raw, liveJson(c.json));
    }
    // Reading twice gives the same fallback identity.
    const JSONValue noId = liveJson(R"({"text": "Pause", "theme": "pace"})");
    EXPECT_EQ(Nudge::parse(noId)->id, Nudge::parse(noId)->id);

    const auto full = Nudge::parse(liveJson(
        R"({"text": "t", "severity": "warn", "supersedes": [3, "", "a", "b", null], "dimension": "talk_ratio"})"));
    EXPECT_EQ(full->severity, "warn");
    EXPECT_EQ(full->theme, std::nullopt);
    EXPECT_EQ(full->supersedes, (QStringList{"a", "b"}));
    EXPECT_EQ(full->dimension(), QStringLiteral("talk_ratio"));
    const auto plain = Nudge::parse(liveJson(R"({"text": "t", "supersedes": "a", "dimension": ""})"));
    EXPECT_EQ(plain->severity, "info");
    EXPECT_TRUE(plain->supersedes.isEmpty());
    EXPECT_EQ(plain->dimension(), std::nullopt);
}

TEST(ScreenFrameAndTuning, RequiredIdentityAndDefaults) {
    EXPECT_FALSE(ScreenFrame::parse(liveJson(R"({"frame_id": ""})")));
    EXPECT_FALSE(ScreenFrame::parse(liveJson(R"({"frame_id": 3})")));
    const auto bare = ScreenFrame::parse(liveJson(R"({"frame_id": "f1", "notable": ["", 3, "Pricing"], "at_ms": "1200"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, "other");
    EXPECT_EQ(bare->digestStatus, "ready");
    EXPECT_EQ(bare->notable, (QStringList{"", "Pricing"}));
    EXPECT_EQ(bare->atMs, 1200);
    EXPECT_EQ(bare->title, "");
    const auto full = ScreenFrame::parse(liveJson(
        R"({"frame_id": "f2", "title": "Deck", "kind": "slides", "at_label": "0:12", "at_ms": 12000.5,
            "digest_status": "pending", "notable": "x"})"));
    EXPECT_EQ(full->kind, "slides");
    EXPECT_EQ(full->digestStatus, "pending");
    EXPECT_EQ(full->atMs, 12000);
    EXPECT_EQ(full->atLabel, "0:12");
    EXPECT_TRUE(full->notable.isEmpty());

    EXPECT_FALSE(Tuning::parse(liveJson(R"({"id": ""})")));
    EXPECT_FALSE(Tuning::parse(liveJson(R"({"id": 9, "text": "t"})")));
    EXPECT_EQ(*Tuning::parse(liveJson(R"({"id": "t1", "theme": "pricing"})")),
              (Tuning{"t1", "suggestion", "pricing", "", false}));
    EXPECT_EQ(Tuning::parse(liveJson(R"({"id": "t2", "scope": "nudge", "pending": true})"))->pending, false);
}

using LiveLabels = test::LiveEnglishUser;

struct KindCase {
    const char* json;
    std::optional<QString> id; // absent: not read
    QString kind;
    QString label;
};

// Suggested moves and commitments read and label their kinds alike.
template <typename Record>
void expectKinds(const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.json);
        const auto record = Record::parse(liveJson(c.json));
        ASSERT_EQ(record.has_value(), c.id.has_value());
        if (!record) continue;
        EXPECT_EQ(record->id, *c.id);
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_EQ(record->kindLabel(), c.label);
    }
}

TEST_F(LiveLabels, SuggestionAndCommitmentKinds) {
    expectKinds<Suggestion>({
        {R"({"kind": "ASK", "text": "  What is the budget?\n"})", QStringLiteral("ask:What is the budget?"), "ask", "Ask"},
        {R"({"kind": "Raise", "text": "Security review", "id": "s9"})", QStringLiteral("s9"), "raise", "Raise"},
        {R"({"text": "Mention the pilot", "kind": 4, "id": 12})", QStringLiteral("say:Mention the pilot"), "say", "Say"},
        {R"({"kind": "pitch", "text": "x"})", QStringLiteral("pitch:x"), "pitch", "Say"},
        {R"({"kind": "ask", "text": " \n\t "})", std::nullopt, "", ""},
        {R"({"kind": "ask"})", std::nullopt, "", ""},
    });
    expectKinds<Commitment>({
        {R"({"kind": "PRICE", "text": "10% off"})", QStringLiteral("price:10% off"), "price", "Price"},
        {R"({"kind": "Date", "text": "Friday"})", QStringLiteral("date:Friday"), "date", "Date"},
        {R"({"kind": "owner", "text": "Bo"})", QStringLiteral("owner:Bo"), "owner", "Owner"},
        {R"({"kind": "security", "text": "SOC 2"})", QStringLiteral("security:SOC 2"), "security", "Security"},
        {R"({"kind": "note", "text": "n"})", QStringLiteral("note:n"), "note", "Note"},
        {R"({"kind": "promise", "text": "p", "id": "c1"})", QStringLiteral("c1"), "promise", "Decision"},
        {R"({"text": "Go ahead"})", QStringLiteral("decision:Go ahead"), "decision", "Decision"},
        {R"({"kind": "date", "text": ""})", std::nullopt, "", ""},
    });
    const auto quoted = Commitment::parse(liveJson(R"({"id": "c1", "kind": "date", "text": "Friday", "quote": "by Friday"})"));
    EXPECT_EQ(JSONValue(quoted->payload()),
              liveJson(R"({"id": "c1", "kind": "date", "text": "Friday", "quote": "by Friday"})"));
    const auto unquoted = Commitment::parse(liveJson(R"({"id": "c2", "text": "Go"})"));
    EXPECT_EQ(JSONValue(unquoted->payload()), liveJson(R"({"id": "c2", "kind": "decision", "text": "Go"})"));
}

TEST(SpeakerSuggestion, RequiredNamesAndConfidence) {
    EXPECT_FALSE(SpeakerSuggestion::parse(liveJson(R"({"speaker": "", "name": "Ana"})")));
    EXPECT_FALSE(SpeakerSuggestion::parse(liveJson(R"({"speaker": "S1"})")));
    struct Case {
        const char* confidence; // the member's JSON, or nullptr for none
        double expected;
    };
    const std::vector<Case> cases = {
        {nullptr, 0.7},   {"0.93", 0.93},   {R"("0.4")", 0.4}, {R"("high")", 0.7}, {R"(" 0.4")", 0.7},
        {"1.5", 1.5},     {R"("1e999")", 0.7}, {R"("nan")", 0.7}, {"true", 0.7},     {R"("-2")", -2},
        {R"("+.5")", 0.5}, {R"("")", 0.7},
    };
    for (const Case& c : cases) {
        const QString json = c.confidence ? QStringLiteral(R"({"speaker": "S1", "name": "Ana", "confidence": %1})").arg(c.confidence)
                                          : QStringLiteral(R"({"speaker": "S1", "name": "Ana"})");
        SCOPED_TRACE(json.toStdString());
        const auto s = SpeakerSuggestion::parse(liveJson(json.toUtf8().constData()));
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ(s->confidence, c.expected);
    }
    const auto full = SpeakerSuggestion::parse(liveJson(R"({"speaker": "S2", "name": "Bo", "quote": "I'm Bo", "on_roster": "Yes"})"));
    EXPECT_EQ(full->id(), "S2");
    EXPECT_EQ(full->quote, "I'm Bo");
    EXPECT_TRUE(full->onRoster);
}

TEST(AttendeeSuggestion, RequiredMembersAndDetail) {
    EXPECT_FALSE(AttendeeSuggestion::parse(liveJson(R"({"name": "Ana"})")));
    EXPECT_FALSE(AttendeeSuggestion::parse(liveJson(R"({"key": "k", "name": ""})")));
    EXPECT_EQ(AttendeeSuggestion::parse(liveJson(R"({"key": "", "name": "Ana"})"))->key, "");
    struct Case {
        const char* title;
        const char* company;
        const char* detail;
    };
    for (const Case& c : {Case{"CTO", "Acme", "CTO · Acme"}, Case{"", "Acme", "Acme"}, Case{"CTO", "", "CTO"}, Case{"", "", ""}}) {
        const AttendeeSuggestion s{"k", "Ana", c.title, c.company, ""};
        EXPECT_EQ(s.detail(), QString::fromUtf8(c.detail));
    }
}

TEST_F(LiveLabels, RoomAttendeeRosterKeys) {
    struct Case {
        const char* json;
        std::optional<QString> key; // absent: not an attendee
        QString name;
        QString email;
        QString displayName;
    };
    const std::vector<Case> cases = {
        {R"({"name": "   "})", QStringLiteral("name:"), "", "", "Guest"},
        {R"({"name": " Ana Lima ", "email": " Ana@Example.COM "})", QStringLiteral("email:ana@example.com"), "Ana Lima",
         "ana@example.com", "Ana Lima"},
        {R"({"name": "Ünal ÖZ"})", QStringLiteral("name:ünal öz"), "Ünal ÖZ", "", "Ünal ÖZ"},
        {R"({"email": "Bo@x.io"})", QStringLiteral("email:bo@x.io"), "", "bo@x.io", "bo@x.io"},
        {R"({"name": "", "email": ""})", std::nullopt, "", "", ""},
        {R"({"name": 5, "email": null})", std::nullopt, "", "", ""},
        {R"("Ana")", std::nullopt, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto a = RoomAttendee::parse(liveJson(c.json));
        ASSERT_EQ(a.has_value(), c.key.has_value());
        if (!a) continue;
        EXPECT_EQ(a->key(), *c.key);
        EXPECT_EQ(a->name, c.name);
        EXPECT_EQ(a->email, c.email);
        EXPECT_EQ(a->displayName(), c.displayName);
        EXPECT_EQ(a->source, "meeting");
        EXPECT_EQ(a->userId, std::nullopt);
    }
    // Hashable over all five fields: equal entries collapse in a set, a changed field does not.
    const RoomAttendee ana = *RoomAttendee::parse(liveJson(R"({"name": "Ana", "source": "zoom"})"));
    RoomAttendee linked = ana;
    linked.userId = QStringLiteral("u1");
    EXPECT_EQ((QSet<RoomAttendee>{ana, ana, linked}).size(), 2);
}

} // namespace
} // namespace pemmo

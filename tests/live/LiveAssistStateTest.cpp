#include <QFile>
#include <gtest/gtest.h>
#include <vector>

#include "live/LiveAssistState.h"
#include "live/LiveTestSupport.h"
#include "live/Participant.h"
#include "live/Utterance.h"
#include "support/TestSupport.h"

using pemmo::test::liveJson;

namespace pemmo {
namespace {

JSONValue liveFixture(const char* name) {
    QFile file(test::sourceDir() + u"/tests/live/" + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("missing fixture ") + name);
    auto value = parseJSON(file.readAll());
    if (!value) throw std::runtime_error(std::string("fixture is not JSON: ") + name);
    return *value;
}

LiveAssistState stateWith(const char* members) {
    LiveAssistState state;
    state.merge(liveJson(members));
    return state;
}

// The frame identities in stored order, including ones the reader would skip.
QStringList storedFrameIds(const LiveAssistState& state) {
    QStringList ids;
    // The member's value is a copy: the loop reads the array of a named one, not of a temporary
    // gone before the first turn.
    const JSONValue frames = state.raw().value(QStringLiteral("screen_frames"));
    for (const JSONValue& frame : frames.arrayValue())
        ids.append(frame["frame_id"].stringValue().value_or(QStringLiteral("?")));
    return ids;
}

JSONValue frameAt(const QString& id, qint64 atMs, const char* kind = "slides") {
    return JSONValue::object({{"frame_id", id}, {"at_ms", atMs}, {"kind", kind}});
}

TEST(LiveAssistState, NewStateReadsEmpty) {
    const LiveAssistState state;
    EXPECT_TRUE(state.nudges().isEmpty());
    EXPECT_TRUE(state.suggestions().isEmpty());
    EXPECT_TRUE(state.commitments().isEmpty());
    EXPECT_TRUE(state.crmUpdates().isEmpty());
    EXPECT_TRUE(state.screenFrames().isEmpty());
    EXPECT_TRUE(state.speakerSuggestions().isEmpty());
    EXPECT_TRUE(state.attendeeSuggestions().isEmpty());
    EXPECT_TRUE(state.tuning().isEmpty());
    EXPECT_TRUE(state.goals().isEmpty());
    EXPECT_TRUE(state.suggestionClaims().empty());
    EXPECT_EQ(state.summary(), std::nullopt);
    EXPECT_EQ(state.currentTopic(), std::nullopt);
    EXPECT_EQ(state.currentScreen(), std::nullopt);
    EXPECT_EQ(state.screenWatching(), std::nullopt);
    EXPECT_EQ(state.confirmedCommitmentCount(), 0);
    EXPECT_EQ(state.goalsProgress(), 0);
}

TEST(LiveAssistState, ScalarReaders) {
    EXPECT_EQ(stateWith(R"({"summary": ""})").summary(), QString());
    EXPECT_EQ(stateWith(R"({"summary": 4})").summary(), std::nullopt);
    EXPECT_EQ(stateWith(R"({"current_topic": ""})").currentTopic(), std::nullopt);
    EXPECT_EQ(stateWith(R"({"current_topic": "Pricing"})").currentTopic(), QStringLiteral("Pricing"));
    EXPECT_EQ(stateWith(R"({"current_screen": {"title": "Deck"}})").currentScreen(), QStringLiteral("Deck"));
    EXPECT_EQ(stateWith(R"({"current_screen": {"title": ""}})").currentScreen(), std::nullopt);
    EXPECT_EQ(stateWith(R"({"current_screen": "Deck"})").currentScreen(), std::nullopt);

    struct Watching {
        const char* json;
        std::optional<bool> expected;
    };
    for (const Watching& c : {Watching{R"({"screen_watching": "1"})", true}, Watching{R"({"screen_watching": "on"})", false},
                              Watching{R"({"screen_watching": 0})", false}, Watching{R"({"screen_watching": [true]})", std::nullopt},
                              Watching{R"({"screen_watching": null})", std::nullopt}}) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(stateWith(c.json).screenWatching(), c.expected);
    }

    EXPECT_EQ(stateWith(R"({"goals": ["a", {"title": "b"}, {"text": 3, "title": "c"}, 4, {"text": ""}, {}]})").goals(),
              (QStringList{"a", "b", "c", ""}));
    EXPECT_TRUE(stateWith(R"({"goals": "a"})").goals().isEmpty());
    EXPECT_EQ(stateWith(R"({"goals_progress": {"a": true, "b": false, "c": "YES", "d": "no", "e": 1, "f": 0}})").goalsProgress(), 3);
    EXPECT_EQ(stateWith(R"({"goals_progress": [true, true]})").goalsProgress(), 0);
    EXPECT_EQ(stateWith(R"({"confirmed_commitments": [{"x": 1}, null]})").confirmedCommitmentCount(), 2);
    EXPECT_EQ(stateWith(R"({"confirmed_commitments": 2})").confirmedCommitmentCount(), 0);

    const auto claims = stateWith(R"({"suggestion_claims": {"s1": null, "s2": {"user_id": "u1"}, "s3": "Bo"}})").suggestionClaims();
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims.at("s2").userId, "u1");
    EXPECT_EQ(claims.at("s3"), Participant());
    EXPECT_TRUE(stateWith(R"({"suggestion_claims": ["s1"]})").suggestionClaims().empty());
}

TEST(LiveAssistState, ListsSkipInvalidItemsInOrder) {
    const LiveAssistState state = stateWith(R"({"nudges": [{"id": "a", "text": "one"}, {"id": "b"}, {"id": "c", "text": "three"}]})");
    const QList<Nudge> nudges = state.nudges();
    ASSERT_EQ(nudges.size(), 2);
    EXPECT_EQ(nudges[0].id, "a");
    EXPECT_EQ(nudges[1].id, "c");
    EXPECT_TRUE(stateWith(R"({"nudges": {"id": "a", "text": "one"}})").nudges().isEmpty());
}

TEST(LiveAssistState, MergeReplacesNamedMembersAndKeepsTheRest) {
    LiveAssistState state;
    state.merge(liveJson(R"({"type": "live_assist_update", "timestamp": "t", "session_id": "s", "summary": "first",
                            "goals": ["a"]})"));
    EXPECT_EQ(state.raw().keys(), (QStringList{"goals", "summary"}));

    // Readers are computed from the raw object each time: nothing read before goes stale.
    const LiveAssistState before = state;
    state.merge(liveJson(R"({"current_topic": "Pricing", "goals": null})"));
    EXPECT_EQ(state.summary(), QStringLiteral("first"));
    EXPECT_EQ(state.currentTopic(), QStringLiteral("Pricing"));
    EXPECT_TRUE(state.goals().isEmpty());
    EXPECT_TRUE(state.raw().contains(QStringLiteral("goals"))); // stored as null
    EXPECT_EQ(before.goals(), QStringList{"a"});               // copies are independent
    EXPECT_NE(state, before);

    for (const char* ignored : {"[1]", R"("summary")", "null"}) {
        LiveAssistState copy = state;
        copy.merge(liveJson(ignored));
        EXPECT_EQ(copy, state) << ignored;
    }
}

// The speaker suggestions are read once per change of their member, and always read as the raw
// member does now.
TEST(LiveAssistState, SpeakerSuggestionsFollowTheirMember) {
    auto fromRaw = [](const LiveAssistState& s) {
        QList<SpeakerSuggestion> out;
        const JSONValue suggestions = s.raw().value(QStringLiteral("speaker_suggestions"));
        for (const JSONValue& e : suggestions.arrayValue())
            if (auto one = SpeakerSuggestion::parse(e)) out.append(*one);
        return out;
    };
    LiveAssistState state;
    const char* steps[] = {
        R"({"speaker_suggestions": [{"speaker": "spk_1", "name": "Ada", "confidence": 0.8}, 7]})",
        R"({"summary": "unrelated"})",
        R"({"speaker_suggestions": [{"speaker": "spk_2", "name": "Bo", "confidence": 0.4},
                                    {"speaker": "spk_1", "name": "Ada L", "confidence": 0.9}]})",
        R"({"speaker_suggestions": null})",
        R"({"speaker_suggestions": [{"speaker": "spk_3", "name": "Cy", "confidence": 0.5}]})"};
    const qsizetype sizes[] = {1, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        state.merge(liveJson(steps[i]));
        EXPECT_EQ(state.speakerSuggestions(), fromRaw(state)) << steps[i];
        EXPECT_EQ(state.speakerSuggestions().size(), sizes[i]) << steps[i];
    }
    const LiveAssistState rebuilt(state.raw());
    EXPECT_EQ(rebuilt.speakerSuggestions(), state.speakerSuggestions());
    EXPECT_EQ(rebuilt, state);
}

TEST(LiveAssistState, AddScreenFrameReplacesByIdentityAndKeepsTimeOrder) {
    LiveAssistState state;
    state.addScreenFrame(frameAt("c", 300));
    state.addScreenFrame(frameAt("a", 100));
    state.addScreenFrame(frameAt("b", 200));
    EXPECT_EQ(storedFrameIds(state), (QStringList{"a", "b", "c"}));

    // A new identity at an existing time goes after the frame already there.
    state.addScreenFrame(frameAt("b2", 200));
    EXPECT_EQ(storedFrameIds(state), (QStringList{"a", "b", "b2", "c"}));

    // The same identity replaces the element, wherever its new time puts it.
    state.addScreenFrame(JSONValue::object({{"frame_id", "a"}, {"at_ms", 250}, {"title", "Deck v2"}}));
    EXPECT_EQ(storedFrameIds(state), (QStringList{"b", "b2", "a", "c"}));
    EXPECT_EQ(state.screenFrames()[2].title, "Deck v2");

    // Ignored without a string identity; stored (and skipped by the reader) with an empty one.
    const LiveAssistState unchanged = state;
    state.addScreenFrame(liveJson(R"({"frame_id": 7, "at_ms": 1})"));
    state.addScreenFrame(liveJson(R"("frame")"));
    EXPECT_EQ(state, unchanged);
    state.addScreenFrame(liveJson(R"({"frame_id": "", "at_ms": 50})"));
    EXPECT_EQ(storedFrameIds(state), (QStringList{"", "b", "b2", "a", "c"}));
    EXPECT_EQ(state.screenFrames().size(), 4);
}

TEST(LiveAssistState, AddScreenFrameKeepsForeignElementsAndSortsThemAsZero) {
    LiveAssistState state = stateWith(R"({"screen_frames": [{"frame_id": "x", "at_ms": 500}, "junk", {"frame_id": "y"},
                                                             {"frame_id": "z", "at_ms": 1e300}]})");
    state.addScreenFrame(frameAt("n", 10));
    const JSONValue::Array frames = state.raw().value(QStringLiteral("screen_frames")).arrayValue();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], JSONValue("junk"));
    EXPECT_EQ(storedFrameIds(state), (QStringList{"?", "y", "z", "n", "x"}));
}

TEST(LiveAssistState, AddScreenFrameKeepsTheLatest150) {
    LiveAssistState state;
    for (int i = 1; i <= LiveAssistState::maxScreenFrames; ++i) state.addScreenFrame(frameAt(QString::number(i), i * 1000));
    ASSERT_EQ(state.screenFrames().size(), 150);

    // The 151st frame pushes out the earliest.
    state.addScreenFrame(frameAt("new", 500000));
    QList<ScreenFrame> frames = state.screenFrames();
    ASSERT_EQ(frames.size(), 150);
    EXPECT_EQ(frames.front().frameId, "2");
    EXPECT_EQ(frames.back().frameId, "new");

    // A frame older than all 150 is dropped at once; the list is otherwise unchanged.
    const QStringList before = storedFrameIds(state);
    state.addScreenFrame(frameAt("ancient", 5));
    EXPECT_EQ(storedFrameIds(state), before);

    // Replacing an existing identity at the cap does not drop another frame.
    state.addScreenFrame(frameAt("75", 75000, "document"));
    EXPECT_EQ(state.screenFrames().size(), 150);
    EXPECT_EQ(state.screenFrames().front().frameId, "2");
}

TEST(LiveAssistState, AddScreenFrameCurrentScreenAndDigestStatus) {
    struct Case {
        const char* name;
        const char* existing;      // "current_screen" before
        const char* frame;
        const char* currentScreen; // given with the frame; "null" counts as not given
        const char* expected;      // "current_screen" after
    };
    const std::vector<Case> cases = {
        {"other kind, none given: unchanged", R"({"title": "Old"})", R"({"frame_id": "f", "kind": "other"})", "null",
         R"({"title": "Old"})"},
        {"other kind, one given", R"({"title": "Old"})", R"({"frame_id": "f", "kind": "other"})", R"({"title": "Given"})",
         R"({"title": "Given"})"},
        {"a given screen need not be an object", R"({"title": "Old"})", R"({"frame_id": "f", "kind": "slides"})", R"("Deck")",
         R"("Deck")"},
        {"no kind: the frame, completed", R"({"title": "Old"})", R"({"frame_id": "f", "title": "Deck"})", "null",
         R"({"frame_id": "f", "title": "Deck", "digest_status": "ready"})"},
        {"own digest status kept", "null", R"({"frame_id": "f", "kind": "document", "digest_status": "pending"})", "null",
         R"({"frame_id": "f", "kind": "document", "digest_status": "pending"})"},
        {"kind of another type counts as not other", R"({"title": "Old"})", R"({"frame_id": "f", "kind": 3})", "null",
         R"({"frame_id": "f", "kind": 3, "digest_status": "ready"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveAssistState state;
        state.merge(JSONValue::object({{"current_screen", liveJson(c.existing)}}));
        state.addScreenFrame(liveJson(c.frame), liveJson(c.currentScreen));
        EXPECT_EQ(state.raw().value(QStringLiteral("current_screen")), liveJson(c.expected));
        // The stored frame carries a digest status either way.
        const JSONValue stored = state.raw().value(QStringLiteral("screen_frames"))[0];
        EXPECT_TRUE(stored["digest_status"].isString());
        EXPECT_EQ(stored["frame_id"], JSONValue("f"));
    }
}

using LiveAssistStateFixture = test::LiveEnglishUser;

TEST_F(LiveAssistStateFixture, FullUpdateReadsEndToEnd) {
    const JSONValue update = liveFixture("live_assist_update.json");
    LiveAssistState state;
    state.merge(update);

    // The envelope is dropped; every other member, known or not, is kept as sent.
    EXPECT_FALSE(state.raw().contains(QStringLiteral("type")));
    EXPECT_FALSE(state.raw().contains(QStringLiteral("session_id")));
    EXPECT_EQ(state.raw().size(), update.objectValue().size() - 3);
    EXPECT_EQ(state.raw().value(QStringLiteral("scorecard")), update["scorecard"]);

    EXPECT_EQ(state.currentTopic(), QStringLiteral("Security review timeline"));
    EXPECT_TRUE(state.summary()->startsWith(u"Dana (VP Ops"));

    const QList<Nudge> nudges = state.nudges(); // 4 sent, one with an empty text
    ASSERT_EQ(nudges.size(), 3);
    EXPECT_EQ(nudges[0].id, "n_talk_ratio");
    EXPECT_EQ(nudges[0].dimension(), QStringLiteral("discovery"));
    EXPECT_EQ(nudges[1].id, "timeline|Dana mentioned a deadline twice; confirm the date.");
    EXPECT_EQ(nudges[2].id, "1042");
    EXPECT_EQ(nudges[2].supersedes, QStringList{"n_pricing_0"});

    const QList<Suggestion> suggestions = state.suggestions(); // 3 sent, one blank
    ASSERT_EQ(suggestions.size(), 2);
    EXPECT_EQ(suggestions[0].kindLabel(), "Ask");
    EXPECT_EQ(suggestions[1].id, "say:The SOC 2 Type II report is ready to share today.");
    const auto claims = state.suggestionClaims();
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims.at("s_budget").id(), "u_29cohost");

    const QList<Commitment> commitments = state.commitments(); // 3 sent, one without text
    ASSERT_EQ(commitments.size(), 2);
    EXPECT_EQ(commitments[0].kindLabel(), "Security");
    EXPECT_EQ(commitments[1].id, "date:Pilot starts April 1");
    EXPECT_EQ(state.confirmedCommitmentCount(), 2);

    const QList<CrmUpdate> crm = state.crmUpdates(); // 4 sent, one without a value
    ASSERT_EQ(crm.size(), 3);
    const JSONValue deal = state.raw().value(QStringLiteral("deal"));
    EXPECT_EQ(crm[0].displayText(deal), QString::fromUtf8("$40,000 → $48,000"));
    EXPECT_EQ(crm[1].displayText(deal), QString::fromUtf8("2026-03-31 → 2026-04-30"));
    EXPECT_EQ(crm[1].evidenceTitle, QStringLiteral("Timeline slide"));
    EXPECT_EQ(crm[2].displayText(deal), QString::fromUtf8("Proposal → Negotiation"));

    EXPECT_EQ(state.goals(), (QStringList{"Confirm budget owner", "Book the security review", "Agree on pilot scope"}));
    EXPECT_EQ(state.goalsProgress(), 2);

    const QList<ScreenFrame> frames = state.screenFrames(); // 3 sent, one with an empty identity; order as sent
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].frameId, "fr_002");
    EXPECT_EQ(frames[0].notable, (QStringList{"SSO required", ""}));
    EXPECT_EQ(frames[1].frameId, "fr_001");
    EXPECT_EQ(state.currentScreen(), QStringLiteral("Northwind security questionnaire"));
    EXPECT_EQ(state.screenWatching(), true);

    const QList<SpeakerSuggestion> speakers = state.speakerSuggestions(); // 3 sent, one without a name
    ASSERT_EQ(speakers.size(), 2);
    EXPECT_DOUBLE_EQ(speakers[0].confidence, 0.86);
    EXPECT_TRUE(speakers[0].onRoster);
    EXPECT_DOUBLE_EQ(speakers[1].confidence, 0.7);

    const QList<AttendeeSuggestion> attendees = state.attendeeSuggestions(); // 2 sent, one without a key
    ASSERT_EQ(attendees.size(), 1);
    EXPECT_EQ(attendees[0].detail(), QString::fromUtf8("Security Lead · Northwind"));

    const QList<Tuning> tuning = state.tuning(); // 2 sent, one with an empty identity
    ASSERT_EQ(tuning.size(), 1);
    EXPECT_EQ(tuning[0], (Tuning{"tu_pace", "nudge", "talk_ratio", "Fewer talk-ratio nudges", false}));

    // A new frame then sorts into the sent ones by time and becomes the current screen.
    state.addScreenFrame(liveJson(R"({"frame_id": "fr_003", "title": "Roadmap", "kind": "slides", "at_ms": 600000})"));
    EXPECT_EQ(storedFrameIds(state), (QStringList{"fr_001", "fr_003", "", "fr_002"}));
    EXPECT_EQ(state.currentScreen(), QStringLiteral("Roadmap"));
}

TEST_F(LiveAssistStateFixture, SessionStartReadsHostAndReplayedLines) {
    const JSONValue started = liveFixture("live_session_started.json");
    const Participant host = Participant::parse(started["host"]);
    EXPECT_EQ(host.id(), "u_12host");
    EXPECT_EQ(host.hostDevice, QStringLiteral("mac"));
    EXPECT_EQ(host.profileImage, QStringLiteral("https://cdn.pemmo.example/u_12.png"));

    QList<Utterance> replayed;
    for (const JSONValue& line : started["utterances"].arrayValue()) {
        if (auto utterance = Utterance::parse(line)) replayed.append(*utterance);
    }
    ASSERT_EQ(replayed.size(), 3); // 5 sent: one without an identity, one with a numeric one
    EXPECT_EQ(replayed[0], Utterance("r_0101", "Speaker 1", "Thanks for making the time, Dana.", 120000, 122400,
                                     QStringLiteral("mic"), false));
    EXPECT_EQ(replayed[1].startMs, 122900);
    EXPECT_EQ(replayed[1].source, QStringLiteral("meeting"));
    EXPECT_EQ(replayed[2].resultId(), "r_0103");
    EXPECT_EQ(replayed[2].startMs, 126000);
    EXPECT_EQ(replayed[2].endMs, 126000);
    EXPECT_FALSE(replayed[2].isPartial);
}

} // namespace
} // namespace pemmo

// What the service's messages do to the client's state and which events they report: one table,
// every row pushed through the socket of a live session.
#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

#include "live/LiveSessionFixture.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Kind = LiveSessionEvent::Kind;

QString liveLine(const QString& id, const QString& text, qint64 startMs, const char* extra = "") {
    return QStringLiteral(R"({"type":"live_transcript","result_id":"%1","text":"%2","start_ms":%3%4})")
        .arg(id, text)
        .arg(startMs)
        .arg(QString::fromUtf8(extra));
}

class LiveSessionMessagesTest : public LiveSessionFixture {
public:
    // Pushes the texts and waits until the service has delivered them all: a final status
    // message marks the end of the batch.
    void deliver(const QStringList& texts) {
        for (const QString& text : texts) module->pushText(text);
        module->pushText(R"({"type":"live_transcript_status","status":"__batch_end__"})");
        ASSERT_TRUE(waitUntil([&] {
            return !events.empty() && events.back().kind() == Kind::status && events.back().text() == "__batch_end__";
        }));
        events.pop_back();
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> result;
        for (const auto& e : events) result.push_back(e.kind());
        return result;
    }
};

struct MessageRow {
    const char* name;
    std::function<QStringList()> messages;
    std::function<void(LiveSessionMessagesTest&, LiveSessionClient&)> check;
    StartParams params = LiveSessionFixture::params();
};

TEST_F(LiveSessionMessagesTest, IncomingMessages) {
    const std::vector<MessageRow> rows = {
        {"ignored types change nothing",
         [] {
             return QStringList{R"({"type":"ready"})", R"({"type":"pong"})", R"({"type":"mystery"})", R"({"text":"x"})",
                                R"([1,2])", R"({"type":42})"};
         },
         [](auto& t, auto& c) {
             EXPECT_TRUE(t.events.empty());
             EXPECT_TRUE(c.utterances().isEmpty());
             EXPECT_EQ(c.status(), LiveSessionStatus::live());
         }},
        {"partials by source, finals replace in place",
         [] {
             return QStringList{liveLine("p1", "hel", 0, R"(,"is_partial":true)"),
                                liveLine("p2", "wor", 0, R"(,"is_partial":true,"source":"mic")"),
                                liveLine("f1", "hello", 100, R"(,"source":"mic")"),
                                liveLine("f2", "second", 200),
                                liveLine("f1", "hello again", 100, R"(,"source":"mic")"),
                                liveLine("p3", "", 0, R"(,"is_partial":true)"),
                                liveLine("f3", "", 300)};
         },
         [](auto& t, auto& c) {
             EXPECT_FALSE(c.partials().contains("mic")) << "a final line clears its source's partial";
             EXPECT_FALSE(c.partials().contains("mono")) << "an empty partial clears the stored one";
             ASSERT_EQ(c.utterances().size(), 3);
             EXPECT_EQ(c.utterances()[0].text, "hello again");
             EXPECT_EQ(c.utterances()[1].text, "second");
             EXPECT_EQ(c.utterances()[2].text, "");
             EXPECT_EQ(t.kinds(), std::vector<Kind>(7, Kind::transcript));
         }},
        {"the 601st final line removes the oldest",
         [] {
             QStringList lines;
             for (int i = 0; i < 601; ++i) lines.append(liveLine(QStringLiteral("u%1").arg(i), "x", i));
             return lines;
         },
         [](auto&, auto& c) {
             ASSERT_EQ(c.utterances().size(), 600);
             EXPECT_EQ(c.utterances().first().resultId(), "u1");
             EXPECT_EQ(c.utterances().last().resultId(), "u600");
         }},
        {"caption translations: drop rules, pruning at 601, language change",
         [] {
             QStringList m;
             m.append(R"({"type":"live_caption_translation","segment_id":"s","text":""})");
             m.append(R"({"type":"live_caption_translation","segment_id":7,"text":"hola"})");
             for (int i = 0; i < 3; ++i) m.append(liveLine(QStringLiteral("u%1").arg(i), "x", i));
             // u1 and u2 have translations among the first 600; u0 has none.
             for (int i = 0; i < 600; ++i)
                 m.append(QStringLiteral(R"({"type":"live_caption_translation","segment_id":"%1","text":"t"})")
                              .arg(i == 0 ? QStringLiteral("u2") : i == 1 ? QStringLiteral("u1") : QStringLiteral("x%1").arg(i)));
             m.append(R"({"type":"live_caption_translation","segment_id":"new","text":"nuevo"})");
             return m;
         },
         [](auto& t, auto& c) {
             EXPECT_EQ(c.captionTranslations().size(), 600);
             EXPECT_FALSE(c.captionTranslations().contains("u1")) << "the oldest line that has a translation";
             EXPECT_TRUE(c.captionTranslations().contains("u2"));
             EXPECT_EQ(c.captionTranslations().value("new"), "nuevo");
             EXPECT_EQ(t.events.back().kind(), Kind::captionTranslated);
             EXPECT_EQ(t.events.back().text(), "new");
             t.deliver({R"({"type":"live_caption_language","caption_language":"es"})"});
             EXPECT_TRUE(c.captionTranslations().isEmpty());
             EXPECT_EQ(c.captionLanguage(), QStringLiteral("es"));
         }},
        {"caption pause, assist update with goals and tuning",
         [] {
             return QStringList{
                 R"({"type":"caption_translation_paused","paused":"YES"})",
                 R"({"type":"live_assist_update","summary":"So far","goals":["Close",{"text":"Price"},3],"tuning":[{"id":"t1"}],"timestamp":5})"};
         },
         [](auto& t, auto& c) {
             EXPECT_TRUE(c.captionTranslationPaused());
             EXPECT_EQ(c.assist().summary(), QStringLiteral("So far"));
             EXPECT_FALSE(c.assist().raw().contains("timestamp"));
             EXPECT_EQ(c.goals(), (QStringList{"Close", "Price"}));
             EXPECT_TRUE(c.tuningSupported());
             EXPECT_TRUE(c.pendingTuning().isEmpty());
             EXPECT_EQ(t.kinds(), std::vector<Kind>{Kind::assist});
         }},
        {"roster, presence, prompt, flare, reaction, screen frame",
         [] {
             return QStringList{
                 R"({"type":"live_roster","speaker_names":{"S1":"Ana","S2":5},"attendees":[{"name":"Ana"},{}]})",
                 R"({"type":"cockpit_presence","participants":[{"user_id":"u1","role":"host"}]})",
                 R"({"type":"cockpit_presence"})",
                 R"({"type":"host_prompt","id":"h1","text":"Ask about budget"})",
                 R"({"type":"host_prompt","id":"h2"})",
                 R"({"type":"cockpit_flare","id":"f1","note":"look","lines":[]})",
                 R"({"type":"cockpit_reaction","emoji":"🎉"})",
                 R"({"type":"live_screen_frame","frame":{"frame_id":"fr1","title":"Pricing","kind":"slide","at_ms":10}})"};
         },
         [](auto& t, auto& c) {
             EXPECT_EQ(c.speakerNames(), (QMap<QString, QString>{{"S1", "Ana"}}));
             ASSERT_EQ(c.roomAttendees().size(), 1);
             EXPECT_TRUE(c.participants().isEmpty()) << "a presence without a list empties it";
             ASSERT_EQ(c.hostPrompts().size(), 1);
             EXPECT_EQ(c.hostPrompts().first().text, "Ask about budget");
             EXPECT_EQ(c.lastFlare()->note, "look");
             EXPECT_EQ(c.lastReaction()->emoji, QString::fromUtf8("🎉"));
             EXPECT_EQ(c.assist().currentScreen(), QStringLiteral("Pricing"));
             EXPECT_EQ(t.kinds(), (std::vector<Kind>{Kind::roster, Kind::presence, Kind::presence, Kind::hostPrompt,
                                                     Kind::flare, Kind::reaction, Kind::assist}));
         }},
        {"event-only messages and their defaults",
         [] {
             return QStringList{R"({"type":"live_battle_card_event","card_id":"c1","action":"shown"})",
                                R"({"type":"live_battle_card_event","card_id":9})",
                                R"({"type":"transcript_persisted"})",
                                R"({"type":"transcript_persisted","utterance_count":"12"})"};
         },
         [](auto& t, auto&) {
             ASSERT_EQ(t.events.size(), 4u);
             EXPECT_EQ(t.events[0].text(), "c1");
             EXPECT_EQ(t.events[0].action(), "shown");
             EXPECT_EQ(t.events[1].text(), "");
             EXPECT_EQ(t.events[2].utteranceCount(), 0);
             EXPECT_EQ(t.events[3].utteranceCount(), 12);
         }},
        {"catch-up: pending keeps the earlier points",
         [] {
             return QStringList{
                 R"({"type":"catch_up_result","bullets":["  one \n"," ",2,"two"],"summary":"S1","current_topic":"Topic"})",
                 R"({"type":"catch_up_result","pending":true,"bullets":["three"],"summary":"S2"})"};
         },
         [](auto& t, auto& c) {
             ASSERT_TRUE(c.catchUp());
             EXPECT_TRUE(c.catchUp()->pending);
             EXPECT_EQ(c.catchUp()->bullets, (QStringList{"one", "two"}));
             EXPECT_EQ(c.catchUp()->summary, QStringLiteral("S2"));
             EXPECT_EQ(c.catchUp()->now, QStringLiteral("Topic"));
             EXPECT_EQ(c.catchUp()->requestedAt, t.clock.now());
             EXPECT_TRUE(t.events.empty());
         }},
        {"a second start: elapsed time, capabilities, replay keeps earlier local lines",
         [] {
             return QStringList{
                 liveLine("a", "early", 1000), liveLine("b", "replayed", 120000), liveLine("c", "late", 130000),
                 R"({"type":"live_session_started","session_id":"ls-9","resumed":true,"elapsed_seconds":-5,"capabilities":["tuning"],"methodology":"MEDDIC","scorecard_dimensions":{"a":"A","b":1},"host":{"user_id":"h"},"utterances":[{"result_id":"b","text":"replayed","start_ms":120000},{"bad":1},{"result_id":"d","text":"new","start_ms":125000}]})"};
         },
         [](auto& t, auto& c) {
             QStringList ids;
             for (const auto& u : c.utterances()) ids.append(u.resultId());
             EXPECT_EQ(ids, (QStringList{"a", "b", "d"}));
             EXPECT_EQ(c.startedAt(), t.clock.now());
             EXPECT_TRUE(c.tuningSupported());
             EXPECT_EQ(c.methodology(), QStringLiteral("MEDDIC"));
             EXPECT_EQ(c.scorecardDimensions(), (QMap<QString, QString>{{"a", "A"}}));
             EXPECT_EQ(c.host()->userId, "h");
             EXPECT_EQ(c.sessionId(), QStringLiteral("ls-9"));
             EXPECT_EQ(c.role(), "host") << "no role given: host";
             EXPECT_TRUE(c.isAudioGateOpen());
             EXPECT_TRUE(t.events.back().resumed());
         }},
        {"a joined session without a role is a viewer's",
         [] { return QStringList{R"({"type":"live_session_started"})"}; },
         [](auto&, auto& c) {
             EXPECT_EQ(c.role(), "viewer");
             EXPECT_FALSE(c.isAudioGateOpen());
         },
         LiveSessionFixture::params(true, false)},
        {"errors: only the fatal codes end the session",
         [] { return QStringList{R"({"type":"error","message":"slow_down"})", R"({"type":"error"})"}; },
         [](auto& t, auto& c) {
             EXPECT_EQ(c.status(), LiveSessionStatus::live());
             ASSERT_EQ(t.events.size(), 2u);
             EXPECT_EQ(t.events[1].text(), "error");
             t.module->pushText(R"({"type":"error","message":"no_live_session"})");
             ASSERT_TRUE(waitUntil([&] { return c.status().isFailed(); }));
             EXPECT_EQ(c.status(), LiveSessionStatus::failed("no_live_session"));
             EXPECT_FALSE(c.hasSocket());
         }},
        {"the service ends the session",
         [] { return QStringList{}; },
         [](auto& t, auto& c) {
             t.module->pushText(R"({"type":"live_session_ended"})");
             ASSERT_TRUE(waitUntil([&] { return c.status() == LiveSessionStatus::ended(); }));
             EXPECT_FALSE(c.hasSocket());
             EXPECT_EQ(t.events.back().kind(), Kind::ended);
         }},
    };

    for (const MessageRow& row : rows) {
        SCOPED_TRACE(row.name);
        client = makeClient();
        events.clear();
        goLive(row.params);
        events.clear();
        deliver(row.messages());
        row.check(*this, *client);
        client.reset();
        ASSERT_TRUE(waitUntil([&] { return module->openConnections().isEmpty(); }));
    }
}

TEST_F(LiveSessionMessagesTest, ClaimsAndPendingTuning) {
    goLive();
    std::vector<std::pair<QString, bool>> answers;
    for (const char* id : {"c1", "c2", "c3"})
        client->waitForCrmClaim(id, [&answers, id](bool granted) { answers.emplace_back(id, granted); });
    Tuning kept;
    kept.id = "keep";
    Tuning listed;
    listed.id = "t1";
    client->setPendingTuning({kept, listed});
    deliver({R"({"type":"crm_update_claim_result","id":"c1"})", R"({"type":"crm_update_claim_result","id":"c2","granted":"no"})",
             R"({"type":"crm_update_claim_result","id":"nobody"})", R"({"type":"live_assist_update","tuning":[{"id":"t1"}]})"});
    EXPECT_EQ(answers, (std::vector<std::pair<QString, bool>>{{"c1", true}, {"c2", false}}));
    ASSERT_EQ(client->pendingTuning().size(), 1);
    EXPECT_EQ(client->pendingTuning().first().id, "keep");

    // reset() answers the rest with false and keeps the connection's own state.
    client->reset();
    EXPECT_EQ(answers.back(), (std::pair<QString, bool>{"c3", false}));
    EXPECT_EQ(client->status(), LiveSessionStatus::live());
    EXPECT_TRUE(client->sessionId().has_value());
}

TEST_F(LiveSessionMessagesTest, WithoutOnEventOnlyStateChanges) {
    goLive();
    events.clear();
    client->onEvent = nullptr;
    module->pushText(R"({"type":"live_battle_card_event","card_id":"c1"})");
    module->pushText(liveLine("u1", "still stored", 0));
    ASSERT_TRUE(waitUntil([&] { return client->utterances().size() == 1; }));
    EXPECT_TRUE(events.empty());
}

// The tally the panel reads at every update stays what counting the kept lines again gives, through
// new lines, corrected ones (another speaker, another span), lines without a speaker or text, and
// the oldest lines making way.
TEST_F(LiveSessionMessagesTest, SpeakerTallyFollowsTheLines) {
    goLive();
    const char* speakers[] = {"spk_0", " spk_1\\t", "Marta", "", "spk_0", "host"};
    auto line = [&](int i, const char* speaker, const char* text) {
        return QStringLiteral(R"({"type":"live_transcript","result_id":"u%1","speaker":"%2","text":"%3","start_ms":%4,"end_ms":%5})")
            .arg(i)
            .arg(QString::fromUtf8(speaker), QString::fromUtf8(text))
            .arg(i * 1000)
            .arg(i * 1000 + 300 + (i % 7) * 100);
    };
    QStringList batch;
    for (int i = 0; i < 40; ++i) batch.append(line(i, speakers[i % 6], i % 5 == 0 ? " " : "said"));
    deliver(batch);
    EXPECT_EQ(client->speakerTally().keys(), (QStringList{"spk_0", "spk_1", "Marta", "host"}));
    EXPECT_EQ(client->speakerTally(), SpeakerTally(client->utterances()));

    // Corrections: a line moves to another speaker, another loses its text.
    deliver({line(7, "Marta", "moved"), line(8, "spk_9", ""), line(3, "spk_1", "first words")});
    EXPECT_EQ(client->speakerTally(), SpeakerTally(client->utterances()));
    EXPECT_EQ(client->speakerTally().keys().last(), "spk_9");

    // Past the kept 600: Marta (lines 2, 7) and the others lose their first lines one by one.
    for (int start = 40; start < 700; start += 110) {
        batch.clear();
        for (int i = start; i < start + 110; ++i) batch.append(line(i, speakers[(i * 5) % 6], i % 3 ? "on" : ""));
        deliver(batch);
        ASSERT_EQ(client->speakerTally(), SpeakerTally(client->utterances())) << start;
    }
    EXPECT_EQ(client->speakerTally().lineCount(), 600);
    EXPECT_EQ(client->speakerTally().speaker("spk_9"), nullptr) << "its one line made way";

    client->reset();
    EXPECT_EQ(client->speakerTally().lineCount(), 0);
    EXPECT_TRUE(client->speakerTally().keys().isEmpty());
}

TEST_F(LiveSessionMessagesTest, CaptionAndSeed) {
    struct Row {
        const char* name;
        QStringList messages;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows = {
        {"nothing", {}, std::nullopt},
        {"only a mic partial", {liveLine("p", "typing", 0, R"(,"is_partial":true,"source":"mic")")}, "typing"},
        {"a cleared meeting partial gives way to the mic partial",
         {liveLine("f", "final", 0), liveLine("p", "typing", 0, R"(,"is_partial":true,"source":"mic")"),
          liveLine("q", "talking", 0, R"(,"is_partial":true,"source":"meeting")"),
          liveLine("q", "", 0, R"(,"is_partial":true,"source":"meeting")")},
         "typing"},
        {"the meeting partial comes first", {liveLine("p", "typing", 0, R"(,"is_partial":true,"source":"mic")"),
          liveLine("q", "talking", 0, R"(,"is_partial":true,"source":"meeting")")}, "talking"},
        {"no partials: the last final line", {liveLine("f", "final", 0), liveLine("g", "later", 0)}, "later"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        client = makeClient();
        goLive();
        events.clear();
        deliver(row.messages);
        EXPECT_EQ(client->latestCaption(), row.expected);
    }

    // Seeding fills only an empty transcript, with final non-empty lines.
    client = makeClient();
    const QList<Utterance> seed{Utterance("a", "", "partial", 0, 0, std::nullopt, true),
                                Utterance("b", "", "final", 0, 0, std::nullopt, false),
                                Utterance("c", "", "", 0, 0, std::nullopt, false)};
    client->seedUtterances(seed);
    ASSERT_EQ(client->utterances().size(), 1);
    EXPECT_EQ(client->utterances().first().resultId(), "b");
    EXPECT_EQ(client->speakerTally(), SpeakerTally(client->utterances()));
    client->seedUtterances({Utterance("z", "", "other", 0, 0, std::nullopt, false)});
    EXPECT_EQ(client->utterances().first().resultId(), "b");
}

} // namespace
} // namespace pemmo::test

// The user's commands during a live session: what the development service receives, what changes
// locally at once, and how the service's answers (claims, catch-up, tuning) come back.
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include "live/LiveSessionFixture.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Commands = LiveSessionCommands;

// The assist state every command case starts from.
constexpr const char* kCommandsAssist = R"({"type":"live_assist_update",
 "summary":"Budget approved","current_topic":"Security review",
 "suggestions":[{"id":"s1","kind":"ask","text":"Who signs off?"},{"id":"s2","kind":"say","text":"Share the report"}],
 "commitments":[{"id":"c1","kind":"date","text":"Send the deck","quote":"I'll send it Friday"},
                {"id":"c2","kind":"owner","text":"Send the deck"},{"id":"c3","kind":"price","text":"Hold the price"}],
 "crm_updates":[{"id":"crm1","field":"stage","value":"negotiation"},{"id":"crm2","field":"value","value":"48000"}],
 "speaker_suggestions":[{"speaker":"Speaker 2","name":"Dana Whitfield"},{"speaker":"Speaker 3","name":"Marco Ruiz"}],
 "attendee_suggestions":[{"key":"tag:marco","name":"Marco Ruiz"},{"key":"tag:dana","name":"Dana Whitfield"}],
 "tuning":[{"id":"tu1","scope":"nudge","theme":"pace","text":"Fewer pace nudges"}],
 "nudges":[{"id":"n1","text":"Ask an open question","theme":"talk_ratio","dimension":"discovery"},
           {"id":"n2","text":"Slow down","theme":"talk_ratio"},{"id":"n3","text":"Confirm the date"}]})";

template <typename T>
QStringList commandIds(const QList<T>& items) {
    QStringList ids;
    for (const T& item : items) {
        if constexpr (requires { item.id(); })
            ids.append(item.id());
        else
            ids.append(item.id);
    }
    return ids;
}

QJsonObject commandJson(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Runs a claim without waiting for it; `result` is filled when it returns.
struct ClaimRun {
    std::shared_ptr<std::optional<bool>> result = std::make_shared<std::optional<bool>>();
    ClaimRun(LiveSessionClient& client, const QString& id) {
        [](LiveSessionClient& c, QString updateId, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await c.commands().claimCrmUpdate(updateId);
        }(client, id, result);
    }
};

class LiveSessionCommandsTest : public LiveSessionFixture {
public:
    // Everything sent before has reached the service, and everything it answered has been handled.
    void settle() {
        syncWithService();
        const int before = settledMarks();
        module->pushText(R"({"type":"live_transcript_status","status":"__settled__"})");
        ASSERT_TRUE(waitUntil([&] { return settledMarks() == before + 1; }));
    }
    int settledMarks() const {
        return int(std::count_if(events.begin(), events.end(), [](const LiveSessionEvent& e) {
            return e.kind() == LiveSessionEvent::Kind::status && e.text() == "__settled__";
        }));
    }
    // The commands the service received, test markers left out.
    QList<QJsonObject> received() const {
        QList<QJsonObject> result;
        for (const auto& command : module->commands())
            if (command.message.value(QStringLiteral("type")).toString() != u"marker") result.append(command.message);
        return result;
    }
    // A clean assist state and two host prompts, as the service sent them.
    void seed() {
        client->reset();
        module->pushText(QString::fromUtf8(kCommandsAssist));
        module->push(QJsonObject{{"type", "host_prompt"}, {"id", "hp1"}, {"text", "Ask about budget"}});
        module->push(QJsonObject{{"type", "host_prompt"}, {"id", "hp2"}, {"text", "Wrap up"}});
        settle();
        ASSERT_EQ(client->hostPrompts().size(), 2);
    }
};

struct CommandRow {
    const char* name;
    std::function<void(LiveSessionClient&)> run;
    // What the service receives, in order (JSON objects; "<uuid>" stands for a fresh identifier).
    std::vector<const char*> expected;
    // The local change, checked right after the call, before any answer could arrive.
    std::function<void(LiveSessionClient&)> check = [](LiveSessionClient&) {};
};

TEST_F(LiveSessionCommandsTest, EveryCommandAndItsLocalChange) {
    const std::vector<CommandRow> rows = {
        {"a handled suggestion leaves the list",
         [](auto& c) { c.commands().sendSuggestionAction(c.assist().suggestions()[0], "handled"); },
         {R"({"type":"suggestion_action","id":"s1","action":"handled","text":"Who signs off?"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().suggestions()), QStringList{"s2"}); }},
        {"a claimed suggestion stays",
         [](auto& c) { c.commands().sendSuggestionAction(c.assist().suggestions()[1], "claim"); },
         {R"({"type":"suggestion_action","id":"s2","action":"claim","text":"Share the report"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().suggestions()), (QStringList{"s1", "s2"})); }},
        {"dismissing a suggestion", [](auto& c) { c.commands().dismissSuggestion(c.assist().suggestions()[1]); },
         {R"({"type":"dismiss_suggestion","id":"s2","text":"Share the report"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().suggestions()), QStringList{"s1"}); }},
        {"confirming a commitment removes it and its namesakes by text",
         [](auto& c) { c.commands().resolveCommitment(c.assist().commitments()[0], Commands::CommitmentResolution::confirm); },
         {R"({"type":"confirm_commitment","id":"c1","kind":"date","text":"Send the deck","quote":"I'll send it Friday"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().commitments()), QStringList{"c3"}); }},
        {"dismissing a commitment sends no id, and no empty quote",
         [](auto& c) { c.commands().resolveCommitment(c.assist().commitments()[2], Commands::CommitmentResolution::dismiss); },
         {R"({"type":"dismiss_commitment","kind":"price","text":"Hold the price"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().commitments()), (QStringList{"c1", "c2"})); }},
        {"bookmarks with a label, without one and with an empty one",
         [](auto& c) {
             c.commands().bookmark(QStringLiteral("Pricing"), 95);
             c.commands().bookmark(std::nullopt, 0);
             c.commands().bookmark(QString(), 7);
         },
         {R"({"type":"bookmark","at_seconds":95,"label":"Pricing"})", R"({"type":"bookmark","at_seconds":0})",
          R"({"type":"bookmark","at_seconds":7,"label":""})"}},
        {"catch-up", [](auto& c) { c.commands().requestCatchUp(); }, {R"({"type":"catch_up"})"},
         [](auto& c) {
             ASSERT_TRUE(c.catchUp());
             EXPECT_TRUE(c.catchUp()->pending);
             EXPECT_EQ(c.catchUp()->summary, "Budget approved");
             EXPECT_EQ(c.catchUp()->now, "Security review");
             EXPECT_TRUE(c.catchUp()->bullets.isEmpty());
         }},
        {"removing a tuning entry", [](auto& c) { c.commands().sendTuning("tu1"); },
         {R"({"type":"remove_tuning","id":"tu1"})"}, [](auto& c) { EXPECT_TRUE(c.tunings().isEmpty()); }},
        {"a directive, trimmed; a blank one sends nothing",
         [](auto& c) {
             c.commands().sendDirective(" \n Push for a pilot\t");
             c.commands().sendDirective(" \n\t ");
         },
         {R"({"type":"directive","id":"<uuid>","text":"Push for a pilot"})"}},
        {"the CRM context at the top level, our type winning; a non-object sends nothing",
         [](auto& c) {
             c.commands().sendCrmContext(liveJson(R"({"deal_id":"d1","amount":48000,"type":"deal","contacts":[{"name":"Dana"}]})"));
             c.commands().sendCrmContext(liveJson(R"(["d1"])"));
         },
         {R"({"type":"crm_context","deal_id":"d1","amount":48000,"contacts":[{"name":"Dana"}]})"}},
        {"naming a speaker, then clearing the name",
         [](auto& c) {
             c.commands().setSpeakerName("Speaker 2", "  Dana ");
             EXPECT_EQ(commandIds(c.assist().speakerSuggestions()), QStringList{"Speaker 3"});
             c.commands().setSpeakerName("Speaker 7", "Lee");
             c.commands().setSpeakerName("Speaker 3", "   ");
         },
         {R"({"type":"speaker_names","names":{"Speaker 2":"Dana"}})",
          R"({"type":"speaker_names","names":{"Speaker 2":"Dana","Speaker 7":"Lee"}})",
          R"({"type":"speaker_names","names":{"Speaker 2":"Dana","Speaker 7":"Lee"}})"},
         [](auto& c) {
             EXPECT_EQ(c.speakerNames(), (QMap<QString, QString>{{"Speaker 2", "Dana"}, {"Speaker 7", "Lee"}}));
             EXPECT_EQ(commandIds(c.assist().speakerSuggestions()), QStringList{"Speaker 3"})
                 << "a blank name leaves the suggestions alone";
         }},
        {"attendees: one per key, the first winning; names only when not empty",
         [](auto& c) {
             auto attendee = [](const char* name, const char* email, const char* source = "meeting") {
                 RoomAttendee a;
                 a.name = name;
                 a.email = email;
                 a.source = source;
                 return a;
             };
             c.commands().sendAttendees({attendee("Dana", "dana@northwind.example", "calendar"),
                                         attendee("Dana W", "DANA@Northwind.example"), attendee("", "ops@northwind.example"),
                                         attendee("Marco Ruiz", ""), attendee("marco ruiz", "")});
             c.commands().sendAttendees({});
         },
         {R"({"type":"attendees","attendees":[{"name":"Dana","email":"dana@northwind.example","source":"calendar"},
              {"name":"","email":"ops@northwind.example","source":"meeting"},{"name":"Marco Ruiz","email":"","source":"meeting"}],
              "names":["Dana","Marco Ruiz"]})",
          R"({"type":"attendees","attendees":[],"names":[]})"}},
        {"dismissing a speaker suggestion",
         [](auto& c) { c.commands().dismissSpeakerSuggestion(c.assist().speakerSuggestions()[1]); },
         {R"({"type":"dismiss_speaker_suggestion","speaker":"Speaker 3","name":"Marco Ruiz"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().speakerSuggestions()), QStringList{"Speaker 2"}); }},
        {"dismissing one attendee suggestion", [](auto& c) { c.commands().dismissAttendeeSuggestion("tag:marco"); },
         {R"({"type":"dismiss_attendee_suggestion","key":"tag:marco"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().attendeeSuggestions()), QStringList{"tag:dana"}); }},
        {"dismissing every attendee suggestion", [](auto& c) { c.commands().dismissAttendeeSuggestion(std::nullopt); },
         {R"({"type":"dismiss_attendee_suggestion","all":true})"},
         [](auto& c) {
             EXPECT_TRUE(c.assist().attendeeSuggestions().isEmpty());
             EXPECT_TRUE(c.assist().raw().value("attendee_suggestions").isArray());
         }},
        {"a host prompt is dismissed locally only", [](auto& c) { c.commands().dismissHostPrompt("hp1"); }, {},
         [](auto& c) { EXPECT_EQ(commandIds(c.hostPrompts()), QStringList{"hp2"}); }},
        {"the caption language, and none as the empty text",
         [](auto& c) {
             c.commands().setCaptionLanguage(QStringLiteral("de"));
             c.commands().setCaptionLanguage(std::nullopt);
         },
         {R"({"type":"set_caption_language","language":"de"})", R"({"type":"set_caption_language","language":""})"},
         [](auto& c) { EXPECT_EQ(c.captionLanguage(), std::nullopt) << "only the service's answer sets it"; }},
        {"a CRM claim waits for the service", [](auto& c) { ClaimRun run(c, "crm1"); },
         {R"({"type":"crm_update_claim","id":"crm1"})"}, [](auto& c) { EXPECT_EQ(c.waitingCrmClaims(), 1); }},
        {"an applied CRM update",
         [](auto& c) { c.commands().resolveCrmUpdate("crm1", Commands::CrmResolution::applied); },
         {R"({"type":"crm_update_applied","id":"crm1"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().crmUpdates()), QStringList{"crm2"}); }},
        {"a dismissed CRM update",
         [](auto& c) { c.commands().resolveCrmUpdate("crm2", Commands::CrmResolution::dismissed); },
         {R"({"type":"dismiss_crm_update","id":"crm2"})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().crmUpdates()), QStringList{"crm1"}); }},
        {"fewer like a nudge: its theme goes with it",
         [](auto& c) {
             const QString id = c.commands().tuneFewer(c.assist().nudges()[0]);
             ASSERT_EQ(c.pendingTuning().size(), 1);
             EXPECT_EQ(c.pendingTuning()[0].id, id);
         },
         {R"({"type":"tune_fewer","tuning_id":"<uuid>","scope":"nudge","id":"n1","text":"Ask an open question",
              "theme":"talk_ratio","dimension":"discovery"})"},
         [](auto& c) {
             EXPECT_EQ(commandIds(c.assist().nudges()), QStringList{"n3"});
             const Tuning& entry = c.pendingTuning()[0];
             EXPECT_EQ(entry.scope, "nudge");
             EXPECT_EQ(entry.theme, "talk_ratio");
             EXPECT_EQ(entry.text, "Ask an open question");
             EXPECT_TRUE(entry.pending);
         }},
        {"fewer like a nudge without a theme", [](auto& c) { c.commands().tuneFewer(c.assist().nudges()[2]); },
         {R"({"type":"tune_fewer","tuning_id":"<uuid>","scope":"nudge","id":"n3","text":"Confirm the date","theme":""})"},
         [](auto& c) { EXPECT_EQ(commandIds(c.assist().nudges()), (QStringList{"n1", "n2"})); }},
        {"a flare quotes the last three lines; none gives an empty list",
         [](auto& c) {
             QList<Flare::Line> lines;
             for (const char* text : {"one", "two", "three", "four", "five"}) lines.append(Flare::Line{"Dana", text});
             c.commands().sendFlare(lines, "Listen to this");
             c.commands().sendFlare({}, "");
         },
         {R"({"type":"flare","note":"Listen to this","lines":[{"speaker":"Dana","text":"three"},
              {"speaker":"Dana","text":"four"},{"speaker":"Dana","text":"five"}]})",
          R"({"type":"flare","note":"","lines":[]})"}},
    };

    goLive();
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        seed();
        const qsizetype before = received().size();
        row.run(*client);
        row.check(*client);
        settle();

        const QList<QJsonObject> got = received().mid(before);
        ASSERT_EQ(got.size(), qsizetype(row.expected.size()));
        for (size_t i = 0; i < row.expected.size(); ++i) {
            QJsonObject actual = got[qsizetype(i)];
            // A fresh identifier is a UUID without braces; the rest is compared as it stands.
            for (const char* member : {"id", "tuning_id"}) {
                if (commandJson(row.expected[i]).value(member) != "<uuid>") continue;
                const QString id = actual.value(member).toString();
                EXPECT_EQ(QUuid::fromString(id).toString(QUuid::WithoutBraces), id) << member;
                EXPECT_FALSE(QUuid::fromString(id).isNull()) << member;
                actual.insert(member, "<uuid>");
            }
            EXPECT_EQ(actual, commandJson(row.expected[i])) << QJsonDocument(actual).toJson().toStdString();
        }
    }
    EXPECT_EQ(client->waitingCrmClaims(), 0) << "the service granted the table's claim";
}

// The service's answers to the commands that have one.
TEST_F(LiveSessionCommandsTest, AnswersFromTheService) {
    goLive();
    seed();

    // The caption language is published when the service confirms it.
    client->commands().setCaptionLanguage(QStringLiteral("fr"));
    settle();
    EXPECT_EQ(client->captionLanguage(), "fr");
    client->commands().setCaptionLanguage(std::nullopt);
    settle();
    EXPECT_EQ(client->captionLanguage(), std::nullopt);

    // A tuning request is shown once while pending, and once after the service lists it.
    const QString tuningId = client->commands().tuneFewer(client->assist().nudges()[0]);
    EXPECT_EQ(commandIds(client->tunings()), (QStringList{"tu1", tuningId}));
    settle();
    EXPECT_TRUE(client->pendingTuning().isEmpty());
    ASSERT_EQ(commandIds(client->tunings()), QStringList{tuningId});
    EXPECT_FALSE(client->tunings()[0].pending);
    EXPECT_EQ(client->tunings()[0].theme, "talk_ratio");
}

TEST_F(LiveSessionCommandsTest, HostsAreTheHostAndTheCoHost) {
    goLive();
    for (const auto& [role, host] : std::vector<std::pair<const char*, bool>>{
             {"co_host", true}, {"viewer", false}, {"hostess", false}, {"host", true}}) {
        SCOPED_TRACE(role);
        module->push(QJsonObject{{"type", "live_session_started"}, {"role", role}});
        settle();
        EXPECT_EQ(client->isHost(), host);
    }
}

TEST_F(LiveSessionCommandsTest, CatchUpKeepsItsRequestTimeAndPointsUntilFinal) {
    module->catchUpPending = QJsonObject{{"pending", true}, {"summary", "Still thinking"}, {"bullets", QJsonArray{"draft"}}};
    module->catchUpFinal = QJsonObject{{"summary", "Budget agreed"}, {"current_topic", "Pilot"},
                                       {"bullets", QJsonArray{" Budget is approved ", "", "Pilot in April"}}};
    module->catchUpFinalDelay = std::nullopt;
    goLive();

    client->commands().requestCatchUp();
    const QDateTime requestedAt = client->catchUp()->requestedAt;
    EXPECT_EQ(requestedAt, clock.now());
    clock.advance(2s);
    settle();
    ASSERT_TRUE(client->catchUp());
    EXPECT_TRUE(client->catchUp()->pending);
    EXPECT_EQ(client->catchUp()->summary, "Still thinking");
    EXPECT_TRUE(client->catchUp()->bullets.isEmpty()) << "a pending answer keeps the points";
    EXPECT_EQ(client->catchUp()->requestedAt, requestedAt);

    ASSERT_EQ(module->finishCatchUps(), 1);
    settle();
    const LiveCatchUp final = *client->catchUp();
    EXPECT_FALSE(final.pending);
    EXPECT_EQ(final.summary, "Budget agreed");
    EXPECT_EQ(final.now, "Pilot");
    EXPECT_EQ(final.bullets, (QStringList{"Budget is approved", "Pilot in April"}));
    EXPECT_EQ(final.requestedAt, requestedAt);

    // A later pending answer keeps the points it has.
    module->push(QJsonObject{{"type", "catch_up_result"}, {"pending", true}, {"bullets", QJsonArray{"other"}}});
    settle();
    EXPECT_EQ(client->catchUp()->bullets, final.bullets);
}

TEST_F(LiveSessionCommandsTest, CrmClaims) {
    using Answer = dev::LiveSessionModule::ClaimAnswer;
    struct Row {
        const char* name;
        Answer answer;
        bool granted;
    };
    goLive();
    for (const Row& row : std::vector<Row>{{"granted", Answer::granted, true},
                                           {"refused", Answer::refused, false},
                                           {"granted when the answer leaves it out", Answer::withoutGranted, true}}) {
        SCOPED_TRACE(row.name);
        module->claimAnswer = row.answer;
        ClaimRun claim(*client, "crm1");
        ASSERT_TRUE(waitUntil([&] { return claim.result->has_value(); }));
        EXPECT_EQ(**claim.result, row.granted);
        EXPECT_EQ(client->waitingCrmClaims(), 0);
    }

    module->claimAnswer = Answer::silent;
    {
        SCOPED_TRACE("unanswered: granted after 3 s");
        ClaimRun claim(*client, "crm1");
        settle();
        clock.advance(2999ms);
        EXPECT_FALSE(claim.result->has_value());
        clock.advance(1ms);
        EXPECT_EQ(*claim.result, true);
        EXPECT_EQ(client->waitingCrmClaims(), 0);
    }
    {
        SCOPED_TRACE("a newer claim refuses the older one, and the older one's time limit is not its own");
        ClaimRun first(*client, "crm1");
        clock.advance(2s);
        ClaimRun second(*client, "crm1");
        EXPECT_EQ(*first.result, false);
        clock.advance(1500ms);
        EXPECT_FALSE(second.result->has_value());
        clock.advance(1500ms);
        EXPECT_EQ(*second.result, true);
        EXPECT_EQ(client->waitingCrmClaims(), 0);
    }
    {
        SCOPED_TRACE("reset refuses");
        ClaimRun a(*client, "crm1");
        ClaimRun b(*client, "crm2");
        client->reset();
        EXPECT_EQ(*a.result, false);
        EXPECT_EQ(*b.result, false);
        EXPECT_EQ(client->waitingCrmClaims(), 0);
        clock.advance(5s);
        EXPECT_EQ(*a.result, false);
    }
    {
        SCOPED_TRACE("destruction refuses");
        ClaimRun a(*client, "crm1");
        ClaimRun b(*client, "crm2");
        client.reset();
        ASSERT_TRUE(waitUntil([&] { return a.result->has_value() && b.result->has_value(); }));
        EXPECT_EQ(*a.result, false);
        EXPECT_EQ(*b.result, false);
        clock.advance(5s);
    }
    {
        SCOPED_TRACE("not live: granted at once, nothing sent");
        client = makeClient();
        const qsizetype before = module->commands("crm_update_claim").size();
        ClaimRun claim(*client, "crm1");
        EXPECT_EQ(*claim.result, true);
        EXPECT_EQ(client->waitingCrmClaims(), 0);
        EXPECT_EQ(module->commands("crm_update_claim").size(), before);
    }
}

TEST_F(LiveSessionCommandsTest, DirectiveIsCutAtWholeCharacters) {
    // 450 characters; the 300th lies outside the Basic Multilingual Plane (two UTF-16 units).
    const QString face = QString::fromUcs4(U"\U0001F600");
    const QString text = QString(299, QLatin1Char('a')) + face + QString(150, QLatin1Char('b'));
    ASSERT_EQ(text.toUcs4().size(), 450);
    goLive();
    client->commands().sendDirective(text);
    settle();

    const auto frames = sent("directive");
    ASSERT_EQ(frames.size(), 1);
    QByteArray raw;
    for (const auto& f : liveFrames(false))
        if (f.json().value("type") == "directive") raw = f.data;
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict.decode(raw);
    EXPECT_FALSE(strict.hasError()) << "the frame is valid UTF-8";
    EXPECT_TRUE(decoded.contains(face));
    const QString cut = frames[0].value("text").toString();
    EXPECT_EQ(cut.toUcs4().size(), 300);
    EXPECT_EQ(cut, QString(299, QLatin1Char('a')) + face);
    EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter));
}

TEST_F(LiveSessionCommandsTest, CommandsWhileReconnectingAreDroppedAndTheirLocalChangeStays) {
    goLive();
    seed();
    const qsizetype before = received().size();
    module->dropConnections();
    ASSERT_TRUE(waitForStatus(LiveSessionStatus::reconnecting()));
    ASSERT_FALSE(client->hasSocket());

    client->commands().dismissSuggestion(client->assist().suggestions()[0]);
    client->commands().setSpeakerName("Speaker 2", "Dana");
    client->commands().sendDirective("Push for a pilot");
    client->commands().requestCatchUp();
    ClaimRun claim(*client, "crm1");
    EXPECT_EQ(*claim.result, true) << "granted at once while not live";
    EXPECT_EQ(client->catchUp(), std::nullopt);

    // The first reconnect comes within 0.8 s plus at most 0.4 s of jitter.
    clock.advance(1300ms);
    ASSERT_TRUE(waitForStatus(LiveSessionStatus::live()));
    settle();
    EXPECT_EQ(received().size(), before) << "nothing was queued for the new socket";
    EXPECT_EQ(commandIds(client->assist().suggestions()), QStringList{"s2"});
    EXPECT_EQ(client->speakerNames().value("Speaker 2"), "Dana");
    EXPECT_EQ(client->waitingCrmClaims(), 0);
}

} // namespace
} // namespace pemmo::test

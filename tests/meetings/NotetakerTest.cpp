// The notetaker records, stages and sentences, and the notetaker client against the development
// service's notetaker.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "devservice/modules/Auth.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/Notetaker.h"
#include "foundation/APIError.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "meetings/CaptureMethod.h"
#include "meetings/NotetakerBot.h"
#include "meetings/NotetakerService.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "DevServiceApi.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

const QString kNotetakerSendRoute = QStringLiteral("/recall/bot/event/{event_id}");

JSONValue notetakerJson(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

NotetakerBot botWithStatus(const QString& status, const QString& name = NotetakerBot::defaultBotName()) {
    NotetakerBot bot;
    bot.id = QStringLiteral("b1");
    bot.status = status;
    bot.botName = name;
    return bot;
}

// ---- Records

TEST(NotetakerBotTest, ReadsOnlyObjectsWithAnIdentifierAndFallsBackPerMember) {
    for (const char* unreadable : {R"({"status": "done"})", R"({"recall_bot_id": ""})", R"({"recall_bot_id": 7})",
                                   R"(["x"])", "null"})
        EXPECT_FALSE(NotetakerBot::parse(notetakerJson(unreadable))) << unreadable;

    const auto bare = NotetakerBot::parse(notetakerJson(R"({"recall_bot_id": "b1", "meeting_url": 5, "bot_name": null})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, "created");
    EXPECT_EQ(bare->stage(), NotetakerStage::sent);
    EXPECT_EQ(bare->statusDetail(), "Pemmo Notetaker is on its way to the meeting.");
    EXPECT_EQ(bare->botName, "Pemmo Notetaker");
    EXPECT_EQ(bare->meetingUrl, "");
    EXPECT_EQ(bare->platform(), std::nullopt);
    EXPECT_TRUE(bare->participants.isEmpty());

    const auto full = NotetakerBot::parse(notetakerJson(R"({
        "recall_bot_id": "b2", "event_id": "", "status": "IN_Call_Recording", "bot_name": "Ada's notes",
        "meeting_url": "https://Acme.Zoom.us/j/1", "created_at": "2026-01-05T09:00:00Z",
        "recording_started_at": "not a date", "event_start_time": "2026-01-05T09:00:00.250Z",
        "completion_reason": "owner_no_show", "dispatched_by_name": "Ada",
        "participants": [{"name": "Ada", "email": "ada@x.test", "left": "YES"}, {"name": ""}, {"email": "x@y"},
                         "Bob", {"name": "Bob", "left": 0}]})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->eventId, QString(""));
    EXPECT_EQ(full->status, "in_call_recording");
    EXPECT_EQ(full->stage(), NotetakerStage::recording);
    EXPECT_EQ(full->platform(), MeetingLink::Platform::zoom);
    EXPECT_EQ(full->createdAt, QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(full->recordingStartedAt, std::nullopt);
    EXPECT_EQ(full->eventStart, QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(full->completionReason, "owner_no_show");
    const QList<NotetakerBot::Participant> people{{"Ada", QString("ada@x.test"), true}, {"Bob", std::nullopt, false}};
    EXPECT_EQ(full->participants, people);
}

TEST(NotetakerBotTest, FlagsReadOneWay) {
    const std::pair<const char*, bool> cases[] = {
        {R"(true)", true},   {R"("YES")", true}, {R"(1)", true},    {R"("1")", true}, {R"("True")", true},
        {R"(false)", false}, {R"("no")", false}, {R"(0)", false},   {R"(null)", false}, {R"([true])", false},
        {R"("on")", false},
    };
    for (const auto& [value, expected] : cases) {
        const QByteArray text = QByteArray(R"({"recall_bot_id": "b", "paused": )") + value + R"(, "shared": )" + value + "}";
        const auto bot = NotetakerBot::parse(parseJSON(text).value());
        ASSERT_TRUE(bot) << value;
        EXPECT_EQ(bot->paused, expected) << value;
        EXPECT_EQ(bot->shared, expected) << value;
    }
}

TEST(NotetakerBotTest, StatusSetsAndStages) {
    EXPECT_EQ(NotetakerBot::activeStatuses().size(), 10);
    EXPECT_EQ(NotetakerBot::terminalStatuses().size(), 6);
    EXPECT_TRUE(NotetakerBot::activeStatuses().contains("cancel_requested"));
    EXPECT_TRUE(NotetakerBot::terminalStatuses().contains("cancel_requested"));

    const std::pair<const char*, NotetakerStage> cases[] = {
        {"created", NotetakerStage::sent},          {"ready", NotetakerStage::sent},
        {"fatal", NotetakerStage::sent},            {"cancel_requested", NotetakerStage::sent},
        {"something_new", NotetakerStage::sent},    {"joining_call", NotetakerStage::joining},
        {"in_waiting_room", NotetakerStage::waiting}, {"in_call_not_recording", NotetakerStage::waiting},
        {"recording_permission_allowed", NotetakerStage::waiting},
        {"recording_permission_denied", NotetakerStage::waiting},
        {"In_Call_Recording", NotetakerStage::recording}, {"leaving_call", NotetakerStage::processing},
        {"call_ended", NotetakerStage::processing}, {"done", NotetakerStage::processing},
        {"analysis_done", NotetakerStage::processing}, {"processed", NotetakerStage::processing},
    };
    for (const auto& [status, stage] : cases) EXPECT_EQ(NotetakerStages::forStatus(status), stage) << status;

    EXPECT_LT(NotetakerStage::waiting, NotetakerStage::recording);
    EXPECT_EQ(NotetakerStages::fromRaw(5), NotetakerStage::notesReady);
    EXPECT_EQ(NotetakerStages::fromRaw(6), std::nullopt);
    EXPECT_EQ(NotetakerStages::fromRaw(-1), std::nullopt);
    QStringList titles;
    for (NotetakerStage stage : NotetakerStages::all()) titles.append(NotetakerStages::title(stage));
    EXPECT_EQ(titles, QStringList({"Sent", "Joining", "Awaiting host", "Recording", "Processing", "Notes ready"}));
}

TEST(NotetakerBotTest, StatusSentences) {
    L10n::setLanguage(QStringLiteral("en"));
    const QString name = QStringLiteral("Ada's notes");
    struct Case {
        const char* status;
        bool waitingLong;
        std::optional<QString> sentence;
    };
    const Case cases[] = {
        {"ready", false, QString("Pemmo Notetaker is on its way to the meeting.")},
        {"joining_call", false, QString("Joining the call as “Ada's notes”.")},
        {"in_waiting_room", false, QString("In the waiting room. The host needs to let “Ada's notes” in.")},
        {"in_waiting_room", true, QString("Still in the waiting room — ask the host to admit “Ada's notes”.")},
        {"in_call_not_recording", false, QString("In the meeting, waiting for recording to start. Ask the host to allow recording.")},
        {"recording_permission_allowed", true, QString("In the meeting, waiting for recording to start. Ask the host to allow recording.")},
        {"recording_permission_denied", false, QString("The meeting host declined recording permission — the notetaker is in the call but cannot record.")},
        {"fatal", false, QString("The notetaker couldn't complete this meeting. Send it again to retry.")},
        {"cancel_requested", false, QString("Notetaker cancelled.")},
        {"done", false, {}},
        {"in_call_recording", false, {}},
        {"something_new", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(botWithStatus(c.status, name).statusDetail(c.waitingLong), c.sentence) << c.status;
    // A name holding a format mark is shown as written.
    EXPECT_EQ(botWithStatus("joining_call", "%@ 100%").statusDetail(), "Joining the call as “%@ 100%”.");
}

TEST(NotetakerBotTest, ElapsedSecondsOnTheClock) {
    test::ManualClock clock;
    NotetakerBot bot = botWithStatus("in_call_recording");
    EXPECT_EQ(bot.elapsedSeconds(clock.now()), 0);

    bot.createdAt = clock.now();
    clock.advance(1500ms);
    EXPECT_EQ(bot.elapsedSeconds(clock.now()), 2);
    clock.advance(900ms);
    EXPECT_EQ(bot.elapsedSeconds(clock.now()), 2);

    bot.recordingStartedAt = clock.now().addSecs(10); // the recording start wins, and lies ahead
    EXPECT_EQ(bot.elapsedSeconds(clock.now()), 0);
    clock.advance(70s);
    EXPECT_EQ(bot.elapsedSeconds(clock.now()), 60);
}

TEST(CaptureMethodTest, StoredPreferenceAndLabels) {
    test::TempDefaults defaults;
    EXPECT_EQ(CaptureMethods::stored(*defaults), CaptureMethod::mac);
    for (const auto& [raw, method] : {std::pair{"notetaker", CaptureMethod::notetaker}, std::pair{"Notetaker", CaptureMethod::mac},
                                      std::pair{"mac", CaptureMethod::mac}, std::pair{"", CaptureMethod::mac}}) {
        defaults->set(CaptureMethods::storageKey, QString::fromLatin1(raw));
        EXPECT_EQ(CaptureMethods::stored(*defaults), method) << raw;
    }
    EXPECT_EQ(CaptureMethods::fromRaw("notetaker"), CaptureMethod::notetaker);
    EXPECT_EQ(CaptureMethods::fromRaw("Mac"), std::nullopt);
    EXPECT_EQ(CaptureMethods::joinTitle(CaptureMethod::notetaker), "Join & send notetaker");
    EXPECT_EQ(CaptureMethods::joinTitle(CaptureMethod::mac), "Join & listen");
}

TEST(NotetakerCaptionsTest, PositionsCountDroppedLinesAndMarksFallBack) {
    const auto lines = NotetakerService::captionUtterances(notetakerJson(R"([
        {"text": " \n\t ", "ts": 1},
        {"text": "  Hello there\n", "ts": 12345, "speaker": "Ada"},
        "not a caption",
        {"text": "No mark"},
        {"text": "Text mark", "ts": "00:01", "speaker": 3},
        {"ts": 9}])"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].resultId(), "caption-12345-1");
    EXPECT_EQ(lines[0].speaker, "Ada");
    EXPECT_EQ(lines[0].text, "Hello there");
    EXPECT_EQ(lines[0].startMs, 0);
    EXPECT_EQ(lines[0].endMs, 0);
    EXPECT_FALSE(lines[0].isPartial);
    EXPECT_EQ(lines[0].source, std::nullopt);
    EXPECT_EQ(lines[1].resultId(), "caption--3");
    EXPECT_EQ(lines[1].speaker, "Speaker");
    EXPECT_EQ(lines[2].resultId(), "caption-00:01-4");
    EXPECT_EQ(lines[2].speaker, "Speaker");
    EXPECT_EQ(NotetakerService::captionUtterance(notetakerJson(R"({"text": "x"})"), 0)->resultId(), "caption--0");
}

// ---- The client against the development service

class NotetakerServiceTest : public ::testing::Test {
protected:
    NotetakerServiceTest() {
        L10n::setLanguage(QStringLiteral("en"));
        module = dev::NotetakerModule::of(env.dev.service());
        calendar = dev::CalendarModule::of(env.dev.service());
        calendar->setEvents({
            QJsonObject{{"event_id", "ev-zoom"}, {"title", "Pipeline review"}, {"meeting_url", "https://zoom.us/j/1"}},
            QJsonObject{{"event_id", "ev-bare"}, {"title", "Desk time"}},
        });
    }

    dev::DevService& dev() { return env.dev.service(); }

    test::DevServiceApi env;
    dev::NotetakerModule* module = nullptr;
    dev::CalendarModule* calendar = nullptr;
    NotetakerService service{*env.api};
};

TEST_F(NotetakerServiceTest, SendPostsExactlyTheGivenChoices) {
    struct Case {
        std::optional<QString> url;
        std::optional<bool> screen;
        QJsonObject body;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {{"enable_realtime_transcript", true}}},
        {QString("https://zoom.us/j/1"), false,
         {{"enable_realtime_transcript", true}, {"meeting_url", "https://zoom.us/j/1"}, {"screen_context", false}}},
        {std::nullopt, true, {{"enable_realtime_transcript", true}, {"screen_context", true}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto result = test::runTask(service.send(QStringLiteral("ev-zoom"), c.url, c.screen));
        EXPECT_FALSE(result.alreadyPresent);
        EXPECT_EQ(result.bot.eventId, "ev-zoom");
        EXPECT_EQ(result.bot.status, "created");
        const auto request = dev().request("POST", kNotetakerSendRoute, ++n);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->jsonObject(), c.body);
        EXPECT_FALSE(request->header("Authorization").isEmpty());
        module->setStatus(result.bot.id, "done"); // lets the next send through
    }
}

TEST_F(NotetakerServiceTest, SendTranslatesRefusals) {
    try {
        test::runTask(service.send(QStringLiteral("ev-bare"), std::nullopt, std::nullopt));
        FAIL() << "sent without a link";
    } catch (const NotetakerService::SendError& error) {
        EXPECT_EQ(error.kind(), NotetakerService::SendError::Kind::noMeetingLink);
        EXPECT_EQ(error.localizedDescription(),
                  "Add a Zoom, Google Meet, Teams, or Webex link to this meeting before sending Pemmo Notetaker.");
    }

    // A workspace seeded without the notetaker.
    test::DevServiceApi bare(QJsonObject{{"notetaker", QJsonObject{{"available", false}}}});
    NotetakerService bareService(*bare.api);
    try {
        test::runTask(bareService.send(QStringLiteral("dev-event-zoom"), QStringLiteral("https://zoom.us/j/1"), std::nullopt));
        FAIL() << "sent without a notetaker";
    } catch (const NotetakerService::SendError& error) {
        EXPECT_EQ(error.kind(), NotetakerService::SendError::Kind::notConfigured);
        EXPECT_EQ(error.localizedDescription(), "Pemmo Notetaker is not set up for your workspace yet.");
    }

    // Another refusal reaches the caller as the REST client raised it.
    dev().injectFault("POST", kNotetakerSendRoute, dev::Fault::status(422, QJsonObject{{"detail", "Bad event."}}));
    try {
        test::runTask(service.send(QStringLiteral("ev-zoom"), std::nullopt, std::nullopt));
        FAIL() << "422 passed";
    } catch (const APIError& error) {
        EXPECT_TRUE(error.isHttp(422));
    }
}

TEST_F(NotetakerServiceTest, ConflictHandsBackTheActiveNotetaker) {
    // Newest first: the one being recalled is skipped for the one still waiting.
    module->addBot({{"recall_bot_id", "waiting"}, {"event_id", "ev-zoom"}, {"status", "in_waiting_room"}});
    module->addBot({{"recall_bot_id", "leaving"}, {"event_id", "ev-zoom"}, {"status", "cancel_requested"}});
    const auto result = test::runTask(service.send(QStringLiteral("ev-zoom"), std::nullopt, std::nullopt));
    EXPECT_TRUE(result.alreadyPresent);
    EXPECT_EQ(result.bot.id, "waiting");
    const auto list = dev().request("GET", "/recall/bots");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->queryItem("event_id"), "ev-zoom");
    EXPECT_EQ(list->queryItem("limit"), "10");
}

TEST_F(NotetakerServiceTest, ConflictWithoutActiveNotetakerExplainsItself) {
    module->addBot({{"recall_bot_id", "old"}, {"event_id", "ev-zoom"}, {"status", "done"}});
    module->addBot({{"recall_bot_id", "failed"}, {"event_id", "ev-zoom"}, {"status", "fatal"}});
    const QString generic = QStringLiteral("A Pemmo Notetaker is already in this meeting.");
    const std::pair<dev::Reply, QString> cases[] = {
        {dev::Reply::json(QJsonObject{{"detail", QJsonObject{{"message", "Sent by Ada already."}}}}, 409), "Sent by Ada already."},
        {dev::Reply::json(QJsonObject{{"detail", QJsonObject{{"message", ""}}}}, 409), ""},
        {dev::Reply::json(QJsonObject{{"detail", "bot exists"}}, 409), generic},
        {dev::Reply::json(QJsonObject{{"detail", QJsonObject{{"message", 4}}}}, 409), generic},
        {dev::Reply::text("<html>", 409), generic},
    };
    for (const auto& [reply, text] : cases) {
        dev().script("POST", kNotetakerSendRoute, reply);
        try {
            test::runTask(service.send(QStringLiteral("ev-zoom"), std::nullopt, std::nullopt));
            ADD_FAILURE() << "conflict passed";
        } catch (const NotetakerService::SendError& error) {
            EXPECT_EQ(error.kind(), NotetakerService::SendError::Kind::message);
            EXPECT_EQ(error.localizedDescription(), text);
        }
    }

    // A failing list after the conflict is the failure the caller sees.
    dev().script("POST", kNotetakerSendRoute, dev::Reply::json(QJsonObject{}, 409));
    dev().injectFault("GET", "/recall/bots", dev::Fault::status(500));
    EXPECT_THROW(test::runTask(service.send(QStringLiteral("ev-zoom"), std::nullopt, std::nullopt)), APIError);
}

TEST_F(NotetakerServiceTest, ListsAreLenientAndSingleReadsStrict) {
    dev().script("GET", "/recall/bots",
                 dev::Reply::json(QJsonObject{{"bots", QJsonArray{QJsonObject{{"recall_bot_id", "a"}}, QJsonObject{{"status", "done"}},
                                                                   QJsonObject{{"recall_bot_id", ""}}, 5,
                                                                   QJsonObject{{"recall_bot_id", "b"}}}}}));
    const auto bots = test::runTask(service.bots(QStringLiteral("ev-zoom")));
    ASSERT_EQ(bots.size(), 2);
    EXPECT_EQ(bots[0].id, "a");
    EXPECT_EQ(bots[1].id, "b");

    for (const dev::Reply& reply : {dev::Reply::text("nope"), dev::Reply::json(QJsonArray{}), dev::Reply::json(QJsonObject{{"bots", "x"}})}) {
        dev().script("GET", "/recall/bots/active", reply);
        EXPECT_TRUE(test::runTask(service.activeBots()).isEmpty());
    }

    for (const dev::Reply& reply : {dev::Reply::json(QJsonObject{{"status", "done"}}), dev::Reply::text("")}) {
        dev().script("GET", "/recall/bot/{id}", reply);
        try {
            test::runTask(service.bot(QStringLiteral("x"), false));
            ADD_FAILURE() << "no bot read as one";
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Kind::InvalidResponse);
        }
    }
    EXPECT_THROW(test::runTask(service.bot(QStringLiteral("unknown"), false)), APIError);

    dev().script("GET", "/recall/bot/{id}/captions", dev::Reply::json(QJsonObject{{"captions", QJsonObject{}}}));
    EXPECT_TRUE(test::runTask(service.captions(QStringLiteral("x"))).isEmpty());
}

TEST_F(NotetakerServiceTest, FollowsTheJourneyAndReadsGrowingCaptions) {
    const NotetakerBot sent =
        test::runTask(service.send(QStringLiteral("ev-zoom"), QStringLiteral("https://zoom.us/j/1"), true)).bot;
    EXPECT_EQ(sent.platform(), MeetingLink::Platform::zoom);
    EXPECT_EQ(test::runTask(service.activeBots()).value(0).id, sent.id);
    EXPECT_TRUE(test::runTask(service.captions(sent.id)).isEmpty());

    QList<NotetakerStage> stages{sent.stage()};
    QStringList statuses{sent.status};
    qsizetype captionCount = 0;
    for (int poll = 0; poll < 10 && statuses.last() != u"done"; ++poll) {
        const NotetakerBot bot = test::runTask(service.bot(sent.id, true));
        statuses.append(bot.status);
        stages.append(bot.stage());
        if (bot.stage() == NotetakerStage::recording) {
            EXPECT_TRUE(bot.recordingStartedAt.has_value());
            EXPECT_EQ(bot.participants.value(0).name, "Dev User");
            for (int read = 0; read < 2; ++read) {
                const QList<Utterance> lines = test::runTask(service.captions(sent.id));
                EXPECT_GT(lines.size(), captionCount);
                captionCount = lines.size();
            }
        }
    }
    EXPECT_EQ(statuses, dev::NotetakerModule::defaultJourney());
    EXPECT_EQ(stages, QList<NotetakerStage>({NotetakerStage::sent, NotetakerStage::joining, NotetakerStage::waiting,
                                             NotetakerStage::recording, NotetakerStage::processing, NotetakerStage::processing}));
    const QList<Utterance> lines = test::runTask(service.captions(sent.id));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].resultId(), "caption-1000-0");
    EXPECT_EQ(lines[0].speaker, "Dev User");
    EXPECT_EQ(lines[1].text, "Happy to. We want to see the rollout plan.");
    EXPECT_TRUE(test::runTask(service.activeBots()).isEmpty());
    const auto polled = dev().request("GET", "/recall/bot/{id}");
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->queryItem("refresh"), "true");
}

TEST_F(NotetakerServiceTest, AJourneyCanEndInFailure) {
    module->journey = dev::NotetakerModule::fatalJourney();
    const NotetakerBot sent = test::runTask(service.send(QStringLiteral("ev-zoom"), std::nullopt, std::nullopt)).bot;
    NotetakerBot bot = sent;
    for (int poll = 0; poll < 10 && !NotetakerBot::terminalStatuses().contains(bot.status); ++poll)
        bot = test::runTask(service.bot(sent.id, true));
    EXPECT_EQ(bot.status, "fatal");
    EXPECT_EQ(bot.stage(), NotetakerStage::sent);
    EXPECT_EQ(bot.statusDetail(), "The notetaker couldn't complete this meeting. Send it again to retry.");
    EXPECT_EQ(dev().requestCount("GET", "/recall/bot/{id}"), 3);
}

TEST_F(NotetakerServiceTest, PauseResumeAndRecallWithAnIdentifierNeedingEscapes) {
    const QString id = QStringLiteral("team/bot?x=1 #2");
    module->addBot({{"recall_bot_id", id}, {"event_id", "ev-zoom"}, {"status", "in_call_recording"}});

    test::runTask(service.pause(id));
    EXPECT_TRUE(test::runTask(service.bot(id, false)).paused);
    const auto pause = dev().request("POST", "/recall/bot/{id}/pause");
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->param("id"), id);
    EXPECT_EQ(pause->jsonObject(), QJsonObject());
    EXPECT_EQ(pause->header("Content-Type"), "application/json");

    test::runTask(service.resume(id));
    EXPECT_FALSE(test::runTask(service.bot(id, false)).paused);
    test::runTask(service.cancel(id));
    const NotetakerBot recalled = test::runTask(service.bot(id, false));
    EXPECT_EQ(recalled.status, "cancel_requested");
    EXPECT_EQ(recalled.statusDetail(), "Notetaker cancelled.");
    const auto cancel = dev().request("DELETE", "/recall/bot/{id}");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->body.isEmpty());
    EXPECT_FALSE(test::runTask(service.bot(id, false)).paused);

    dev().injectFault("POST", "/recall/bot/{id}/resume", dev::Fault::status(500));
    EXPECT_THROW(test::runTask(service.resume(id)), APIError);
}

TEST_F(NotetakerServiceTest, AnExpiredSessionIsRefreshedOnce) {
    module->addBot({{"recall_bot_id", "b1"}, {"status", "joining_call"}});
    dev::AuthModule::of(dev())->expireAllTokens();
    EXPECT_EQ(test::runTask(service.activeBots()).size(), 1);
    EXPECT_EQ(env.refreshes, 1);
    EXPECT_EQ(dev().requestCount("GET", "/recall/bots/active"), 2);
}

} // namespace
} // namespace pemmo

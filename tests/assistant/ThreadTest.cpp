// A conversation with the assistant against the development service: the streamed turn, the
// request body, the fallback and every way a turn can end, stopping, retrying and reloading.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTextBoundaryFinder>

#include "ThreadTestSupport.h"
#include "assistant/OruTurn.h"
#include "foundation/L10n.h"

using namespace std::chrono_literals;

namespace pemmo {
namespace {

using test::oruEvent;

const QString kInterrupted = QStringLiteral(
    "Oru's response was interrupted. Check Pemmo's conversation history before sending again; the request may have completed.");

QJsonObject delta(const QString& text) {
    return oruEvent(QStringLiteral("text_delta"), {{QStringLiteral("text"), text}});
}

QJsonObject doneFrame(const QString& response, QJsonObject more = {}) {
    more.insert(QStringLiteral("response"), response);
    return oruEvent(QStringLiteral("done"), more);
}

int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

class ThreadTest : public ::testing::Test {
protected:
    test::ThreadHarness h;
    OruThread& thread() { return *h.thread; }
    const OruMessage& last() { return thread().messages().back(); }
};

TEST_F(ThreadTest, DefaultAnswerPublishesQuestionActivityStreamingAndFinishedReplyThenSavesTheTask) {
    // What the views see, phase by phase, in order of first appearance.
    QStringList phases;
    auto note = [&](const QString& phase) {
        if (!phases.contains(phase)) phases << phase;
    };
    QStringList activities;
    std::optional<OruActivityForm> form;
    QObject::connect(h.thread.get(), &OruThread::changed, [&] {
        const auto& messages = thread().messages();
        if (thread().activity()) {
            activities << *thread().activity();
            form = thread().activityForm();
            note(QStringLiteral("activity"));
        } else if (!messages.empty() && messages.back().streaming) {
            note(QStringLiteral("streaming"));
        } else if (!messages.empty() && !messages.back().isUser() && !thread().busy()) {
            note(QStringLiteral("finished"));
        } else if (!messages.empty() && messages.back().isUser()) {
            note(QStringLiteral("question"));
        }
    });

    ASSERT_TRUE(h.ask(QStringLiteral("  Where are we with Acme?\n")));
    EXPECT_FALSE(thread().busy()) << "the awaited task completes after the end-of-turn step";
    EXPECT_EQ(phases, (QStringList{QStringLiteral("question"), QStringLiteral("activity"), QStringLiteral("streaming"),
                                   QStringLiteral("finished")}));
    ASSERT_FALSE(activities.isEmpty());
    EXPECT_EQ(activities.front(), QStringLiteral("Searching CRM \u00B7 Acme\u2026"));
    EXPECT_EQ(form, OruActivityForm(OruActivityForm::crm));
    EXPECT_FALSE(thread().activity());

    ASSERT_EQ(thread().messages().size(), 2u);
    EXPECT_EQ(thread().messages()[0].text, QStringLiteral("Where are we with Acme?"));
    const OruMessage reply = last();
    EXPECT_EQ(reply.text, QStringLiteral("You asked: Where are we with Acme?"));
    EXPECT_FALSE(reply.streaming);
    ASSERT_EQ(reply.actions.size(), 1u);
    EXPECT_EQ(reply.actions[0].kind, OruClientAction::Kind::createTask);
    EXPECT_EQ(reply.savedID, QStringLiteral("msg-dev-1"));
    EXPECT_EQ(thread().conversationID(), QStringLiteral("conv-dev-1"));

    std::vector<TaskDraft> created;
    const OruThread::TaskCreator create = [&](TaskDraft draft) -> QCoro::Task<bool> {
        created.push_back(draft);
        co_return true;
    };
    test::runTask(thread().saveTask(reply.actions[0], reply.id, create));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].title, QStringLiteral("Follow up with Acme"));
    EXPECT_EQ(last().actions[0].status, OruClientAction::Status::done);

    // The service saw the question, an empty history and a request id; no persona was pinned.
    const QJsonObject body = h.streamBody();
    EXPECT_EQ(body.value(QStringLiteral("message")).toString(), QStringLiteral("Where are we with Acme?"));
    EXPECT_TRUE(body.value(QStringLiteral("history")).isArray());
    EXPECT_FALSE(body.contains(QStringLiteral("mode")));
    EXPECT_FALSE(body.contains(QStringLiteral("conversation_id")));
}

TEST_F(ThreadTest, FinalFrameIsTidiedAndCarriesTraceActionsPersonaAndConversation) {
    const QJsonObject task{{QStringLiteral("type"), QStringLiteral("create_task")}, {QStringLiteral("title"), QStringLiteral("Call Bo")}};
    const QJsonObject step{{QStringLiteral("tool"), QStringLiteral("query_crm")}, {QStringLiteral("label"), QStringLiteral("Searched CRM")}};
    dev::ContextChatStream stream;
    stream.event(delta(QStringLiteral("Draft ")))
        .event(oruEvent(QStringLiteral("text_reset")))
        .event(delta(QStringLiteral("Acme")))
        .event(delta(QStringLiteral(" is ready \u2014 call Bo")))
        .event(doneFrame(QStringLiteral("Acme is ready \u2014 call Bo"),
                         {{QStringLiteral("client_actions"), QJsonArray{task}},
                          {QStringLiteral("persona_mode"), QStringLiteral("hunter")},
                          {QStringLiteral("tool_trace"), QJsonArray{step}},
                          {QStringLiteral("persisted"), QStringLiteral("no")},
                          {QStringLiteral("conversation_id"), QStringLiteral("conv-9")}}));
    h.chat().scriptStream(stream);

    ASSERT_TRUE(h.ask(QStringLiteral("Status?")));
    ASSERT_EQ(thread().messages().size(), 2u);
    const OruMessage& reply = last();
    EXPECT_EQ(reply.text, QStringLiteral("Acme is ready, call Bo"));
    EXPECT_EQ(reply.persona, OruPersona(OruPersona::hunter));
    EXPECT_FALSE(reply.personaInferred);
    ASSERT_EQ(reply.trace.size(), 1u);
    EXPECT_EQ(reply.trace[0].label, QStringLiteral("Searched CRM"));
    EXPECT_EQ(reply.actions.size(), 1u);
    EXPECT_TRUE(reply.unsaved);
    EXPECT_EQ(thread().notice(), QStringLiteral("This reply could not be saved to your conversation history."));
    EXPECT_EQ(thread().noticeSucceeded(), false);
    EXPECT_EQ(thread().persona(), OruPersona(OruPersona::hunter));
    EXPECT_EQ(thread().conversationID(), QStringLiteral("conv-9"));

    // The next question carries the conversation and the finished exchange.
    ASSERT_TRUE(h.ask(QStringLiteral("And then?")));
    const QJsonObject body = h.streamBody(2);
    EXPECT_EQ(body.value(QStringLiteral("conversation_id")).toString(), QStringLiteral("conv-9"));
    EXPECT_EQ(body.value(QStringLiteral("history")).toArray().size(), 2);
}

TEST_F(ThreadTest, BodyCutsTheQuestionKeepsHistoryLimitPinsModeAndSendsAttachmentBytes) {
    // Two finished exchanges after a greeting; limit 3 keeps assistant, user, assistant.
    auto message = [&](const QString& role, const QString& text) {
        OruMessage m;
        m.id = QUuid::createUuid();
        m.role = role;
        m.text = text;
        return m;
    };
    thread().load(QStringLiteral("conv-1"), {message(QStringLiteral("assistant"), QStringLiteral("Hi!")),
                                             message(QStringLiteral("user"), QStringLiteral("q1")),
                                             message(QStringLiteral("assistant"), QStringLiteral("a1")),
                                             message(QStringLiteral("user"), QStringLiteral("q2")),
                                             message(QStringLiteral("assistant"), QStringLiteral("a2"))});
    thread().setPinnedMode(OruPersona::analyst);

    // 7,999 letters, then a family emoji (one grapheme of seven code points), then more.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString question = QString(7999, QLatin1Char('a')) + family + QStringLiteral("tail");
    const auto attachment = OruAttachment::fromData(QStringLiteral("pipeline.csv"), QByteArray("name,stage\nAcme,won\n"));
    ASSERT_TRUE(attachment.has_value());
    JSONObject extra;
    extra.insert(QStringLiteral("message"), QStringLiteral("overridden"));
    extra.insert(QStringLiteral("page_description"), QStringLiteral("Deal room"));
    h.chat().scriptStream(std::move(dev::ContextChatStream().event(delta(QStringLiteral("Seen")))
                                        .event(doneFrame(QStringLiteral("Seen")))));
    ASSERT_TRUE(h.ask(question, {*attachment}, extra, 3));

    const QJsonObject body = h.streamBody();
    const QString sent = body.value(QStringLiteral("message")).toString();
    EXPECT_EQ(graphemes(sent), 8000);
    EXPECT_TRUE(sent.endsWith(family));
    EXPECT_EQ(body.value(QStringLiteral("page_description")).toString(), QStringLiteral("Deal room"));
    QStringList roles;
    for (const QJsonValue& entry : body.value(QStringLiteral("history")).toArray())
        roles << entry.toObject().value(QStringLiteral("role")).toString();
    EXPECT_EQ(roles, (QStringList{QStringLiteral("assistant"), QStringLiteral("user"), QStringLiteral("assistant")}));
    EXPECT_EQ(body.value(QStringLiteral("mode")).toString(), QStringLiteral("analyst"));
    EXPECT_EQ(body.value(QStringLiteral("conversation_id")).toString(), QStringLiteral("conv-1"));
    const QString requestID = body.value(QStringLiteral("request_id")).toString();
    EXPECT_EQ(requestID, QUuid::fromString(requestID).toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(QUuid::fromString(requestID).isNull());

    const QJsonArray files = body.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(files.size(), 1);
    const QJsonObject file = files[0].toObject();
    EXPECT_EQ(file.value(QStringLiteral("name")).toString(), QStringLiteral("pipeline.csv"));
    EXPECT_EQ(file.value(QStringLiteral("kind")).toString(), QStringLiteral("csv"));
    EXPECT_EQ(file.value(QStringLiteral("size")).toInteger(), attachment->size);
    EXPECT_EQ(QByteArray::fromBase64(file.value(QStringLiteral("data")).toString().toLatin1()), *attachment->data);

    // The question in the conversation lists the file without its bytes; the reply is pinned.
    const OruMessage& asked = thread().messages()[5];
    ASSERT_EQ(asked.attachments.size(), 1u);
    EXPECT_FALSE(asked.attachments[0].data.has_value());
    EXPECT_EQ(last().persona, OruPersona(OruPersona::analyst));
    EXPECT_FALSE(last().personaInferred);
}

TEST_F(ThreadTest, NothingIsSentWhileBusyOrForABlankQuestion) {
    EXPECT_FALSE(thread().send(QStringLiteral(" \n\t "), {}, {}, 20, 10s).has_value());
    dev::ContextChatStream slow;
    slow.event(delta(QStringLiteral("Hi")), 300ms).event(doneFrame(QStringLiteral("Hi")));
    h.chat().scriptStream(slow);
    auto task = thread().send(QStringLiteral("One"), {}, {}, 20, 10s);
    ASSERT_TRUE(task);
    const auto before = thread().messages();
    EXPECT_FALSE(thread().send(QStringLiteral("Two"), {}, {}, 20, 10s).has_value());
    EXPECT_EQ(thread().messages(), before);
    test::runTask(std::move(*task));
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kStreamPath)), 1);
}

// How a turn ends when the stream does not finish with "done".
struct EndingCase {
    const char* name;
    std::function<dev::ContextChatStream()> stream;
    QString notice;
};

TEST_F(ThreadTest, EveryEndingLeavesTheQuestionAndARetryableNotice) {
    const std::vector<EndingCase> cases{
        {"error with a message",
         [] { return std::move(dev::ContextChatStream().event(delta(QStringLiteral("partial"))).event(oruEvent(QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("CRM is down")}}))); },
         QStringLiteral("CRM is down")},
        {"error without a message",
         [] { return std::move(dev::ContextChatStream().event(oruEvent(QStringLiteral("error"), {{QStringLiteral("message"), 42}}))); },
         QStringLiteral("Oru hit an error. Please try again in a moment.")},
        {"cancelled", [] { return std::move(dev::ContextChatStream().event(oruEvent(QStringLiteral("cancelled")))); },
         QStringLiteral("This reply was stopped.")},
        {"no done", [] { return std::move(dev::ContextChatStream().event(delta(QStringLiteral("half an answer")))); },
         QStringLiteral("Oru's response ended before it finished.")},
        {"dropped mid-stream",
         [] { return std::move(dev::ContextChatStream().event(delta(QStringLiteral("half"))).raw("data: {\"type\":\"text_de").drop(50ms)); },
         kInterrupted},
        {"empty final frame", [] { return std::move(dev::ContextChatStream().event(doneFrame(QString()))); },
         QStringLiteral("Oru could not complete the request. Please try again.")},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        thread().load(std::nullopt, {});
        h.chat().scriptStream(c.stream());
        ASSERT_TRUE(h.ask(QStringLiteral("Question")));
        ASSERT_EQ(thread().messages().size(), 2u);
        EXPECT_TRUE(thread().messages()[0].isUser());
        const OruMessage reply = last();
        EXPECT_EQ(reply.notice, c.notice);
        EXPECT_TRUE(reply.text.isEmpty()) << "the partial text is removed";
        EXPECT_FALSE(thread().busy());
        EXPECT_TRUE(thread().canRetry(reply.id));
        EXPECT_EQ(thread().restorableQuestion(reply), QStringLiteral("Question"));
    }
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kReplyPath)), 0)
        << "no fallback once the stream was open";
}

TEST_F(ThreadTest, UnavailableStreamFallsBackOnceWithTheSameRequestID) {
    for (int status : {404, 405, 501}) {
        SCOPED_TRACE(status);
        h.dev->clearLog();
        thread().load(std::nullopt, {});
        h.chat().scriptStream(dev::ContextChatStream::status(status));
        ASSERT_TRUE(h.ask(QStringLiteral("Fallback please")));
        const auto fallbacks = h.dev->requests(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kReplyPath));
        ASSERT_EQ(fallbacks.size(), 1);
        EXPECT_EQ(fallbacks[0].jsonObject().value(QStringLiteral("request_id")),
                  h.streamBody().value(QStringLiteral("request_id")));
        EXPECT_EQ(last().text, QStringLiteral("You asked: Fallback please"));
        EXPECT_EQ(last().actions.size(), 1u);
    }
}

TEST_F(ThreadTest, StalledStreamTimesOutIntoTheFallback) {
    h.chat().scriptStream(std::move(dev::ContextChatStream().stall()));
    auto task = thread().send(QStringLiteral("Anyone there?"), {}, {}, 20, 1s);
    ASSERT_TRUE(task);
    test::runTask(std::move(*task));
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kReplyPath)), 1);
    EXPECT_EQ(last().text, QStringLiteral("You asked: Anyone there?"));
}

TEST_F(ThreadTest, FallbackFailuresAndOtherStatuses) {
    // A 500 on the stream shows the client's text and tries nothing else.
    h.chat().scriptStream(dev::ContextChatStream::status(500));
    ASSERT_TRUE(h.ask(QStringLiteral("One")));
    EXPECT_EQ(last().notice, QStringLiteral("Scripted status."));
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kReplyPath)), 0);

    // A failing fallback is an interruption; a fallback body that is not JSON an empty answer.
    thread().load(std::nullopt, {});
    h.chat().scriptStream(dev::ContextChatStream::status(404));
    h.chat().scriptReply(dev::Reply::error(502, QStringLiteral("Bad gateway")));
    ASSERT_TRUE(h.ask(QStringLiteral("Two")));
    EXPECT_EQ(last().notice, kInterrupted);

    thread().load(std::nullopt, {});
    h.chat().scriptStream(dev::ContextChatStream::status(404));
    h.chat().scriptReply(dev::Reply::text("<html>"));
    ASSERT_TRUE(h.ask(QStringLiteral("Three")));
    EXPECT_EQ(last().notice, QStringLiteral("Oru could not complete the request. Please try again."));
}

TEST_F(ThreadTest, UnauthorizedStreamRefreshesOnceAndTheTurnGoesOn) {
    h.chat().scriptStream(dev::ContextChatStream::status(401));
    ASSERT_TRUE(h.ask(QStringLiteral("After refresh")));
    EXPECT_EQ(h.refreshes, 1);
    EXPECT_EQ(last().text, QStringLiteral("You asked: After refresh"));
    EXPECT_EQ(h.streamBody(1).value(QStringLiteral("request_id")), h.streamBody(2).value(QStringLiteral("request_id")));
}

TEST_F(ThreadTest, FramesCutAnywhereAndBadBytesStillArriveWhole) {
    // One delta split inside its JSON and inside "é"; a byte that is not UTF-8 in a comment line;
    // CR LF endings; the last block without its blank line.
    const QByteArray split = "data: {\"type\":\"text_delta\",\"text\":\"Caf\xC3\xA9 \"}\n\n";
    const int cut = split.indexOf("\xC3") + 1;
    dev::ContextChatStream stream;
    stream.raw(split.left(20), 0ms)
        .raw(split.mid(20, cut - 20), 30ms)
        .raw(split.mid(cut), 30ms)
        .raw(": \xFF\xFE noise\n\n", 30ms)
        .raw("data:\t {\"type\":\"text_delta\",\"text\":\"ok\"}  \r\n\r\n", 30ms)
        .raw("data: {\"type\":\"done\",\"response\":\"Caf\xC3\xA9 ok\"}", 30ms);
    h.chat().scriptStream(stream);
    QStringList texts;
    QObject::connect(h.thread.get(), &OruThread::changed, [&] {
        if (const auto reply = thread().streamingReply()) texts << reply->text;
    });
    ASSERT_TRUE(h.ask(QStringLiteral("Coffee?")));
    EXPECT_EQ(texts.first(), QStringLiteral("Caf\u00E9 "));
    EXPECT_TRUE(texts.contains(QStringLiteral("Caf\u00E9 ok")));
    EXPECT_EQ(last().text, QStringLiteral("Caf\u00E9 ok"));
    EXPECT_FALSE(last().notice);
}

TEST_F(ThreadTest, HostileStreamsEndTheTurnWithinTheirCaps) {
    // A line that never ends (more than the 1 MiB a pending frame may hold), and a stream of
    // well-formed pieces past the 4 MiB a reply may hold: each ends the turn with a clear text
    // instead of being buffered while bytes keep arriving.
    const QString tooLong = QStringLiteral("Oru's response was too long to show. Try a narrower question.");
    dev::ContextChatStream endless;
    endless.raw("data: {\"type\":\"text_delta\",\"text\":\"");
    for (int i = 0; i < 8; ++i) endless.raw(QByteArray(256 * 1024, 'x'), 5ms);
    QByteArray pieces;
    const QByteArray piece = "data: {\"type\":\"text_delta\",\"text\":\"" + QByteArray(1000, 'y') + "\"}\n\n";
    while (pieces.size() <= 5 * 1024 * 1024) pieces += piece;
    dev::ContextChatStream flood;
    flood.raw(pieces).event(doneFrame(QStringLiteral("never read")));
    for (dev::ContextChatStream* stream : {&endless, &flood}) {
        thread().load(std::nullopt, {});
        h.chat().scriptStream(*stream);
        ASSERT_TRUE(h.ask(QStringLiteral("Question")));
        EXPECT_EQ(last().notice, tooLong);
        EXPECT_TRUE(last().text.isEmpty());
        EXPECT_FALSE(thread().busy());
    }
}

TEST_F(ThreadTest, ManySmallPiecesAreJoinedInLinearTime) {
    // 50,000 pieces: appending by copying the whole reply each time froze the event loop for
    // minutes; joined in place the turn is over at once. (No clock here: a quadratic join runs
    // past the harness's wait and fails the test.)
    QByteArray pieces;
    QString expected;
    for (int i = 0; i < 50000; ++i) {
        const QByteArray text = QByteArray::number(i % 10) + "abcdefg";
        pieces += "data: {\"type\":\"text_delta\",\"text\":\"" + text + "\"}\n\n";
        expected += QString::fromLatin1(text);
    }
    dev::ContextChatStream stream;
    stream.raw(pieces).event(doneFrame(QStringLiteral("Done")));
    h.chat().scriptStream(stream);
    qsizetype longest = 0;
    QObject::connect(h.thread.get(), &OruThread::changed, [&] {
        // Read in place: a copy here would make the test itself quadratic.
        const OruMessage& newest = thread().messages().back();
        if (newest.streaming) longest = std::max(longest, newest.text.size());
    });
    ASSERT_TRUE(h.ask(QStringLiteral("Long one")));
    EXPECT_EQ(longest, expected.size()) << "every piece arrived";
    EXPECT_EQ(last().text, QStringLiteral("Done"));
}

TEST_F(ThreadTest, StopBeforeAndAfterTextAndLateEventsChangeNothing) {
    // Before any text: a "Stopped" reply whose question can be restored and retried.
    h.chat().scriptStream(std::move(dev::ContextChatStream().event(delta(QStringLiteral("late")), 400ms).event(doneFrame(QStringLiteral("late")))));
    auto task = thread().send(QStringLiteral("Stop me"), {}, {}, 20, 10s);
    ASSERT_TRUE(task);
    h.dev.waitForRequest(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kStreamPath));
    thread().stop();
    test::runTask(std::move(*task));
    ASSERT_EQ(thread().messages().size(), 2u);
    const OruMessage stopped = last();
    EXPECT_EQ(stopped.notice, QStringLiteral("Stopped"));
    EXPECT_EQ(thread().restorableQuestion(stopped), QStringLiteral("Stop me"));
    EXPECT_TRUE(thread().canRetry(stopped.id));
    EXPECT_FALSE(thread().busy());

    // After some text: the text stays, marked stopped; the rest of the stream is ignored.
    thread().load(std::nullopt, {});
    h.chat().scriptStream(std::move(dev::ContextChatStream()
                                        .event(delta(QStringLiteral("Partial")))
                                        .event(delta(QStringLiteral(" more")), 400ms)
                                        .event(doneFrame(QStringLiteral("Partial more")))));
    task = thread().send(QStringLiteral("Go"), {}, {}, 20, 10s);
    ASSERT_TRUE(test::waitUntil([&] { return thread().streamingReply().has_value(); }));
    thread().stop();
    test::runTask(std::move(*task));
    const auto afterStop = thread().messages();
    ASSERT_EQ(afterStop.size(), 2u);
    EXPECT_EQ(afterStop[1].text, QStringLiteral("Partial"));
    EXPECT_FALSE(afterStop[1].streaming);
    EXPECT_EQ(afterStop[1].notice, QStringLiteral("Stopped"));
    EXPECT_FALSE(thread().restorableQuestion(afterStop[1]));
    QSignalSpy changes(h.thread.get(), &OruThread::changed);
    // The stopped stream's rest was written (or the client had gone), then one more round trip.
    ASSERT_TRUE(test::waitUntil([&] { return h.chat().openStreams() == 0; }));
    test::roundTrip(*h.api);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(thread().messages(), afterStop);
}

TEST_F(ThreadTest, RetrySendsTheQuestionAgainUnderANewRequestID) {
    h.chat().scriptStream(std::move(dev::ContextChatStream().event(oruEvent(QStringLiteral("error")))));
    const auto attachment = OruAttachment::fromData(QStringLiteral("a.csv"), QByteArray("x,y\n1,2\n"));
    ASSERT_TRUE(h.ask(QStringLiteral("Try me"), {*attachment}));
    const QUuid failed = last().id;
    EXPECT_FALSE(thread().retry(QUuid::createUuid()).has_value());

    auto task = thread().retry(failed);
    ASSERT_TRUE(task);
    test::runTask(std::move(*task));
    ASSERT_EQ(thread().messages().size(), 2u) << "the old pair is gone";
    EXPECT_EQ(thread().messages()[0].text, QStringLiteral("Try me"));
    EXPECT_EQ(last().text, QStringLiteral("You asked: Try me"));
    EXPECT_FALSE(thread().canRetry(last().id));

    const QJsonObject first = h.streamBody(1);
    const QJsonObject second = h.streamBody(2);
    EXPECT_NE(first.value(QStringLiteral("request_id")), second.value(QStringLiteral("request_id")));
    EXPECT_EQ(QByteArray::fromBase64(second.value(QStringLiteral("attachments")).toArray()[0].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              *attachment->data)
        << "the retry sends the bytes again";
}

TEST_F(ThreadTest, LoadDuringATurnDropsItAndCompletesItsTask) {
    h.chat().scriptStream(std::move(dev::ContextChatStream()
                                        .event(delta(QStringLiteral("Old")))
                                        .event(delta(QStringLiteral(" turn")), 300ms)
                                        .event(doneFrame(QStringLiteral("Old turn"), {{QStringLiteral("conversation_id"), QStringLiteral("old")}}))));
    auto task = thread().send(QStringLiteral("Old question"), {}, {}, 20, 10s);
    ASSERT_TRUE(test::waitUntil([&] { return thread().streamingReply().has_value(); }));
    OruMessage stored;
    stored.id = QUuid::createUuid();
    stored.role = QStringLiteral("assistant");
    stored.text = QStringLiteral("Stored");
    stored.persona = OruPersona::ninja;
    thread().load(QStringLiteral("conv-2"), {stored});
    test::runTask(std::move(*task));
    ASSERT_TRUE(test::waitUntil([&] { return h.chat().openStreams() == 0; }));
    test::roundTrip(*h.api);
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(thread().messages()[0], stored);
    EXPECT_EQ(thread().conversationID(), QStringLiteral("conv-2"));
    EXPECT_EQ(thread().persona(), OruPersona(OruPersona::ninja));
    EXPECT_FALSE(thread().busy());
}

TEST_F(ThreadTest, ThinkingSecondsCountUntilTheFirstText) {
    h.chat().scriptStream(std::move(dev::ContextChatStream().event(delta(QStringLiteral("Hi")), 400ms).event(doneFrame(QStringLiteral("Hi")))));
    auto task = thread().send(QStringLiteral("Slow"), {}, {}, 20, 10s);
    h.dev.waitForRequest(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kStreamPath));
    h.clock.advance(2500ms);
    test::runTask(std::move(*task));
    EXPECT_EQ(last().thinkingSeconds, 3);

    // No text at all, final frame 0.4 s in.
    h.chat().scriptStream(std::move(dev::ContextChatStream().event(doneFrame(QString(), {{QStringLiteral("client_actions"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("create_task")}, {QStringLiteral("title"), QStringLiteral("T")}}}}}), 300ms)));
    task = thread().send(QStringLiteral("Quick"), {}, {}, 20, 10s);
    h.dev.waitForRequest(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kStreamPath), 2);
    h.clock.advance(400ms);
    test::runTask(std::move(*task));
    EXPECT_EQ(last().thinkingSeconds, 0);
    EXPECT_TRUE(last().personaInferred);
    EXPECT_EQ(last().persona, OruPersona(OruPersona::general));
}

TEST_F(ThreadTest, PinnedPersonaIsStoredAndGeneralReadsBackAsAuto) {
    thread().setPinnedMode(OruPersona::hunter);
    EXPECT_EQ(h.defaults->value(QString::fromLatin1(kOruPinnedModeKey)).toString(), QStringLiteral("hunter"));
    h.recreateThread();
    EXPECT_EQ(thread().pinnedMode(), OruPersona(OruPersona::hunter));
    EXPECT_EQ(thread().persona(), OruPersona(OruPersona::hunter));
    thread().setPinnedMode(std::nullopt);
    EXPECT_FALSE(h.defaults->value(QString::fromLatin1(kOruPinnedModeKey)).isValid());
    EXPECT_EQ(thread().persona(), OruPersona(OruPersona::hunter)) << "Auto leaves the shown persona";

    for (const char* stored : {"general", "Hunter", "auto"}) {
        h.defaults->set(QString::fromLatin1(kOruPinnedModeKey), QString::fromLatin1(stored));
        h.recreateThread();
        EXPECT_FALSE(thread().pinnedMode()) << stored;
        EXPECT_EQ(thread().persona(), OruPersona(OruPersona::general));
    }
}

TEST_F(ThreadTest, SavingATaskReadsTheThreadsOwnActionState) {
    ASSERT_TRUE(h.ask(QStringLiteral("Plan")));
    const OruMessage reply = last();
    const OruClientAction card = reply.actions.at(0); // the card's copy: stays "proposed"

    // No creator: the save ends in error, and an error may be tried again.
    test::runTask(thread().saveTask(card, reply.id, {}));
    EXPECT_EQ(last().actions[0].status, OruClientAction::Status::error);

    int calls = 0;
    auto release = std::make_shared<AsyncEvent>();
    const OruThread::TaskCreator create = [&calls, release](TaskDraft) -> QCoro::Task<bool> {
        ++calls;
        co_await *release;
        co_return false;
    };
    auto first = thread().saveTask(card, reply.id, create);
    EXPECT_EQ(last().actions[0].status, OruClientAction::Status::saving);
    test::runTask(thread().saveTask(card, reply.id, create)); // a second click with the stale card
    EXPECT_EQ(calls, 1);
    release->set();
    test::runTask(std::move(first));
    EXPECT_EQ(last().actions[0].status, OruClientAction::Status::error);

    thread().dismissAction(reply.id, card.id);
    test::runTask(thread().saveTask(card, reply.id, create));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last().actions[0].status, OruClientAction::Status::dismissed);
}

} // namespace
} // namespace pemmo

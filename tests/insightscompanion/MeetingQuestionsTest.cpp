// Questions about a meeting: the context they carry, and what reaches the development service's
// assistant chat for typed, event and spoken questions.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "../insights/InsightsHarness.h"
#include "assistant/OruThread.h"
#include "devservice/modules/ContextChat.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"

namespace pemmo {
namespace {

using State = MeetingCompanion::MeetingState;
const QString kStreamPath = QString::fromLatin1(dev::ContextChatModule::kStreamPath);
const QString kContextPattern = QStringLiteral("/calendar/events/{id}/context");
const QString kEmoji = QStringLiteral("😀");

CalendarEvent questionEvent(const QString& id, const QString& title = QStringLiteral("Acme pilot")) {
    CalendarEvent event;
    event.eventId = id;
    event.title = title;
    event.startTime = QDateTime(QDate(2025, 1, 7), QTime(16, 0), Qt::UTC);
    Attendee named;
    named.name = QStringLiteral("Dana Lee");
    named.email = QStringLiteral("dana@acme.com");
    Attendee mailOnly;
    mailOnly.name = QString();
    mailOnly.email = QStringLiteral("lee@acme.com");
    event.attendees = QList<Attendee>{named, mailOnly, Attendee()};
    return event;
}

State questionState(const QString& eventId = QStringLiteral("e1"), bool live = true) {
    State state;
    state.event = questionEvent(eventId);
    state.live = live;
    state.elapsed = 125;
    state.utterances = {Utterance(QStringLiteral("r1"), QStringLiteral("S1"), QStringLiteral("Hello"), 0, 1, std::nullopt, false)};
    return state;
}

ScreenFrame questionFrame(const QString& id) {
    ScreenFrame frame;
    frame.frameId = id;
    frame.title = QStringLiteral("Pricing");
    frame.kind = QStringLiteral("slide");
    frame.atLabel = QStringLiteral("12:04");
    frame.notable = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
    frame.raw = JSONValue::object({{"text", QString(QString(699, u'x') + kEmoji + QStringLiteral("tail"))}, {"thumb_url", "https://t/1.jpg"}});
    return frame;
}

qsizetype questionCodePoints(const QString& text) {
    return text.toUcs4().size();
}

struct QuestionFixture {
    QuestionFixture() : companion(*h.api, *defaults, h.clock) { L10n::setLanguage(QStringLiteral("en")); }
    dev::ContextChatModule& chat() { return *dev::ContextChatModule::of(h.dev.service()); }
    int turns() { return h.dev->requestCount(QStringLiteral("POST"), kStreamPath); }
    // The body of the n-th turn the service received.
    QJsonObject turnBody(int n) {
        const auto request = h.dev.waitForRequest(QStringLiteral("POST"), kStreamPath, n);
        return request ? request->jsonObject() : QJsonObject();
    }
    bool answered() {
        return test::waitUntil([this] { return !companion.thread().busy() && !companion.hasRequestsInFlight(); });
    }

    test::InsightsHarness h;
    test::TempDefaults defaults;
    MeetingCompanion companion;
};

QJsonObject liveMeeting(const QJsonObject& body) {
    return body[u"page_context"][u"additional_context"][u"live_meeting"].toObject();
}

// A spoken question whose outcome is kept once the turn is over.
struct SpokenRun {
    bool done = false;
    std::optional<OruMessage> reply;
};
QCoro::Task<void> questionSpeak(MeetingCompanion& companion, QString text, State state, std::shared_ptr<SpokenRun> run) {
    run->reply = co_await companion.askSpoken(std::move(text), std::move(state));
    run->done = true;
}

TEST(MeetingQuestions, LiveContextFromTheMeeting) {
    State state = questionState();
    state.elapsed = 3903;
    state.speakerNames = {{QStringLiteral("S1"), QStringLiteral("Dana")}};
    state.utterances.clear();
    for (int i = 0; i < 55; ++i)
        state.utterances.append(Utterance(QString::number(i), i % 2 ? QStringLiteral("S1") : QStringLiteral("S2"),
                                          QStringLiteral("line %1").arg(i), i, i, std::nullopt, i == 54));
    JSONValue::Array frames;
    for (int i = 0; i < 7; ++i) frames.push_back(JSONValue::object({{"frame_id", QString::number(i)}}));
    state.assist = LiveAssistState(JSONValue::Object{{QStringLiteral("goals"), JSONValue::array({"Agree pilot"})},
                                                     {QStringLiteral("screen_frames"), JSONValue(frames)},
                                                     {QStringLiteral("current_screen"), JSONValue::object({{"frame_id", "6"}})}});
    const JSONValue context(MeetingCompanion::liveContext(state));
    EXPECT_EQ(context["event_id"].stringValue(), u"e1");
    EXPECT_EQ(context["event_type"].stringValue(), u"meeting");
    EXPECT_EQ(context["past"].boolValue(), false);
    EXPECT_EQ(context["elapsed"].stringValue(), u"1:05:03");
    EXPECT_EQ(context["attendees"], JSONValue::array({"Dana Lee", "lee@acme.com", "Guest"}));
    const QString excerpt = *context["transcript_excerpt"].stringValue();
    const QStringList lines = excerpt.split(u'\n');
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.front(), u"Dana: line 15");
    EXPECT_EQ(lines[1], u"S2: line 16");     // an unnamed speaker keeps its label
    EXPECT_EQ(lines.back(), u"S2: line 54"); // the partial line counts
    EXPECT_EQ(context["transcript_available"].boolValue(), true);
    // No goals of the session's own: the assist state's; no progress: an empty object.
    EXPECT_EQ(context["goals"], JSONValue::array({"Agree pilot"}));
    EXPECT_EQ(context["goals_progress"], JSONValue(JSONValue::Object()));
    EXPECT_TRUE(context["crm"].isNull());
    EXPECT_EQ(context["screen_now"]["frame_id"].stringValue(), u"6");
    ASSERT_EQ(context["screens_recent"].arrayValue().size(), 5u);
    EXPECT_EQ(context["screens_recent"][0]["frame_id"].stringValue(), u"2");

    // Ended: "past"; the session's goals win; no transcript.
    State ended = questionState(QStringLiteral("e1"), false);
    ended.utterances.clear();
    ended.goals = {QStringLiteral("Own goal")};
    ended.assist = LiveAssistState(JSONValue::Object{{QStringLiteral("goals"), JSONValue::array({"Assist goal"})},
                                                     {QStringLiteral("goals_progress"), JSONValue::object({{"0", true}})}});
    const JSONValue after(MeetingCompanion::liveContext(ended));
    EXPECT_EQ(after["past"].boolValue(), true);
    EXPECT_EQ(after["elapsed"].stringValue(), u"2:05");
    EXPECT_EQ(after["goals"], JSONValue::array({"Own goal"}));
    EXPECT_EQ(after["goals_progress"], JSONValue::object({{"0", true}}));
    EXPECT_EQ(after["transcript_available"].boolValue(), false);
    EXPECT_EQ(after["transcript_excerpt"].stringValue(), u"");
    EXPECT_EQ(after["screens_recent"], JSONValue(JSONValue::Array()));
}

TEST(MeetingQuestions, CutsCountCodePoints) {
    // The excerpt keeps the last 12,000 characters; the cut falls inside a run of emoji.
    State state = questionState();
    QString line;
    for (int i = 0; i < 12010; ++i) line += kEmoji;
    state.utterances = {Utterance(QStringLiteral("r"), QStringLiteral("S"), line, 0, 1, std::nullopt, false)};
    const QString excerpt = *JSONValue(MeetingCompanion::liveContext(state))["transcript_excerpt"].stringValue();
    EXPECT_EQ(questionCodePoints(excerpt), 12000);
    EXPECT_TRUE(excerpt.front().isHighSurrogate());
    EXPECT_EQ(excerpt, line.right(24000));

    // The focused frame: three notable items, 700 characters of text (the emoji is the 700th).
    const JSONValue focus(MeetingCompanion::screenFocusContext(questionFrame(QStringLiteral("f1"))));
    EXPECT_EQ(focus["frame_id"].stringValue(), u"f1");
    EXPECT_EQ(focus["at"].stringValue(), u"12:04");
    EXPECT_EQ(focus["kind"].stringValue(), u"slide");
    EXPECT_EQ(focus["notable"], JSONValue::array({"a", "b", "c"}));
    EXPECT_EQ(focus["text"].stringValue(), QString(699, u'x') + kEmoji);
    EXPECT_EQ(focus["thumb_url"].stringValue(), u"https://t/1.jpg");
    ScreenFrame bare = questionFrame(QStringLiteral("f2"));
    bare.raw = JSONValue::object({{"text", 5}});
    const JSONValue plain(MeetingCompanion::screenFocusContext(bare));
    EXPECT_FALSE(plain.objectValue().contains(QStringLiteral("text")));
    EXPECT_FALSE(plain.objectValue().contains(QStringLiteral("thumb_url")));
}

TEST(MeetingQuestions, TypedQuestionBodyAndWhatIsDropped) {
    QuestionFixture f;
    // Fourteen earlier messages: the turn carries the last twelve.
    std::vector<OruMessage> earlier;
    for (int i = 0; i < 14; ++i) {
        OruMessage m;
        m.id = QUuid::createUuid();
        m.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
        m.text = QStringLiteral("m%1").arg(i);
        earlier.push_back(m);
    }
    f.companion.setChatEvent(QStringLiteral("e1"));
    f.companion.thread().load(QStringLiteral("conv-1"), earlier);

    // Blank without attachments: nothing.
    f.companion.meetingContext(QStringLiteral("  \n\t "), questionState());
    EXPECT_FALSE(f.companion.thread().busy());

    f.chat().scriptStream(dev::ContextChatStream().stall());
    const QString longQuestion = QStringLiteral("  ") + QString(3999, u'q') + kEmoji + QStringLiteral("rest \n");
    f.companion.meetingContext(longQuestion, questionState());
    const QJsonObject body = f.turnBody(1);
    EXPECT_EQ(body[u"message"].toString(), QString(3999, u'q') + kEmoji);
    EXPECT_EQ(body[u"is_quick_action"], QJsonValue(false));
    EXPECT_EQ(body[u"history"].toArray().size(), 12);
    const QJsonObject page = body[u"page_context"].toObject();
    EXPECT_EQ(page[u"page_name"].toString(), u"Live meeting: Acme pilot");
    EXPECT_EQ(page[u"page_path"].toString(), u"/calendar");
    EXPECT_EQ(page[u"page_description"].toString(), u"The user is actively recording a live meeting from Pemmo for Mac.");
    EXPECT_EQ(liveMeeting(body)[u"past"], QJsonValue(false));
    EXPECT_FALSE(liveMeeting(body).contains(u"screen_focus"));

    // A second question while the first is answered is dropped, and so is a spoken one.
    f.companion.meetingContext(QStringLiteral("again"), questionState());
    auto run = std::make_shared<SpokenRun>();
    auto spoken = questionSpeak(f.companion, QStringLiteral("out loud"), questionState(), run);
    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->reply);
    f.companion.thread().stop();
    EXPECT_EQ(f.turns(), 1);

    // After the meeting, with a focused screen: "past", the review page and the focus.
    f.companion.setScreenFocus(questionFrame(QStringLiteral("f1")));
    f.companion.meetingContext(QStringLiteral("What did they say?"), questionState(QStringLiteral("e1"), false));
    const QJsonObject review = f.turnBody(2);
    EXPECT_EQ(review[u"page_context"][u"page_name"].toString(), u"Reviewing meeting: Acme pilot");
    EXPECT_EQ(liveMeeting(review)[u"past"], QJsonValue(true));
    EXPECT_EQ(liveMeeting(review)[u"screen_focus"][u"frame_id"].toString(), u"f1");
    ASSERT_TRUE(f.answered());

    // Another event: a new conversation without the focus.
    f.companion.meetingContext(QStringLiteral("Next meeting?"), questionState(QStringLiteral("e2")));
    EXPECT_FALSE(f.companion.screenFocus());
    EXPECT_EQ(f.companion.chatEventId(), u"e2");
    const QJsonObject fresh = f.turnBody(3);
    EXPECT_EQ(fresh[u"history"].toArray().size(), 0);
    EXPECT_FALSE(liveMeeting(fresh).contains(u"screen_focus"));
    EXPECT_EQ(f.companion.thread().messages().front().text, u"Next meeting?");
    ASSERT_TRUE(f.answered());
}

// A screen focused before the meeting's first question goes with that question.
TEST(MeetingQuestions, AFocusChosenBeforeTheFirstQuestionGoesWithIt) {
    QuestionFixture f;
    ASSERT_FALSE(f.companion.chatEventId());
    f.companion.setScreenFocus(questionFrame(QStringLiteral("f1")));
    f.companion.meetingContext(QStringLiteral("What is on this slide?"), questionState());
    const QJsonObject body = f.turnBody(1);
    EXPECT_EQ(liveMeeting(body)[u"screen_focus"][u"frame_id"].toString(), u"f1");
    EXPECT_EQ(f.companion.chatEventId(), u"e1");
    ASSERT_TRUE(f.answered());
}

TEST(MeetingQuestions, EventQuestionCarriesItsContext) {
    QuestionFixture f;
    f.companion.bindChatEvent(QStringLiteral(" Who is the buyer? "), questionEvent(QStringLiteral("up 1")));
    const QJsonObject body = f.turnBody(1);
    EXPECT_EQ(body[u"message"].toString(), u"Who is the buyer?");
    EXPECT_EQ(body[u"page_context"][u"page_name"].toString(), u"Upcoming meeting: Acme pilot");
    const QJsonObject context = liveMeeting(body);
    EXPECT_EQ(context[u"upcoming"], QJsonValue(true));
    EXPECT_EQ(context[u"crm"][u"account"].toString(), u"Acme");
    EXPECT_EQ(f.h.dev->request(QStringLiteral("GET"), kContextPattern)->encodedPath, u"/calendar/events/up%201/context");
    ASSERT_TRUE(f.answered());

    // Moving to another event before the context answers: the question is not sent.
    const int held = f.h.dev->injectFault(QStringLiteral("GET"), kContextPattern, dev::Fault::hold());
    f.companion.bindChatEvent(QStringLiteral("Slow question"), questionEvent(QStringLiteral("e3")));
    ASSERT_TRUE(test::waitUntil([&] { return f.h.dev->heldReplies(held) == 1; }));
    f.companion.setChatEvent(QStringLiteral("e4"));
    f.h.dev->release(held);
    ASSERT_TRUE(f.answered());
    EXPECT_EQ(f.h.dev->requestCount(QStringLiteral("GET"), kContextPattern), 2);
    EXPECT_EQ(f.turns(), 1);

    // A failed context request still asks, with a null crm.
    f.h.dev->injectFault(QStringLiteral("GET"), kContextPattern, dev::Fault::status(500), dev::Times::always());
    f.companion.bindChatEvent(QStringLiteral("Anyway"), questionEvent(QStringLiteral("e5")));
    const QJsonObject failed = f.turnBody(2);
    EXPECT_TRUE(liveMeeting(failed)[u"crm"].isNull());
    ASSERT_TRUE(f.answered());
}

TEST(MeetingQuestions, SpokenQuestionReturnsOnlyItsOwnReply) {
    QuestionFixture f;
    auto run = std::make_shared<SpokenRun>();
    auto first = questionSpeak(f.companion, QStringLiteral("How long have we talked?"), questionState(), run);
    const QJsonObject body = f.turnBody(1);
    const QJsonObject page = body[u"page_context"].toObject();
    EXPECT_EQ(page[u"page_name"].toString(), u"Live meeting: Acme pilot");
    EXPECT_EQ(page[u"page_description"].toString(),
              u"The user asked this out loud, mid-call, from Pemmo for Mac. Answer for the ear.");
    EXPECT_EQ(page[u"additional_context"][u"whisper_mode"], QJsonValue(true));
    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    ASSERT_TRUE(run->reply);
    EXPECT_EQ(run->reply->text, u"You asked: How long have we talked?");
    EXPECT_TRUE(f.companion.lastReplySaved());

    // Stopped before its first frame: nothing, although an earlier answer is in the conversation.
    f.chat().scriptStream(dev::ContextChatStream().stall());
    auto second = std::make_shared<SpokenRun>();
    auto stopped = questionSpeak(f.companion, QStringLiteral("And now?"), questionState(), second);
    ASSERT_TRUE(f.h.dev.waitForRequest(QStringLiteral("POST"), kStreamPath, 2));
    f.companion.thread().stop();
    ASSERT_TRUE(test::waitUntil([&] { return second->done; }));
    EXPECT_FALSE(second->reply);
    // The stop notice does not count as the newest reply.
    EXPECT_TRUE(f.companion.lastReplySaved());

    // The conversation replaced while answering: nothing either.
    f.chat().scriptStream(dev::ContextChatStream().stall());
    auto third = std::make_shared<SpokenRun>();
    auto replaced = questionSpeak(f.companion, QStringLiteral("Third?"), questionState(), third);
    ASSERT_TRUE(f.h.dev.waitForRequest(QStringLiteral("POST"), kStreamPath, 3));
    f.companion.setChatEvent(QStringLiteral("other"));
    ASSERT_TRUE(test::waitUntil([&] { return third->done; }));
    EXPECT_FALSE(third->reply);
}

TEST(MeetingQuestions, LastReplySavedFollowsTheNewestReply) {
    QuestionFixture f;
    EXPECT_TRUE(f.companion.lastReplySaved());
    QJsonObject unsaved = dev::ContextChatModule::defaultFinalFrame(QStringLiteral("x"));
    unsaved.insert(QStringLiteral("persisted"), false);
    f.chat().scriptStream(dev::ContextChatStream().event(unsaved));
    f.companion.meetingContext(QStringLiteral("x"), questionState());
    ASSERT_TRUE(f.answered());
    EXPECT_FALSE(f.companion.lastReplySaved());
    f.companion.meetingContext(QStringLiteral("y"), questionState());
    ASSERT_TRUE(f.answered());
    EXPECT_TRUE(f.companion.lastReplySaved());
}

} // namespace
} // namespace pemmo

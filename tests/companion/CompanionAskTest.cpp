// Questions from the companion against the development service: the turn body of the workspace
// conversation, the road through a real meeting companion while a meeting is bound, the binding
// itself, and opening conversations, also by identifier through the history's pages.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "assistant/OruAttachmentStore.h"
#include "assistant/OruThread.h"
#include "voice/OruDictation.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/modules/ContextChat.h"
#include "devservice/modules/Conversations.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "recording/NotetakerLives.h"

namespace pemmo {
namespace {

const QString kStream = QString::fromLatin1(dev::ContextChatModule::kStreamPath);
const QString kPage = QStringLiteral("/chatbots/{bot}/conversations/user");
const QString kUnavailable = QStringLiteral("This conversation is unavailable in this workspace.");

CalendarEvent event(const char* id) {
    CalendarEvent e;
    e.eventId = QString::fromLatin1(id);
    e.title = QStringLiteral("Meeting ") + e.eventId;
    e.startTime = QDateTime(QDate(2026, 12, 17), QTime(15, 0), Qt::UTC);
    return e;
}

class CompanionAskTest : public ::testing::Test {
protected:
    CompanionAskTest() {
        APIClient& api = lives.harness->auth->api();
        meeting = std::make_unique<MeetingCompanion>(api, *lives.defaults, lives.clock);
        companion = std::make_unique<WorkspaceCompanion>(api, *lives.defaults, lives.clock);
        companion->attachMeetingCompanion(meeting.get(), &recorder());
        companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }

    RecordingCoordinator& recorder() { return lives.coordinator(); }
    dev::DevServiceTestHarness& dev() { return lives.dev; }
    void goLive(const CalendarEvent& e) {
        recorder().setStateForTesting(CaptureMethod::mac, e, std::nullopt, std::nullopt);
        recorder().setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::live));
        QCoreApplication::processEvents();
    }
    void endRecording() {
        recorder().setPhase(RecordingCoordinator::Phase::idle());
        QCoreApplication::processEvents();
    }
    QString bindingText() const {
        const auto binding = companion->meetingBinding();
        if (!binding) return QStringLiteral("none");
        return (binding->kind == WorkspaceCompanion::MeetingBinding::Kind::live ? QStringLiteral("live ") : QStringLiteral("upcoming ")) +
               binding->event.eventId;
    }
    // Asks and waits until the turn (if one left) has ended.
    void ask(std::optional<QString> quickAction = std::nullopt) {
        test::runTask(companion->ask(std::move(quickAction)));
        ASSERT_TRUE(test::waitUntil([&] { return !companion->chatBusy() && !meeting->thread().busy(); }));
    }
    QJsonObject turn(int n = 1) {
        const auto request = dev()->request(QStringLiteral("POST"), kStream, n);
        return request ? request->jsonObject() : QJsonObject();
    }
    int turns() { return dev()->requestCount(QStringLiteral("POST"), kStream); }
    void holdPages() {
        dev()->routeDeferred(QStringLiteral("GET"), kPage, [this](const dev::Request& request, dev::Responder responder) {
            held.append(responder);
            heldPages.append(request.queryItem(QStringLiteral("page")).toInt());
        });
    }
    // The seeded page `n` as the service would answer it.
    dev::Reply seededPage(int n) {
        const QJsonArray all = dev::ConversationsModule::of(dev().service())->conversations;
        QJsonArray rows;
        for (int i = (n - 1) * 30; i < std::min<int>(n * 30, int(all.size())); ++i) rows.append(all.at(i));
        return dev::Reply::json(QJsonObject{{"conversations", rows}});
    }

    test::NotetakerLives lives;
    std::unique_ptr<MeetingCompanion> meeting;
    std::unique_ptr<WorkspaceCompanion> companion;
    QList<dev::Responder> held;
    QList<int> heldPages;
};

TEST_F(CompanionAskTest, AWorkspaceQuestionCarriesThePageContextAndEmptiesTheComposer) {
    // 15,000 characters of which the first 12,000 are sent; an emoji with a skin tone is one.
    const QString selection = QStringLiteral("👍🏽") + QString(14999, u'x');
    companion->setQuestion(QStringLiteral("  What changed on Northwind?\n"));
    companion->setSelection(selection);
    ask();
    ASSERT_EQ(turns(), 1);
    const QJsonObject body = turn();
    EXPECT_EQ(body[u"message"].toString(), u"What changed on Northwind?");
    QJsonObject additional;
    additional.insert(QStringLiteral("user_selected_text"), QString(QStringLiteral("👍🏽") + QString(11999, u'x')));
    QJsonObject page;
    page.insert(QStringLiteral("page_name"), QStringLiteral("Pemmo for Mac"));
    page.insert(QStringLiteral("page_path"), QStringLiteral("/oru-chat"));
    page.insert(QStringLiteral("additional_context"), additional);
    EXPECT_EQ(body[u"page_context"].toObject(), page);
    EXPECT_EQ(body[u"is_quick_action"], QJsonValue(false));
    EXPECT_EQ(body[u"workspace_id"].toString(), u"dev-workspace-1");
    EXPECT_TRUE(companion->question().isEmpty());
    EXPECT_TRUE(companion->selection().isEmpty());
    EXPECT_EQ(companion->thread().messages().size(), 2u);

    // A quick action leaves the typed question; nothing selected sends an empty text.
    companion->setQuestion(QStringLiteral("half typed"));
    ask(QStringLiteral("Prepare me for my next meeting."));
    ASSERT_EQ(turns(), 2);
    EXPECT_EQ(turn(2)[u"message"].toString(), u"Prepare me for my next meeting.");
    EXPECT_EQ(turn(2)[u"is_quick_action"], QJsonValue(true));
    EXPECT_EQ(turn(2)[u"page_context"][u"additional_context"][u"user_selected_text"].toString(), u"");
    EXPECT_EQ(companion->question(), u"half typed");

    // Without a workspace there is no "workspace_id" at all.
    companion->bind(QStringLiteral("dev-user-1"), std::nullopt);
    companion->setQuestion(QStringLiteral("Anything new?"));
    ask();
    ASSERT_EQ(turns(), 3);
    EXPECT_FALSE(turn(3).contains(u"workspace_id"));
}

TEST_F(CompanionAskTest, AttachmentsAloneMakeAQuestion) {
    test::runTask(companion->attachments().addData(QByteArray("name,amount\nNorthwind,1200\n"), QStringLiteral("deals.csv")));
    ASSERT_EQ(companion->attachments().items().size(), 1);
    ask();
    ASSERT_EQ(turns(), 1);
    EXPECT_EQ(turn()[u"message"].toString(), u"");
    EXPECT_EQ(turn()[u"attachments"].toArray().size(), 1);
    EXPECT_TRUE(companion->attachments().items().isEmpty());
}

TEST_F(CompanionAskTest, GuardsSendNothingAndKeepTheComposer) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const std::vector<Case> cases{
        {"dictation listening", [&] { companion->dictation().injectPhase(OruDictation::Phase::listening); },
         [&] { companion->dictation().injectPhase(OruDictation::Phase::idle); }},
        {"a student", [&] { companion->injectStudent(true); }, [&] { companion->injectStudent(false); }},
        {"nobody signed in", [&] { companion->bind(std::nullopt, std::nullopt); },
         [&] { companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1")); }},
        {"only spaces", [&] { companion->setQuestion(QStringLiteral("  \n ")); }, [] {}},
    };
    for (const Case& c : cases) {
        companion->setQuestion(QStringLiteral("Keep me"));
        companion->setSelection(QStringLiteral("selected"));
        c.arrange();
        const QString question = companion->question();
        test::runTask(companion->ask(std::nullopt));
        EXPECT_EQ(turns(), 0) << c.name;
        EXPECT_EQ(companion->question(), question) << c.name;
        c.undo();
    }
    // While an answer streams, a second question waits in the composer.
    const int held = dev()->injectFault(QStringLiteral("POST"), kStream, dev::Fault::hold());
    companion->setQuestion(QStringLiteral("First"));
    auto first = companion->ask(std::nullopt);
    EXPECT_TRUE(companion->chatBusy());
    ASSERT_TRUE(test::waitUntil([&] { return dev()->heldReplies(held) == 1; }));
    companion->setQuestion(QStringLiteral("Second"));
    test::runTask(companion->ask(std::nullopt));
    EXPECT_EQ(companion->question(), u"Second");
    dev()->release(held);
    test::runTask(std::move(first));
    EXPECT_FALSE(companion->chatBusy());
    EXPECT_EQ(turns(), 1);
}

TEST_F(CompanionAskTest, TheBindingFollowsTheRecordingTheChoiceAndTheDetachment) {
    EXPECT_EQ(bindingText(), u"none");
    companion->discussMeeting(event("U"));
    EXPECT_EQ(bindingText(), u"upcoming U");
    EXPECT_EQ(companion->tab(), u"Oru");
    EXPECT_EQ(meeting->chatEventId(), u"U");
    goLive(event("E"));
    EXPECT_EQ(bindingText(), u"live E"); // the recording takes precedence
    EXPECT_EQ(&companion->activeThread(), &meeting->thread());

    companion->detachMeeting();
    EXPECT_EQ(bindingText(), u"upcoming U");
    EXPECT_EQ(companion->detachedLiveMeeting()->eventId, u"E");
    companion->detachMeeting();
    EXPECT_EQ(bindingText(), u"none");
    EXPECT_EQ(&companion->activeThread(), &companion->thread());
    EXPECT_EQ(companion->detachedLiveMeeting()->eventId, u"E");

    // Choosing a meeting again ends the detachment; the live one binds again.
    companion->discussMeeting(event("U"));
    EXPECT_EQ(bindingText(), u"live E");
    EXPECT_FALSE(companion->detachedLiveMeeting());
    companion->detachMeeting();
    endRecording();
    EXPECT_FALSE(companion->detachedLiveMeeting());
    EXPECT_EQ(bindingText(), u"upcoming U");

    // Without the meeting companion nothing binds.
    meeting.reset();
    EXPECT_EQ(bindingText(), u"none");
}

TEST_F(CompanionAskTest, ABoundMeetingAnswersInItsOwnConversation) {
    goLive(event("E"));
    companion->setQuestion(QStringLiteral("Who owns the budget?"));
    companion->setSelection(QStringLiteral("not for the meeting"));
    ask();
    ASSERT_EQ(turns(), 1);
    EXPECT_EQ(turn()[u"message"].toString(), u"Who owns the budget?");
    EXPECT_TRUE(turn()[u"page_context"][u"additional_context"].toObject().contains(u"live_meeting"));
    EXPECT_TRUE(companion->question().isEmpty());
    EXPECT_TRUE(companion->selection().isEmpty());
    EXPECT_EQ(meeting->thread().messages().size(), 2u);
    EXPECT_TRUE(companion->thread().messages().empty());
    EXPECT_FALSE(companion->busy().contains(QStringLiteral("chat")));

    // A fresh chat while bound empties only the meeting's conversation.
    companion->thread().load(QStringLiteral("kept"), {});
    companion->openConversation(std::nullopt);
    EXPECT_TRUE(meeting->thread().messages().empty());
    EXPECT_EQ(companion->thread().conversationID(), u"kept");
    EXPECT_EQ(bindingText(), u"live E");
}

TEST_F(CompanionAskTest, OpeningARowLeavesNoMeetingBound) {
    goLive(event("E"));
    companion->discussMeeting(event("U"));
    companion->setQuestion(QStringLiteral("draft"));
    companion->setPane(QStringLiteral("search"));
    const JSONValue data = JSONValue::fromAny(QJsonObject{
        {"id", "conv-7"},
        {"messages", QJsonArray{QJsonObject{{"sender", "user"}, {"text", "Hello"}}, 3,
                                QJsonObject{{"sender", "assistant"}, {"text", "Hi there"}}}}});
    companion->openConversation(*CompanionRow::fromJson(data));
    EXPECT_EQ(bindingText(), u"none");
    EXPECT_EQ(&companion->activeThread(), &companion->thread());
    EXPECT_EQ(companion->thread().conversationID(), u"conv-7");
    EXPECT_EQ(companion->thread().messages().size(), 2u);
    EXPECT_TRUE(companion->question().isEmpty());
    EXPECT_EQ(companion->tab(), u"Oru");
    EXPECT_FALSE(companion->pane());

    // "messages" that is no list: the conversation with nothing in it.
    companion->openConversation(*CompanionRow::fromJson(JSONValue::fromAny(QJsonObject{{"id", "conv-8"}, {"messages", "x"}})));
    EXPECT_EQ(companion->thread().conversationID(), u"conv-8");
    EXPECT_TRUE(companion->thread().messages().empty());
}

TEST_F(CompanionAskTest, AConversationIsFoundByIdOnALaterPage) {
    test::runTask(companion->openConversationWithID(QStringLiteral("conv-62")));
    EXPECT_EQ(dev()->requestCount(QStringLiteral("GET"), kPage), 3);
    EXPECT_EQ(companion->thread().conversationID(), u"conv-62");
    EXPECT_FALSE(companion->errors().contains(QStringLiteral("chat")));

    test::runTask(companion->openConversationWithID(QStringLiteral("conv-99")));
    EXPECT_EQ(companion->errors().value(QStringLiteral("chat")), kUnavailable);
    EXPECT_EQ(companion->thread().conversationID(), u"conv-62");

    // A failed page ends the search with the same text, without paging on.
    const int asked = dev()->requestCount(QStringLiteral("GET"), kPage);
    dev()->injectFault(QStringLiteral("GET"), kPage, dev::Fault::status(500));
    test::runTask(companion->openConversationWithID(QStringLiteral("conv-98")));
    EXPECT_EQ(companion->errors().value(QStringLiteral("chat")), kUnavailable);
    EXPECT_EQ(dev()->requestCount(QStringLiteral("GET"), kPage), asked + 1);
}

TEST_F(CompanionAskTest, TheSearchWaitsForAPageOnItsWayAndStopsOnRepeatedPages) {
    holdPages();
    auto running = companion->loadConversations(false);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    auto search = companion->openConversationWithID(QStringLiteral("conv-35"));
    // The search waits rather than ending at once; the held page lets it go on.
    QCoreApplication::processEvents();
    EXPECT_FALSE(companion->errors().contains(QStringLiteral("chat")));
    held.takeFirst().reply(seededPage(1));
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    held.takeFirst().reply(seededPage(1));
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    EXPECT_EQ(heldPages, (QList<int>{1, 1, 2}));
    held.takeFirst().reply(seededPage(2));
    test::runTask(std::move(search));
    test::runTask(std::move(running));
    EXPECT_EQ(companion->thread().conversationID(), u"conv-35");

    // A service that answers every further page with page 2 again: the search ends.
    held.clear();
    heldPages.clear();
    dev()->routeDeferred(QStringLiteral("GET"), kPage, [this](const dev::Request& request, dev::Responder responder) {
        heldPages.append(request.queryItem(QStringLiteral("page")).toInt());
        responder.reply(seededPage(std::min(2, request.queryItem(QStringLiteral("page")).toInt())));
    });
    test::runTask(companion->openConversationWithID(QStringLiteral("conv-64")));
    EXPECT_EQ(heldPages, (QList<int>{1, 2, 3}));
    EXPECT_EQ(companion->errors().value(QStringLiteral("chat")), kUnavailable);
}

} // namespace
} // namespace pemmo

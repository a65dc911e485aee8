// The conversation history against the development service's seeded conversations: pages, the
// star order, the filter and the three edits, each behind the one "history" job.
#include "CompanionDataFixture.h"

#include "assistant/OruThread.h"
#include "devservice/modules/Companion.h"
#include "devservice/modules/Conversations.h"

namespace pemmo {
namespace {

const QString kPage = QStringLiteral("/chatbots/{bot}/conversations/user");
const QString kOne = QStringLiteral("/chatbots/{bot}/conversations/{id}");

QJsonObject conversation(const QString& id, QJsonObject more = {}) {
    more.insert(QStringLiteral("id"), id);
    return more;
}

class CompanionHistoryTest : public test::CompanionDataFixture {
protected:
    dev::ConversationsModule& seeded() { return *dev::ConversationsModule::of(dev.service()); }
    void load(bool more) { run(companion->loadConversations(more)); }
    QString pageAsked(int n) { return dev->request(QStringLiteral("GET"), kPage, n)->queryItem(QStringLiteral("page")); }
    std::optional<CompanionRow> listed(const QString& id) {
        for (const CompanionRow& r : companion->conversations())
            if (r.id == id) return r;
        return std::nullopt;
    }
    // Replaces the service's list with `count` plain conversations, "c1"… in order.
    void serve(int count) {
        QJsonArray rows;
        for (int i = 1; i <= count; ++i) rows.append(conversation(QStringLiteral("c%1").arg(i)));
        seeded().conversations = rows;
    }
};

TEST_F(CompanionHistoryTest, PagesAppendWithoutDuplicatesUntilAPageIsShort) {
    // 30, then 12 of which one repeats the end of page 1.
    serve(41);
    QJsonArray rows = seeded().conversations;
    rows.insert(30, conversation(QStringLiteral("c30")));
    seeded().conversations = rows;

    load(false);
    EXPECT_EQ(companion->conversations().size(), 30u);
    EXPECT_TRUE(companion->conversationsHaveMore());
    EXPECT_EQ(pageAsked(1), u"1");
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kPage)->queryItem(QStringLiteral("limit")), u"30");
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kPage)->param(QStringLiteral("bot")), u"oru-dev");

    load(true);
    EXPECT_EQ(pageAsked(2), u"2");
    EXPECT_EQ(companion->conversations().size(), 41u);
    EXPECT_EQ(companion->conversations()[29].id, u"c30");
    EXPECT_EQ(companion->conversations()[30].id, u"c31");
    EXPECT_FALSE(companion->conversationsHaveMore());

    // The first page again replaces the list, in the service's order.
    load(false);
    EXPECT_EQ(companion->conversations().size(), 30u);
    EXPECT_EQ(companion->conversationPage(), 1);
}

TEST_F(CompanionHistoryTest, AFailedPageKeepsTheListAndIsAskedForAgain) {
    load(false);
    const auto before = companion->conversations();
    dev->injectFault(QStringLiteral("GET"), kPage, dev::Fault::status(500, QJsonObject{{"detail", "History is down"}}));
    load(true);
    EXPECT_EQ(companion->conversations(), before);
    EXPECT_EQ(companion->conversationPage(), 1);
    EXPECT_TRUE(companion->conversationsHaveMore());
    EXPECT_EQ(errorOf("history"), u"History is down");
    EXPECT_FALSE(companion->busy().contains(QStringLiteral("history")));

    load(true);
    EXPECT_EQ(pageAsked(3), u"2");
    EXPECT_TRUE(errorOf("history").isEmpty());
    EXPECT_EQ(companion->conversationPage(), 2);
}

TEST_F(CompanionHistoryTest, AnAnswerThatIsNoJSONObjectKeepsTheList) {
    load(false);
    const auto before = companion->conversations();
    const std::vector<dev::Reply> answers{dev::Reply::html("<html><body>Bad gateway</body></html>"),
                                          dev::Reply::text(QByteArray()), dev::Reply::json(QJsonArray{1, 2})};
    for (const dev::Reply& answer : answers) {
        dev->injectFault(QStringLiteral("GET"), kPage, dev::Fault::reply(answer));
        load(false);
        EXPECT_EQ(companion->conversations(), before) << answer.body.toStdString();
        EXPECT_EQ(errorOf("history"), APIError::invalidResponse().localizedDescription());
    }
    // An object without "conversations" is an empty page.
    dev->injectFault(QStringLiteral("GET"), kPage, dev::Fault::reply(dev::Reply::json(QJsonObject{{"page", 1}})));
    load(false);
    EXPECT_TRUE(companion->conversations().empty());
    EXPECT_FALSE(companion->conversationsHaveMore());
}

TEST_F(CompanionHistoryTest, OneHistoryJobAtATimeAndNoneForAStudent) {
    load(false);
    const CompanionRow first = companion->conversations().front();
    hold(QStringLiteral("GET"), kPage);
    auto running = companion->loadConversations(true);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    EXPECT_TRUE(companion->busy().contains(QStringLiteral("history")));
    run(companion->loadConversations(false));
    run(companion->toggleFavorite(first));
    run(companion->renameConversation(first, QStringLiteral("Another title")));
    run(companion->deleteConversation(first.id));
    EXPECT_EQ(requests(QStringLiteral("GET"), kPage), 2);
    EXPECT_EQ(requests(QStringLiteral("PUT"), kOne) + requests(QStringLiteral("DELETE"), kOne), 0);
    held.takeFirst().reply(dev::Reply::json(QJsonObject{{"conversations", QJsonArray{}}}));
    run(std::move(running));

    dev::CompanionModule::of(dev.service())->student = true;
    companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-2"));
    companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    dev->clearLog();
    load(false);
    EXPECT_EQ(requests(QStringLiteral("GET"), kPage), 0);
    EXPECT_TRUE(companion->busy().isEmpty());
    EXPECT_TRUE(companion->errors().isEmpty());
}

TEST_F(CompanionHistoryTest, StarOrderIsStableStarredFirstThenNewestAsText) {
    struct Case {
        const char* name;
        std::vector<QJsonObject> rows;
        QStringList order;
    };
    const QJsonValue yes = QStringLiteral("YES");
    const std::vector<Case> cases{
        {"starred move to the front, newest first",
         {conversation("a", {{"updated_at", "2024-01-01"}}), conversation("b", {{"updated_at", "2024-03-01"}, {"is_favorite", true}}),
          conversation("c", {{"updated_at", "2024-02-01"}, {"is_favorite", yes}}), conversation("d", {{"updated_at", "2024-04-01"}})},
         {"b", "c", "d", "a"}},
        {"equal times keep their order",
         {conversation("a", {{"updated_at", "2024-01-01"}}), conversation("b", {{"updated_at", "2024-01-01"}}),
          conversation("c", {{"updated_at", "2024-01-01"}, {"is_favorite", 1}})},
         {"c", "a", "b"}},
        {"no time or a time that is no text comes last in its group",
         {conversation("a"), conversation("b", {{"updated_at", 20240101}}), conversation("c", {{"updated_at", "2023-01-01"}})},
         {"c", "a", "b"}},
        {"compared as text, not as dates",
         {conversation("a", {{"updated_at", "2024-01-01T09:00:00Z"}}), conversation("b", {{"updated_at", "2024-01-01T10:00:00+05:00"}})},
         {"b", "a"}},
        {"zero, no and null are not starred",
         {conversation("a", {{"is_favorite", 0}, {"updated_at", "3"}}), conversation("b", {{"is_favorite", "no"}, {"updated_at", "2"}}),
          conversation("c", {{"is_favorite", QJsonValue::Null}, {"updated_at", "1"}}), conversation("d", {{"is_favorite", "true"}})},
         {"d", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<CompanionRow> rows;
        for (const QJsonObject& object : c.rows) rows.push_back(row(object));
        WorkspaceCompanion::sortConversations(rows);
        EXPECT_EQ(ids(rows), c.order) << c.name;
    }
}

TEST_F(CompanionHistoryTest, StarringAppliesOnceConfirmedAndSortsTheList) {
    seeded().conversations = QJsonArray{
        conversation("s1", {{"updated_at", "2024-05-01"}, {"is_favorite", true}}),
        conversation("a", {{"updated_at", "2024-01-01"}}),
        conversation("m", {{"updated_at", "2024-04-01"}}),
        conversation("b", {{"updated_at", "2024-06-01"}}),
        conversation("y", {{"updated_at", "2024-02-01"}, {"is_favorite", "YES"}}),
    };
    load(false);
    run(companion->toggleFavorite(*listed("m")));
    EXPECT_EQ(body(QStringLiteral("PUT"), kOne), (QJsonObject{{"is_favorite", true}}));
    EXPECT_EQ(dev->request(QStringLiteral("PUT"), kOne)->param(QStringLiteral("id")), u"m");
    EXPECT_EQ(ids(companion->conversations()), (QStringList{"s1", "m", "y", "b", "a"}));
    EXPECT_EQ(listed("m")->data["is_favorite"], JSONValue(true));

    // "YES" counts as starred: toggling unstars it, behind every starred row.
    run(companion->toggleFavorite(*listed("y")));
    EXPECT_EQ(body(QStringLiteral("PUT"), kOne, 2), (QJsonObject{{"is_favorite", false}}));
    EXPECT_EQ(ids(companion->conversations()), (QStringList{"s1", "m", "b", "y", "a"}));

    // A refused star changes nothing.
    dev->injectFault(QStringLiteral("PUT"), kOne, dev::Fault::status(500, QJsonObject{{"detail", "Could not star"}}));
    const auto before = companion->conversations();
    run(companion->toggleFavorite(*listed("a")));
    EXPECT_EQ(companion->conversations(), before);
    EXPECT_EQ(errorOf("history"), u"Could not star");
}

TEST_F(CompanionHistoryTest, TheFilterMatchesTitlesThenMessageTexts) {
    seeded().conversations = QJsonArray{
        conversation("title", {{"title", "pricing call"}}),
        conversation("message", {{"title", "Other"}, {"messages", QJsonArray{QJsonObject{{"text", "no"}}, 7,
                                                                               QJsonObject{{"text", "Our PRICING sheet"}}}}}),
        conversation("none", {{"title", "Renewal"}, {"messages", QJsonArray{QJsonObject{{"text", 5}}}}}),
        conversation("untitled", {{"messages", QJsonObject{{"text", "pricing"}}}}),
    };
    load(false);
    const QStringList all{"title", "message", "none", "untitled"};
    const std::vector<std::pair<QString, QStringList>> cases{
        {QStringLiteral("  PRICING \n"), {"title", "message"}},
        {QString(), all},
        {QStringLiteral("   "), all},
        {QStringLiteral("renewal"), {"none"}},
        {QStringLiteral("nothing like it"), {}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(ids(companion->matchingConversations(filter)), expected) << filter.toStdString();
}

TEST_F(CompanionHistoryTest, RenamesAreTrimmedCutAndSkippedWhenNothingChanges) {
    seeded().conversations = QJsonArray{conversation("a", {{"title", "Pipeline"}, {"updated_at", "1"}}),
                                        conversation("b", {{"updated_at", "2"}})};
    load(false);
    run(companion->renameConversation(*listed("a"), QStringLiteral("   \n ")));
    run(companion->renameConversation(*listed("a"), QStringLiteral(" Pipeline ")));
    EXPECT_EQ(requests(QStringLiteral("PUT"), kOne), 0);

    run(companion->renameConversation(*listed("a"), QStringLiteral("  Q3 plan \n")));
    EXPECT_EQ(body(QStringLiteral("PUT"), kOne), (QJsonObject{{"title", "Q3 plan"}}));
    EXPECT_EQ(listed("a")->data["title"], JSONValue("Q3 plan"));
    EXPECT_EQ(ids(companion->conversations()), (QStringList{"a", "b"})); // not re-sorted

    // 200 flags are 200 characters to a person: the first 120 are sent.
    QString flags;
    for (int i = 0; i < 200; ++i) flags += QStringLiteral("🇸🇪");
    run(companion->renameConversation(*listed("b"), flags));
    EXPECT_EQ(body(QStringLiteral("PUT"), kOne, 2)[u"title"].toString(), flags.left(480)); // four code units a flag
}

TEST_F(CompanionHistoryTest, DeletingTheOpenConversationLeavesAFreshChat) {
    load(false);
    const CompanionRow open = companion->conversations()[1];
    companion->openConversation(open);
    ASSERT_EQ(companion->thread().conversationID(), open.id);
    EXPECT_EQ(companion->thread().messages().size(), 2u);

    run(companion->deleteConversation(companion->conversations()[0].id));
    EXPECT_EQ(companion->thread().conversationID(), open.id);
    EXPECT_EQ(companion->conversations().size(), 29u);

    run(companion->deleteConversation(open.id));
    EXPECT_FALSE(listed(open.id));
    EXPECT_FALSE(companion->thread().conversationID());
    EXPECT_TRUE(companion->thread().messages().empty());

    // Gone at the service already: 404 under "history", the list as it was.
    const auto before = companion->conversations();
    dev->injectFault(QStringLiteral("DELETE"), kOne, dev::Fault::status(404, QJsonObject{{"detail", "Conversation not found"}}));
    run(companion->deleteConversation(before.front().id));
    EXPECT_EQ(companion->conversations(), before);
    EXPECT_EQ(errorOf("history"), u"Conversation not found");
}

TEST_F(CompanionHistoryTest, AnAnswerForAnEarlierWorkspaceChangesNothing) {
    load(false);
    hold(QStringLiteral("GET"), kPage);
    auto running = companion->loadConversations(false);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-2"));
    held.takeFirst().reply(dev::Reply::json(QJsonObject{{"conversations", QJsonArray{conversation("old")}}}));
    run(std::move(running));
    EXPECT_TRUE(companion->conversations().empty());
    EXPECT_TRUE(companion->busy().isEmpty());
    EXPECT_TRUE(companion->errors().isEmpty());
}

} // namespace
} // namespace pemmo

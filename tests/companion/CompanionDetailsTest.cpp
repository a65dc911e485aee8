// Chat threads, the workspace search and customer records against the development service.
#include "CompanionDataFixture.h"

namespace pemmo {
namespace {

const QString kThread = QStringLiteral("/chat/conversations/{c}/messages/{m}/thread");
const QString kPost = QStringLiteral("/chat/conversations/{id}/messages");
const QString kCollaboration = QStringLiteral("/calendar/collaboration/inbox");
const QString kQuickSearch = QStringLiteral("/search");
const QString kWorkspaceSearch = QStringLiteral("/search/workspace");
const QString kEvidence = QStringLiteral("/search/workspace/evidence");

QJsonObject chatNotification(const QString& link, const QString& id = QStringLiteral("notif-01")) {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("read"), false}, {QStringLiteral("action_url"), link}};
}

class CompanionDetailsTest : public test::CompanionDataFixture {
protected:
    CompanionRow chat() { return row(chatNotification(QStringLiteral("/chat?c=conv-1&m=msg-1"))); }
    void openChat() { run(companion->loadReplies(chat())); }
    QString searchKinds() {
        QStringList order;
        for (const CompanionRow& r : companion->results()) order.append(r.id);
        return order.join(u',');
    }
};

TEST_F(CompanionDetailsTest, ChatTargetsReadTheChatLinksQuery) {
    struct Case {
        const char* link;
        std::optional<std::pair<QString, QString>> target;
    };
    const std::vector<Case> cases{
        {"/chat?c=12&m=34", std::pair(QStringLiteral("12"), QStringLiteral("34"))},
        {"/chat?m=34&x=1&c=12", std::pair(QStringLiteral("12"), QStringLiteral("34"))},
        {"/chat?c=&m=34", std::pair(QString(), QStringLiteral("34"))},
        {"/chat?c=a%2Fb&m=34&c=later", std::pair(QStringLiteral("a/b"), QStringLiteral("34"))},
        {"/chat?c=12", std::nullopt},
        {"/chats?c=12&m=34", std::nullopt},
        {"/chat", std::nullopt},
        {"https://evil.example/chat?c=1&m=2", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(companion->chatTarget(row(chatNotification(QString::fromUtf8(c.link)))), c.target) << c.link;
}

TEST_F(CompanionDetailsTest, AReplyGoesIntoTheThreadAndMarksTheNotificationRead) {
    openChat();
    EXPECT_EQ(companion->replyThread()["root"]["id"].stringValue(), QStringLiteral("msg-1"));
    // Spaces only: nothing, silently.
    companion->setReplyText(QStringLiteral("  \n "));
    run(companion->sendReply());
    EXPECT_EQ(requests(QStringLiteral("POST"), kPost), 0);
    EXPECT_TRUE(companion->errors().isEmpty());

    companion->setReplyText(QStringLiteral("  On it."));
    run(companion->sendReply());
    EXPECT_EQ(body(QStringLiteral("POST"), kPost),
              (QJsonObject{{"message", "  On it."}, {"message_type", "text"}, {"thread_root_id", "msg-1"}}));
    EXPECT_EQ(dev->request(QStringLiteral("POST"), kPost)->param(QStringLiteral("id")), QStringLiteral("conv-1"));
    EXPECT_FALSE(companion->replyNotification());
    EXPECT_TRUE(companion->replyText().isEmpty());
    EXPECT_EQ(dev->request(QStringLiteral("PATCH"), QStringLiteral("/notifications/{id}/read"))->param(QStringLiteral("id")),
              QStringLiteral("notif-01"));
}

TEST_F(CompanionDetailsTest, RepliesAreLimitedToFiveThousandCharactersAndNeverCut) {
    openChat();
    // Characters as a person counts them: 5,000 flags are 10,000 code points and still one reply.
    QString flags;
    for (int i = 0; i < WorkspaceCompanion::kReplyLimit; ++i) flags += QStringLiteral("🇸🇪");
    companion->setReplyText(flags);
    run(companion->sendReply());
    EXPECT_EQ(requests(QStringLiteral("POST"), kPost), 1);

    openChat();
    const QString tooLong = QString(WorkspaceCompanion::kReplyLimit, u'a') + QStringLiteral("b");
    companion->setReplyText(tooLong);
    run(companion->sendReply());
    EXPECT_EQ(requests(QStringLiteral("POST"), kPost), 1);
    EXPECT_EQ(companion->replyText(), tooLong);
    EXPECT_TRUE(companion->replyNotification());
    EXPECT_EQ(errorOf("reply-send"), QStringLiteral("Replies can be at most 5,000 characters."));
}

TEST_F(CompanionDetailsTest, ThreadsThatCannotBeAnsweredAndRepliesOverTakenByAnother) {
    // A root whose id is a number: sending does nothing.
    data().threads.insert(QStringLiteral("conv-1/msg-1"), QJsonObject{{"root", QJsonObject{{"id", 7}}}});
    openChat();
    companion->setReplyText(QStringLiteral("hi"));
    run(companion->sendReply());
    EXPECT_EQ(requests(QStringLiteral("POST"), kPost), 0);

    // Ids with "/" and spaces are encoded in the paths.
    run(companion->loadReplies(row(chatNotification(QStringLiteral("/chat?c=a%2Fb&m=x%20y")))));
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kThread, 2)->encodedPath, QStringLiteral("/chat/conversations/a%2Fb/messages/x%20y/thread"));

    // Another notification opened while the post is out: it stays open and the first is not marked.
    data().seed();
    openChat();
    companion->setReplyText(QStringLiteral("hi"));
    hold(QStringLiteral("POST"), kPost);
    auto sending = companion->sendReply();
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    data().threads.insert(QStringLiteral("conv-2/msg-9"), QJsonObject{{"root", QJsonObject{{"id", "msg-9"}}}});
    run(companion->loadReplies(row(chatNotification(QStringLiteral("/chat?c=conv-2&m=msg-9"), QStringLiteral("notif-02")))));
    held[0].reply(dev::Reply::json(QJsonObject{}, 201));
    run(std::move(sending));
    EXPECT_EQ(companion->replyNotification()->id, QStringLiteral("notif-02"));
    EXPECT_EQ(requests(QStringLiteral("PATCH"), QStringLiteral("/notifications/{id}/read")), 0);

    // Snoozing the notification being answered closes the reply.
    companion->snoozeNotification(QStringLiteral("notif-02"), std::nullopt);
    EXPECT_FALSE(companion->replyNotification());
}

TEST_F(CompanionDetailsTest, FeedbackRequestStatusesFollowTheInboxLoads) {
    data().notifications = QJsonArray{data().notifications[0]};
    run(companion->loadNotifications(false));
    EXPECT_EQ(requests(QStringLiteral("GET"), kCollaboration), 0);

    data().seed();
    data().collaboration.append(QJsonObject{{"reason", "feedback_request"}, {"request_id", "req-2"}});
    run(companion->loadNotifications(false));
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kCollaboration)->query.toString(QUrl::FullyDecoded),
              QStringLiteral("box=received&include_dismissed=true&limit=100"));
    EXPECT_EQ(companion->feedbackRequestStatus(), (QHash<QString, QString>{{"req-1", "pending"}}));

    // A failure keeps what was known.
    dev->script(QStringLiteral("GET"), kCollaboration, dev::Reply::error(500, QStringLiteral("Boom")));
    run(companion->loadNotifications(false));
    EXPECT_EQ(companion->feedbackRequestStatus().size(), 1);
}

TEST_F(CompanionDetailsTest, SearchPublishesRecordsInKindOrderThenTheWorkspaceReply) {
    // Fewer than three characters search nothing; a character is what a person counts, so an
    // emoji with its skin tone and a letter (five UTF-16 units) are two.
    for (const QString& shortQuery : {QStringLiteral("  ab  "), QStringLiteral(" \U0001F44D\U0001F3FDx "), QStringLiteral("e\u0301e\u0301")}) {
        companion->setQuery(shortQuery);
        run(companion->search(false));
        EXPECT_EQ(requests(QStringLiteral("GET"), kQuickSearch), 0) << shortQuery.toStdString();
    }

    companion->setQuery(QStringLiteral(" northwind "));
    run(companion->search(true));
    const auto quick = dev->request(QStringLiteral("GET"), kQuickSearch);
    EXPECT_EQ(quick->queryItem(QStringLiteral("q")), QStringLiteral("northwind"));
    EXPECT_EQ(quick->queryItem(QStringLiteral("types")), QStringLiteral("accounts,contacts,deals,tasks,meetings"));
    EXPECT_EQ(quick->queryItem(QStringLiteral("limit")), QStringLiteral("20"));
    EXPECT_EQ(searchKinds(), QStringLiteral("acct-1,contact-1,deal-1,task-1,meeting-1"));
    EXPECT_EQ(body(QStringLiteral("POST"), kWorkspaceSearch),
              (QJsonObject{{"query", "northwind"}, {"sources", QJsonArray{"meetings", "files"}}, {"days", 180}, {"answer", true}}));
    EXPECT_TRUE(companion->sources()["claims"].isArray());
    EXPECT_EQ(companion->query(), QStringLiteral(" northwind "));

    // Kinds in the reply's own order, a kind that is no list, a hit without identity.
    dev->script(QStringLiteral("GET"), kQuickSearch, dev::Reply::json(QJsonObject{{"results", QJsonObject{
        {"deals", QJsonArray{QJsonObject{{"id", "d"}}}}, {"accounts", QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"name", "x"}}}},
        {"tasks", QJsonObject{{"id", "t"}}}}}}));
    run(companion->search(false));
    EXPECT_EQ(searchKinds(), QStringLiteral("a,d"));
}

TEST_F(CompanionDetailsTest, SearchFailuresAndItsHoldOnTheOpenRecord) {
    companion->setQuery(QStringLiteral("northwind"));
    dev->script(QStringLiteral("GET"), kQuickSearch, dev::Reply::error(500, QStringLiteral("Search is down")));
    run(companion->search(false));
    EXPECT_EQ(errorOf("search"), QStringLiteral("Search is down"));
    EXPECT_EQ(requests(QStringLiteral("POST"), kWorkspaceSearch), 0);

    dev->script(QStringLiteral("POST"), kWorkspaceSearch, dev::Reply::error(502, QStringLiteral("Later")));
    run(companion->search(false));
    EXPECT_EQ(companion->results().size(), 5u);
    EXPECT_EQ(errorOf("search"), QStringLiteral("Later"));

    // A search closes the open record, and the record's load still running publishes no more.
    hold(QStringLiteral("GET"), QStringLiteral("/accounts/{id}/timeline"));
    auto opening = companion->openCustomer(companion->results()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    EXPECT_TRUE(companion->customer()["record"].isObject());
    run(companion->search(false));
    EXPECT_FALSE(companion->customerRecord());
    held[0].reply(dev::Reply::json(QJsonObject{}));
    run(std::move(opening));
    EXPECT_TRUE(companion->customer().isNull());
    EXPECT_FALSE(companion->busy().contains(QStringLiteral("customer")));
}

TEST_F(CompanionDetailsTest, EvidenceLinksPostTheReferenceAndStayOnTheWebApplication) {
    const JSONValue hit = JSONValue::fromAny(QJsonObject{{"reference", QJsonObject{{"source", "meetings"}, {"id", "meeting-1"}, {"offset", 42}}}});
    const std::optional<QUrl> url = test::runTask(companion->evidenceURL(hit));
    EXPECT_EQ(body(QStringLiteral("POST"), kEvidence), (QJsonObject{{"source", "meetings"}, {"id", "meeting-1"}, {"offset", 42}}));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), dev.webBase().host());
    EXPECT_EQ(url->port(), dev.webBase().port());
    EXPECT_EQ(url->path(), QStringLiteral("/meetings/meeting-1"));

    dev->script(QStringLiteral("POST"), kEvidence, dev::Reply::json(QJsonObject{{"url", "https://evil.example/m"}}));
    EXPECT_FALSE(test::runTask(companion->evidenceURL(JSONValue("no reference"))));
    EXPECT_EQ(body(QStringLiteral("POST"), kEvidence, 2), QJsonObject());
}

TEST_F(CompanionDetailsTest, RecordsLoadTheirPartsAndSkipTheOptionalOnesThatFail) {
    const CompanionRow account = row(QJsonObject{{"id", "acct-1"}, {"type", "account"}});
    dev->script(QStringLiteral("GET"), QStringLiteral("/accounts/{id}/opportunities"), dev::Reply::error(500, QStringLiteral("no")));
    run(companion->openCustomer(account));
    const JSONValue customer = companion->customer();
    EXPECT_EQ(customer["record"]["name"].stringValue(), QStringLiteral("Northwind Traders"));
    EXPECT_FALSE(customer.contains(QStringLiteral("opportunities")));
    EXPECT_TRUE(customer.contains(QStringLiteral("meetings")));
    EXPECT_TRUE(customer["tasks"].isArray());
    const auto tasks = dev->request(QStringLiteral("GET"), QStringLiteral("/tasks/list"));
    EXPECT_EQ(tasks->query.toString(QUrl::FullyDecoded),
              QStringLiteral("account_id=acct-1&include_details=false&limit=20&open_only=true&sort_by=due_date&sort_order=asc"));
    EXPECT_TRUE(companion->errors().isEmpty());

    // Kinds: only the exact type "account" is an account. "/" and spaces are encoded in the paths
    // but not in the tasks query; contacts ask for no opportunities; a failing meetings request
    // leaves no text.
    for (const QJsonValue& type : {QJsonValue("contact"), QJsonValue("Account"), QJsonValue(3)}) {
        EXPECT_TRUE(WorkspaceCompanion::recordPath(row(QJsonObject{{"id", "x"}, {"type", type}})).startsWith("/crm-contacts/"));
    }
    dev->clearLog();
    data().contacts.insert(QStringLiteral("c/1 2"), data().contacts.value(QStringLiteral("contact-1")));
    dev->script(QStringLiteral("GET"), QStringLiteral("/crm-contacts/{id}/meetings"), dev::Reply::error(500, QStringLiteral("no")));
    run(companion->openCustomer(row(QJsonObject{{"id", "c/1 2"}})));
    EXPECT_EQ(dev->request(QStringLiteral("GET"), QStringLiteral("/crm-contacts/{id}"))->encodedPath, QStringLiteral("/crm-contacts/c%2F1%202"));
    EXPECT_EQ(dev->request(QStringLiteral("GET"), QStringLiteral("/tasks/list"))->queryItem(QStringLiteral("contact_id")), QStringLiteral("c/1 2"));
    EXPECT_EQ(requests(QStringLiteral("GET"), QStringLiteral("/crm-contacts/{id}/opportunities")), 0);
    EXPECT_FALSE(companion->customer().contains(QStringLiteral("meetings")));
    EXPECT_TRUE(companion->customer().contains(QStringLiteral("relationship")));
    EXPECT_TRUE(companion->errors().isEmpty());

    // A failing relationship keeps the record shown, with the text.
    dev->script(QStringLiteral("GET"), QStringLiteral("/accounts/{id}/relationship"), dev::Reply::error(500, QStringLiteral("Broken")));
    run(companion->openCustomer(account));
    EXPECT_EQ(errorOf("customer"), QStringLiteral("Broken"));
    EXPECT_EQ(companion->customer().objectValue().keys(), QStringList({"record"}));
}

TEST_F(CompanionDetailsTest, NotesTakeTheirTitleFromTheFirstLineAndReloadOnlyTheirOwnRecord) {
    EXPECT_FALSE(test::runTask(companion->logNote(QStringLiteral("no record"))));
    const CompanionRow account = row(QJsonObject{{"id", "acct-1"}, {"type", "account"}});
    run(companion->openCustomer(account));
    EXPECT_FALSE(test::runTask(companion->logNote(QStringLiteral("   "))));

    const QString first(300, u'x');
    EXPECT_TRUE(test::runTask(companion->logNote(QStringLiteral("  ") + first + QStringLiteral("\nsecond  "))));
    const QJsonObject note = body(QStringLiteral("POST"), QStringLiteral("/accounts/{id}/activities"));
    EXPECT_EQ(note, (QJsonObject{{"type", "note"}, {"title", QString(200, u'x')}, {"description", QString(first + QStringLiteral("\nsecond"))}, {"outcome", "completed"}}));
    EXPECT_EQ(companion->customer()["timeline"]["items"].arrayValue().size(), 1u);
    EXPECT_TRUE(companion->customer().contains(QStringLiteral("relationship")));

    // Another record opened while the note's timeline reloads: the reload stays out of it.
    hold(QStringLiteral("GET"), QStringLiteral("/accounts/{id}/timeline"));
    auto logging = companion->logNote(QStringLiteral("second note"));
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    companion->closeCustomer();
    run(companion->openCustomer(row(QJsonObject{{"id", "contact-1"}})));
    held[0].reply(dev::Reply::json(QJsonObject{{"items", QJsonArray{"wrong record"}}}));
    EXPECT_TRUE(test::runTask(std::move(logging)));
    EXPECT_TRUE(companion->customer()["timeline"]["items"].arrayValue().empty());

    // A failed post: false, and the text under "note".
    dev->script(QStringLiteral("POST"), QStringLiteral("/crm-contacts/{id}/activities"), dev::Reply::error(500, QStringLiteral("Not saved")));
    EXPECT_FALSE(test::runTask(companion->logNote(QStringLiteral("third"))));
    EXPECT_EQ(errorOf("note"), QStringLiteral("Not saved"));
}

} // namespace
} // namespace pemmo

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "assistant/OruClientAction.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo {
namespace {

const QUrl actionAppBase(QStringLiteral("https://app.pemmo.test"));

class ClientActionTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

JSONValue actionJson(const char* text) { return *parseJSON(QByteArray(text)); }

std::optional<OruClientAction> parsed(const char* text) { return OruClientAction::parse(actionJson(text), actionAppBase); }

TEST_F(ClientActionTest, ProposalsKeptWithTheirTexts) {
    using K = OruClientAction::Kind;
    const auto s = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const struct {
        const char* json;
        K kind;
        const char* label;
        std::optional<QString> title, detail, path;
    } cases[] = {
        {R"({"type": "create_task", "title": "Call Ana"})", K::createTask, "Task", s("Call Ana"), std::nullopt, s("/tasks")},
        {R"({"type": "create_task", "title": "Call Ana", "due_date": "2025-03-01", "priority": "high"})", K::createTask,
         "Task", s("Call Ana"), s("Due 2025-03-01 \u00B7 High priority"), s("/tasks")},
        {R"({"type": "create_task", "title": "Call Ana", "due_date": "next week", "priority": "urgent"})", K::createTask,
         "Task", s("Call Ana"), s("Due next week \u00B7 Urgent priority"), s("/tasks")},
        {R"({"type": "create_task", "title": "Call Ana", "due_date": 5, "priority": null})", K::createTask, "Task",
         s("Call Ana"), std::nullopt, s("/tasks")},
        {R"({"type": "draft_email"})", K::draftEmail, "Email draft", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type": "draft_email", "subject": "Recap", "to": "ana@acme.com"})", K::draftEmail, "Email draft",
         s("Recap"), s("To: ana@acme.com"), std::nullopt},
        {R"({"type": "navigate", "path": "/reports"})", K::open, "Open in Pemmo", s("/reports"), std::nullopt, s("/reports")},
        {R"({"type": "navigate", "path": "/", "label": ""})", K::open, "Open in Pemmo", s(""), std::nullopt, s("/")},
        {R"({"type": "navigate", "path": "/reports?tab=a b", "label": "Reports"})", K::open, "Open in Pemmo",
         s("Reports"), std::nullopt, s("/reports?tab=a b")},
        {R"({"type": "open_record", "record_type": "order", "record_id": "any"})", K::open, "Open record", s("Record"),
         std::nullopt, s("/orders")},
        {R"({"type": "open_record", "record_type": "deal", "record_id": "d 1", "name": "Acme renewal"})", K::open,
         "Open record", s("Acme renewal"), std::nullopt, s("/sales-pipeline?id=d%201")},
        {R"({"type": "open_record", "record_type": "contact", "name": 4})", K::open, "Open record", s("Contact"),
         std::nullopt, s("/contacts")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<OruClientAction> action = parsed(c.json);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->kind, c.kind);
        EXPECT_EQ(action->status, OruClientAction::Status::proposed);
        EXPECT_EQ(action->type, actionJson(c.json)["type"].stringValue());
        EXPECT_FALSE(action->copied);
        EXPECT_EQ(action->label, QString::fromUtf8(c.label));
        EXPECT_EQ(action->title, c.title);
        EXPECT_EQ(action->detail, c.detail);
        EXPECT_EQ(action->path, c.path);
    }
}

TEST_F(ClientActionTest, DroppedActions) {
    for (const char* json : {
             R"({"type": "create_task"})",
             R"({"type": "create_task", "title": ""})",
             R"({"type": "create_task", "title": 3})",
             R"({"type": "Create_Task", "title": "Call Ana"})",
             R"({"type": 3, "title": "Call Ana"})",
             R"({"title": "Call Ana"})",
             R"(["create_task"])",
             R"("create_task")",
             R"({"type": "Task_Created", "title": "x"})",
             R"({"type": "open_record", "record_type": "planet", "record_id": "p1"})",
             R"({"type": "open_record"})",
             R"({"type": "navigate", "path": "reports"})",
             R"({"type": "navigate"})",
             R"({"type": "launch_rocket"})",
         })
        EXPECT_FALSE(parsed(json)) << json;
}

// A card opens its path in the user's signed-in web session: only the web application's own pages.
TEST_F(ClientActionTest, NavigationNeverLeavesTheWebApplication) {
    for (const char* path : {"//evil.example/login", "/\\evil.example", "///evil.example", "/\t/evil.example",
                             "/\n/evil.example", "https://evil.example/", "javascript:alert(1)", "", " /reports"}) {
        const JSONValue action = JSONValue::object({{"type", "navigate"}, {"path", path}});
        EXPECT_FALSE(OruClientAction::parse(action, actionAppBase)) << path;
    }
    for (const char* path : {"/reports", "/reports/q3?view=chart#top", "/a//b", "/a\\b", "/tasks?next=//x"}) {
        const JSONValue action = JSONValue::object({{"type", "navigate"}, {"path", path}});
        EXPECT_TRUE(OruClientAction::parse(action, actionAppBase)) << path;
    }
}

TEST_F(ClientActionTest, ListKeepsOrderAndDecodesAfresh) {
    const JSONValue list = actionJson(R"([
        {"type": "navigate", "path": "/a"}, {"type": "nope"}, 5,
        {"type": "task_created", "title": "T"}, {"type": "draft_email"}
    ])");
    const std::vector<OruClientAction> actions = OruClientAction::parseList(list.arrayValue(), actionAppBase);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].type, QStringLiteral("navigate"));
    EXPECT_EQ(actions[1].type, QStringLiteral("task_created"));
    EXPECT_EQ(actions[2].type, QStringLiteral("draft_email"));
    const std::vector<OruClientAction> again = OruClientAction::parseList(list.arrayValue(), actionAppBase);
    EXPECT_NE(actions[0].id, again[0].id);
    EXPECT_NE(actions[0], again[0]);
    OruClientAction same = again[0];
    same.id = actions[0].id;
    EXPECT_EQ(actions[0], same);
}

TEST_F(ClientActionTest, StatusRawValues) {
    using S = OruClientAction::Status;
    for (const S s : {S::proposed, S::saving, S::done, S::error, S::dismissed})
        EXPECT_EQ(OruClientAction::statusFromRawValue(OruClientAction::rawValue(s)), s);
    EXPECT_EQ(OruClientAction::rawValue(S::dismissed), QStringLiteral("dismissed"));
    EXPECT_FALSE(OruClientAction::statusFromRawValue(QStringLiteral("Done")));
    EXPECT_FALSE(OruClientAction::statusFromRawValue(QString()));
}

TEST_F(ClientActionTest, TaskDrafts) {
    const struct {
        const char* json;
        const char* priority;
        std::optional<QDateTime> due;
    } cases[] = {
        {R"({"type": "create_task", "title": "T", "priority": "urgent"})", "medium", std::nullopt},
        {R"({"type": "create_task", "title": "T", "priority": "High"})", "medium", std::nullopt},
        {R"({"type": "create_task", "title": "T", "priority": "low", "due_date": "2025-03-01"})", "low",
         QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC)},
        {R"({"type": "create_task", "title": "T", "priority": "high", "due_date": "2025-02-30"})", "high", std::nullopt},
        {R"({"type": "create_task", "title": "T", "due_date": "2025-03-01T15:00:00Z"})", "medium",
         QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const TaskDraft draft = parsed(c.json)->taskDraft();
        EXPECT_EQ(draft.title, QStringLiteral("T"));
        EXPECT_EQ(draft.priority, QString::fromUtf8(c.priority));
        EXPECT_EQ(draft.dueDate, c.due);
    }
    const TaskDraft full =
        parsed(R"({"type": "create_task", "title": "Call Ana", "description": "About pricing", "priority": "medium"})")
            ->taskDraft();
    TaskDraft expected;
    expected.title = QStringLiteral("Call Ana");
    expected.notes = QStringLiteral("About pricing");
    EXPECT_EQ(full, expected);

    OruClientAction notAnObject = *parsed(R"({"type": "create_task", "title": "T"})");
    notAnObject.raw = JSONValue(3);
    EXPECT_EQ(notAnObject.taskDraft(), TaskDraft{});
}

TEST_F(ClientActionTest, EmailTextAndMailLinks) {
    EXPECT_EQ(parsed(R"({"type": "draft_email"})")->emailText(), QStringLiteral("Subject: \n\n"));
    EXPECT_EQ(parsed(R"({"type": "draft_email", "subject": "Hi", "body": "Line 1\nLine 2"})")->emailText(),
              QStringLiteral("Subject: Hi\n\nLine 1\nLine 2"));

    const std::optional<QUrl> bodyOnly =
        parsed(R"({"type": "draft_email", "to": "ana@acme.com", "subject": "", "body": "Hello"})")->mailtoURL();
    ASSERT_TRUE(bodyOnly);
    EXPECT_EQ(bodyOnly->toString(QUrl::FullyEncoded), QStringLiteral("mailto:ana@acme.com?body=Hello"));

    EXPECT_EQ(parsed(R"({"type": "draft_email"})")->mailtoURL()->toString(QUrl::FullyEncoded), QStringLiteral("mailto:"));

    // A recipient or texts holding delimiters stay what they are: one recipient, one subject, one
    // body, and no further fields.
    const char* hostile = R"({"type": "draft_email", "to": "ana@acme.com?bcc=spy@evil.example&cc=x@evil.example",
        "subject": "Q&A = fun? #1 + 100%", "body": "a&bcc=spy@evil.example\n50% off"})";
    const std::optional<QUrl> url = parsed(hostile)->mailtoURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(QUrl::FullyDecoded), QStringLiteral("ana@acme.com?bcc=spy@evil.example&cc=x@evil.example"));
    const QUrlQuery query(url->query(QUrl::FullyEncoded));
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, QStringLiteral("subject"));
    EXPECT_EQ(items[0].second, QStringLiteral("Q&A = fun? #1 + 100%"));
    EXPECT_EQ(items[1].first, QStringLiteral("body"));
    EXPECT_EQ(items[1].second, QStringLiteral("a&bcc=spy@evil.example\n50% off"));
    // What a mail application reads: the encoded text holds exactly one "?" and one "&".
    const QString encoded = url->toString(QUrl::FullyEncoded);
    EXPECT_EQ(encoded.count(u'?'), 1) << encoded.toStdString();
    EXPECT_EQ(encoded.count(u'&'), 1) << encoded.toStdString();
    EXPECT_FALSE(encoded.contains(u'+')) << encoded.toStdString();
}

} // namespace
} // namespace pemmo

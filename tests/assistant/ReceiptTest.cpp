#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include "assistant/OruClientAction.h"
#include "assistant/OruReceipts.h"
#include "assistant/RecordLinks.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

const QUrl receiptAppBase(QStringLiteral("https://app.pemmo.test"));

class ReceiptTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

std::optional<QString> receiptExpected(const JSONValue& value) { return value.stringValue(); }

// Every receipt type with the edge cases that shape its texts: receipts.json lists each action with
// the heading, main text, secondary text and link its card shows (null: absent). The run pins
// TZ=UTC and an English system locale.
TEST_F(ReceiptTest, EveryTypeFromTheFixture) {
    QFile file(test::sourceDir() + QStringLiteral("/tests/assistant/receipts.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<JSONValue> fixture = parseJSON(file.readAll());
    ASSERT_TRUE(fixture && fixture->isArray());
    QSet<QString> seen;
    for (const JSONValue& c : fixture->arrayValue()) {
        const QString name = c["name"].stringValue().value_or(QString());
        SCOPED_TRACE(name.toStdString());
        const std::optional<OruClientAction> action = OruClientAction::parse(c["action"], receiptAppBase);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->kind, OruClientAction::Kind::receipt);
        EXPECT_EQ(action->status, OruClientAction::Status::done);
        EXPECT_EQ(action->type, c["action"]["type"].stringValue());
        EXPECT_EQ(action->raw, c["action"]);
        EXPECT_EQ(action->label, c["label"].stringValue());
        EXPECT_EQ(action->title, receiptExpected(c["title"]));
        EXPECT_EQ(action->detail, receiptExpected(c["detail"]));
        EXPECT_EQ(action->path, receiptExpected(c["path"]));
        seen.insert(action->type);
    }
    EXPECT_EQ(seen, oruReceiptTypes());
    EXPECT_EQ(oruReceiptTypes().size(), 23);
}

TEST_F(ReceiptTest, RecordWebPaths) {
    const auto s = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const struct {
        std::optional<QString> type, id;
        std::optional<QString> expected;
    } cases[] = {
        {s("task"), s("a b"), s("/tasks?id=a%20b")},
        {s("task"), s("Jürgen/ü"), s("/tasks?id=Jürgen%2Fü")},
        {s("task"), s("a&b=c#d"), s("/tasks?id=a%26b%3Dc%23d")},
        {s("task"), s("€"), s("/tasks?id=%E2%82%AC")},
        {s("deal"), std::nullopt, s("/sales-pipeline")},
        {s("opportunity"), s("o1"), s("/sales-pipeline?id=o1")},
        {s("account"), s(""), s("/accounts?id=")},
        {s("Account"), s("a1"), std::nullopt},
        {s("order"), s("o 1"), s("/orders")},
        {s("report"), s("r1"), s("/reports?report=r1")},
        {s("file"), std::nullopt, s("/files")},
        {s("whiteboard"), s("w1"), s("/whiteboard/w1")},
        {s("whiteboard"), s("../admin"), s("/whiteboard/%2E%2E%2Fadmin")},
        {s("whiteboard"), std::nullopt, s("/whiteboards")},
        {s("project"), s("p1"), s("/projects?id=p1")},
        {std::nullopt, s("x"), std::nullopt},
        {s("planet"), s("x"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordWebPath(c.type, c.id), c.expected) << c.type.value_or(QStringLiteral("-")).toStdString();
    // Text built in code can hold an unpaired surrogate, which has no UTF-8 form: no id is appended.
    EXPECT_EQ(recordWebPath(QStringLiteral("task"), QString(QChar(0xD800))), QStringLiteral("/tasks"));
}

TEST_F(ReceiptTest, RecordTypeLabels) {
    const struct {
        std::optional<QString> type;
        const char* label;
    } cases[] = {
        {QStringLiteral("account"), "Account"}, {QStringLiteral("contact"), "Contact"},
        {QStringLiteral("task"), "Task"},       {QStringLiteral("event"), "Meeting"},
        {QStringLiteral("meeting"), "Meeting"}, {QStringLiteral("deal"), "Deal"},
        {QStringLiteral("opportunity"), "Deal"}, {QStringLiteral("Account"), "Record"},
        {std::nullopt, "Record"},
    };
    for (const auto& c : cases) EXPECT_EQ(recordTypeLabel(c.type), QString::fromUtf8(c.label)) << c.label;
}

// A Meet link is shown only on the web application's own origin, as the URL that was checked (not
// the raw text, which a browser may read differently), and never with user information.
TEST_F(ReceiptTest, MeetLinksStayOnTheWebApplication) {
    const struct {
        const char* url;
        const char* kept; // null: dropped
    } cases[] = {
        {"https://app.pemmo.test/meet/abc", "https://app.pemmo.test/meet/abc"},
        {"https://APP.pemmo.test:443/meet/abc", "https://app.pemmo.test:443/meet/abc"},
        {"https://app.pemmo.test/meet/a b?x=<y>", "https://app.pemmo.test/meet/a%20b?x=%3Cy%3E"},
        {"http://app.pemmo.test/meet/abc", nullptr},
        {"https://app.pemmo.test:8443/meet/abc", nullptr},
        {"https://app.pemmo.test.evil.example/meet", nullptr},
        {"https://app.pemmo.test@evil.example/meet", nullptr},
        {"https://evil.example\\@app.pemmo.test/", nullptr}, // a browser's host is evil.example
        {"https://ada@app.pemmo.test/meet/abc", nullptr},
        {"https://ada:secret@app.pemmo.test/meet/abc", nullptr},
        {"//evil.example/meet", nullptr},
        {"/meet/abc", nullptr},
        {"javascript:alert(1)", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const JSONValue receipt = JSONValue::object({{"type", "meet_created"}, {"url", c.url}});
        const std::optional<OruClientAction> action = OruClientAction::parse(receipt, receiptAppBase);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->path, c.kept ? std::optional<QString>(QString::fromUtf8(c.kept)) : std::nullopt) << c.url;
    }
    // The development environment's web application runs on its own port.
    const JSONValue local = JSONValue::object({{"type", "meet_created"}, {"url", "http://localhost:5173/meet/x"}});
    EXPECT_TRUE(OruClientAction::parse(local, QUrl(QStringLiteral("http://localhost:5173")))->path);
    EXPECT_FALSE(OruClientAction::parse(local, QUrl(QStringLiteral("http://localhost:8000")))->path);
}

TEST_F(ReceiptTest, AlertValueTexts) {
    const JSONValue euros = JSONValue::object({{"currency", "EUR"}});
    const struct {
        JSONValue value;
        const char* unit;
        std::optional<QString> expected;
    } cases[] = {
        {JSONValue("12.5"), "percent", QStringLiteral("12.5%")},
        {JSONValue("12.50"), "percent", QStringLiteral("12.5%")},
        {JSONValue(12), "", QStringLiteral("12")},
        {JSONValue(0.005), "", QStringLiteral("0.01")},
        {JSONValue(-3.14159), "score", QStringLiteral("-3.14")},
        {JSONValue("1e3"), "", QStringLiteral("1,000")},
        {JSONValue(" 12"), "percent", std::nullopt},
        {JSONValue("12 "), "percent", std::nullopt},
        {JSONValue("12,5"), "percent", std::nullopt},
        {JSONValue(""), "", std::nullopt},
        {JSONValue("nan"), "", std::nullopt},
        {JSONValue(true), "percent", std::nullopt},
        {JSONValue(), "percent", std::nullopt},
        {JSONValue(1500), "Percent", QStringLiteral("1,500")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alertValueText(c.value, QString::fromUtf8(c.unit), JSONValue()), c.expected)
            << writeJSON(c.value).constData() << " " << c.unit;
    EXPECT_EQ(alertValueText(JSONValue(50000), QStringLiteral("currency"), euros), QStringLiteral("€50,000"));
}

} // namespace
} // namespace pemmo

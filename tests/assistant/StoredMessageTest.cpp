// Reading a stored conversation's messages back for reopening.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "assistant/OruMessage.h"
#include "foundation/JSONValue.h"

namespace pemmo {
namespace {

const QDateTime kDecodedAt(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
const QUrl kAppBase(QStringLiteral("http://localhost:5173"));

std::optional<OruMessage> decodeStored(const char* json) {
    const std::optional<JSONValue> value = parseJSON(QByteArray(json));
    EXPECT_TRUE(value.has_value()) << json;
    return OruMessage::fromStored(value.value_or(JSONValue()), kAppBase, kDecodedAt);
}

TEST(StoredMessageTest, TextOnlyIsAnAssistantMessageAtDecodingTime) {
    const auto message = decodeStored(R"({"text":"Hello"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->role, QStringLiteral("assistant"));
    EXPECT_EQ(message->text, QStringLiteral("Hello"));
    EXPECT_EQ(message->timestamp, kDecodedAt);
    EXPECT_FALSE(message->persona);
    EXPECT_TRUE(message->trace.empty());
    EXPECT_TRUE(message->actions.empty());
    EXPECT_FALSE(message->streaming || message->unsaved || message->personaInferred);
    EXPECT_FALSE(message->savedID || message->notice || message->thinkingSeconds);
}

TEST(StoredMessageTest, FullMessageReadsEveryKey) {
    const auto message = decodeStored(R"({"id":"m-1","sender":"user","text":"Plan","timestamp":"2026-02-03T04:05:06Z",
        "persona_mode":"hunter","tool_trace":[{"tool":"query_crm","label":"Searched CRM"}],
        "client_actions":[{"type":"create_task","title":"Call"}],
        "attachments":[{"name":"a.pdf","kind":"pdf","media_type":"application/pdf","size":4096,"slide_count":"3"}]})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->role, QStringLiteral("user"));
    EXPECT_EQ(message->savedID, QStringLiteral("m-1"));
    EXPECT_EQ(message->timestamp, QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC));
    EXPECT_EQ(message->persona, OruPersona(OruPersona::hunter));
    EXPECT_EQ(message->trace.size(), 1u);
    EXPECT_EQ(message->actions.size(), 1u);
    ASSERT_EQ(message->attachments.size(), 1u);
    const OruAttachment& file = message->attachments[0];
    EXPECT_EQ(file.name, QStringLiteral("a.pdf"));
    EXPECT_EQ(file.mediaType, QStringLiteral("application/pdf"));
    EXPECT_EQ(file.size, 4096);
    EXPECT_EQ(file.slideCount, 3);
    EXPECT_FALSE(file.data || file.thumbnail);
}

TEST(StoredMessageTest, LooseKeysTakeTheirDefaults) {
    struct Case {
        const char* json;
        const char* role;
        bool hasPersona;
        bool stampedNow;
        size_t actions;
    };
    const Case cases[] = {
        {R"({"text":"x","sender":"User"})", "assistant", false, true, 0},
        {R"({"text":"x","sender":7})", "assistant", false, true, 0},
        {R"({"text":"x","timestamp":"yesterday"})", "assistant", false, true, 0},
        {R"({"text":"x","persona":"hunter"})", "assistant", false, true, 0},
        {R"({"text":"x","persona_mode":"Hunter"})", "assistant", false, true, 0},
        {R"({"text":"x","client_actions":{"type":"create_task","title":"T"}})", "assistant", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto message = decodeStored(c.json);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->role, QString::fromLatin1(c.role));
        EXPECT_EQ(message->persona.has_value(), c.hasPersona);
        EXPECT_EQ(message->timestamp == kDecodedAt, c.stampedNow);
        EXPECT_EQ(message->actions.size(), c.actions);
    }
}

TEST(StoredMessageTest, MessagesWithoutTextNeedAnAttachmentThatReads) {
    EXPECT_FALSE(decodeStored(R"({"attachments":[{"name":"a.pdf"}]})")) << "an attachment without kind is skipped";
    EXPECT_FALSE(decodeStored(R"({"text":3})"));
    EXPECT_FALSE(decodeStored(R"("text")"));
    EXPECT_FALSE(decodeStored(R"([{"text":"x"}])"));
    const auto message = decodeStored(R"({"attachments":[7,{"name":"b.png","kind":"whatever"},{"kind":"pdf"}]})");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text.isEmpty());
    ASSERT_EQ(message->attachments.size(), 1u);
    EXPECT_EQ(message->attachments[0].kind, QStringLiteral("whatever")) << "kinds are kept as stored";
    EXPECT_TRUE(message->attachments[0].mediaType.isEmpty());
}

TEST(StoredMessageTest, AttachmentSizesReadNumbersAndExactNumberTexts) {
    const std::pair<const char*, qint64> cases[] = {
        {"4096", 4096}, {"12.9", 12}, {"-3.7", -3}, {"\"12.9\"", 12}, {"\" 12\"", 0}, {"\"12 \"", 0},
        {"\"\"", 0},    {"true", 0},  {"null", 0},  {"1e300", 0},     {"\"abc\"", 0}, {"\"1e3\"", 1000},
    };
    for (const auto& [size, expected] : cases) {
        SCOPED_TRACE(size);
        const QByteArray json = QByteArray(R"({"attachments":[{"name":"a","kind":"csv","size":)") + size + "}]}";
        const auto message = decodeStored(json.constData());
        ASSERT_TRUE(message);
        EXPECT_EQ(message->attachments.at(0).size, expected);
    }
}

TEST(StoredMessageTest, EachDecodingIsANewMessage) {
    const auto a = decodeStored(R"({"text":"Same","timestamp":"2026-02-03T04:05:06Z"})");
    const auto b = decodeStored(R"({"text":"Same","timestamp":"2026-02-03T04:05:06Z"})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    OruMessage c = *b;
    c.id = a->id;
    EXPECT_EQ(*a, c);
}

} // namespace
} // namespace pemmo

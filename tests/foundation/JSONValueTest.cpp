#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "foundation/JSONValue.h"

using namespace pemmo;
using Kind = JSONValue::Kind;

namespace pemmo {
void PrintTo(const JSONValue& v, std::ostream* os) {
    *os << writeJSON(v).toStdString();
}
} // namespace pemmo

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

JSONValue parsed(const char* text) {
    auto v = parseJSON(QByteArray(text));
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(JSONValue());
}
} // namespace

TEST(JSONValue, FromReaderKeepsBooleansApartFromNumbers) {
    const JSONValue v = parsed(R"({"a": true, "b": 1, "c": 1.5, "d": null, "e": [false, "x"]})");
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v["a"].kind(), Kind::Bool);
    EXPECT_EQ(v["a"].asBool(), true);
    EXPECT_EQ(v["b"].kind(), Kind::Number);
    EXPECT_EQ(v["b"].asNumber(), 1.0);
    EXPECT_EQ(v["c"].asNumber(), 1.5);
    EXPECT_TRUE(v["d"].isNull());
    EXPECT_TRUE(v.contains("d"));
    EXPECT_EQ(v["e"], JSONValue::array({false, "x"}));
    EXPECT_EQ(v["e"][1], JSONValue("x"));
    EXPECT_TRUE(v["e"][2].isNull());
    EXPECT_EQ(v, JSONValue::object({{"a", true}, {"b", 1}, {"c", 1.5}, {"d", nullptr}, {"e", JSONValue::array({false, "x"})}}));
}

TEST(JSONValue, ParsesFragmentsAndRejectsNonDocuments) {
    EXPECT_EQ(parsed(R"("hello")"), JSONValue("hello"));
    EXPECT_EQ(parsed(" 12.5 "), JSONValue(12.5));
    EXPECT_EQ(parsed("true"), JSONValue(true));
    EXPECT_TRUE(parsed("null").isNull());
    EXPECT_EQ(parsed("[1]"), JSONValue::array({1}));
    for (const char* bad : {"", "   ", "1,2", "]", "1] [2", "{", "\"a\" \"b\"", "nul", "NaN", "{\"a\":1} x", "[1],[2]"})
        EXPECT_FALSE(parseJSON(QByteArray(bad)).has_value()) << bad;
}

TEST(JSONValue, ReaderFollowsTheGrammar) {
    struct Case {
        QByteArray text;
        std::optional<JSONValue> value;
    };
    const Case cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"-12.5e-1", -1.25},
        {"1E+2", 100.0},
        {"1e-400", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {R"("a\"b\\c\/d\b\f\n\r\t")", JSONValue("a\"b\\c/d\b\f\n\r\t")},
        {R"("\u00e9\u20AC\ud83d\ude00")", JSONValue(QString::fromUtf8("é€😀"))},
        {"\"caf\xc3\xa9\"", JSONValue(QString::fromUtf8("café"))},
        {R"({"b":1,"a":2,"b":3})", JSONValue::object({{"a", 2}, {"b", 3}})}, // the last duplicate wins
        {R"( [ 1 , [ ] , { } ] )", JSONValue::array({1, JSONValue::array({}), JSONValue::object({})})},
        {"01", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"+1", std::nullopt},
        {"1e", std::nullopt},
        {"-", std::nullopt},
        {"1e400", std::nullopt},
        {"0x10", std::nullopt},
        {"[1,]", std::nullopt},
        {"{\"a\":1,}", std::nullopt},
        {"{a:1}", std::nullopt},
        {"{\"a\" 1}", std::nullopt},
        {"'a'", std::nullopt},
        {"\"tab\there\"", std::nullopt},      // raw control character
        {R"("\x41")", std::nullopt},
        {R"("\u12")", std::nullopt},
        {"\"unterminated", std::nullopt},
        {"\"\xc3\x28\"", std::nullopt},     // malformed UTF-8
        {"\"\xc0\xaf\"", std::nullopt},     // overlong
        {"\"\xed\xa0\x80\"", std::nullopt}, // encoded surrogate
        {R"("\ud800")", std::nullopt},           // unpaired surrogate escapes
        {R"("\udc00")", std::nullopt},
        {R"("\ud800x")", std::nullopt},
        {R"("\ud800\u0041")", std::nullopt},
        {R"("\ud800\ud800")", std::nullopt},
        {R"({"\ud800":1,"\udbff":2})", std::nullopt},
        {"tru", std::nullopt},
        {"nulll", std::nullopt},
        {"[1] x", std::nullopt},
        {QByteArray("[1]\0", 4), std::nullopt},
        {QByteArray(QByteArray(600, '[') + QByteArray(600, ']')), std::nullopt}, // too deep
    };
    for (const auto& c : cases) {
        const auto got = parseJSON(c.text);
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text.toStdString();
        if (got && c.value) {
            EXPECT_EQ(*got, *c.value) << c.text.toStdString();
        }
    }
    EXPECT_TRUE(parseJSON(QByteArray(QByteArray(500, '[') + QByteArray(500, ']'))).has_value());
}

TEST(JSONValue, ReaderSurvivesDamagedText) {
    // Damaged copies of a body: the reader must never crash, and what it accepts must survive
    // writing and reading again unchanged.
    const QByteArray sample = "{\"a\":[1,-2.5e3,true,false,null,\"x\\u00e9\\n\"],\"b\":{\"c\":\"caf\xc3\xa9\",\"d\":[[],{}]},\"e\":0}";
    ASSERT_TRUE(parseJSON(sample).has_value());
    std::mt19937 random(7);
    const char alphabet[] = "{}[]\",:.-+eE0123456789tfnulrsa\\ \n\x80\xc3\xff";
    int accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        QByteArray text = sample;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const int at = int(random() % text.size());
            switch (random() % 3) {
            case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            case 1: text.remove(at, 1 + int(random() % 4)); break;
            default: text.insert(at, alphabet[random() % (sizeof alphabet - 1)]); break;
            }
        }
        if (const auto value = parseJSON(text)) {
            ++accepted;
            EXPECT_EQ(parseJSON(writeJSON(*value)), value) << text.toStdString();
        }
    }
    EXPECT_GT(accepted, 0);
}

TEST(JSONValue, ReaderAgreesWithQtOnABody) {
    QJsonArray lines;
    for (int i = 0; i < 50; ++i)
        lines.append(QJsonObject{{"text", QStringLiteral("line %1 caf\u00e9 \"q\" \\ \n").arg(i)},
                                 {"start_ms", i * 1500},
                                 {"partial", i % 2 == 0},
                                 {"score", i / 7.0},
                                 {"speaker", QJsonValue::Null}});
    const QByteArray text = QJsonDocument(QJsonObject{{"utterances", lines}, {"id", "x"}}).toJson();
    EXPECT_EQ(parseJSON(text), JSONValue::fromAny(QJsonDocument::fromJson(text)));
}

TEST(JSONValue, FromAnyOfPlatformValues) {
    EXPECT_TRUE(JSONValue::fromAny(QVariant()).isNull());
    EXPECT_EQ(JSONValue::fromAny(QVariant::fromValue(JSONValue("kept"))), JSONValue("kept"));
    EXPECT_EQ(JSONValue::fromAny(QVariant(QString("t"))), JSONValue("t"));
    EXPECT_EQ(JSONValue::fromAny(QVariant(true)).kind(), Kind::Bool);
    EXPECT_EQ(JSONValue::fromAny(QVariant(qint64(7))), JSONValue(7.0));
    EXPECT_EQ(JSONValue::fromAny(QVariant(2.25)), JSONValue(2.25));
    EXPECT_EQ(JSONValue::fromAny(QVariant(QVariantList{1, "a", QVariantMap{{"k", false}}})),
              JSONValue::array({1, "a", JSONValue::object({{"k", false}})}));
    EXPECT_TRUE(JSONValue::fromAny(QVariant(QByteArray("raw"))).isNull()); // unknown kinds are null
    EXPECT_TRUE(JSONValue::fromAny(QJsonValue(QJsonValue::Undefined)).isNull());
    EXPECT_TRUE(JSONValue::fromAny(QVariant::fromValue(nullptr)).isNull());
}

TEST(JSONValue, AnyValueWritesIntegralNumbersAsIntegers) {
    struct Case {
        double x;
        bool integer;
    };
    struct Written {
        double x;
        const char* text;
    };
    const Written written[] = {{3.0, "3"},   {2.5, "2.5"},     {1e15, "1e+15"},           {999999999999999.0, "999999999999999"},
                               {-0.0, "0"},  {-1e15, "-1e+15"}, {-999999999999999.0, "-999999999999999"},
                               {0.1, "0.1"}, {kNaN, "null"},    {kInf, "null"},             {-kInf, "null"}};
    for (const auto& c : written) EXPECT_EQ(writeJSON(JSONValue(c.x)), QByteArray(c.text)) << c.x;
    // The platform value: integral numbers below 1e15 are integers, fractions stay doubles.
    EXPECT_EQ(JSONValue(3.0).anyValue().toVariant().metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(JSONValue(-0.0).anyValue().toVariant().toLongLong(), 0);
    EXPECT_EQ(JSONValue(2.5).anyValue().toVariant().metaType().id(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(JSONValue(kNaN).anyValue().toDouble()));
    EXPECT_EQ(JSONValue::object({{"a", JSONValue::array({1, true})}}).anyValue(),
              QJsonValue(QJsonObject{{"a", QJsonArray{1, true}}}));
    EXPECT_EQ(writeJSON(JSONValue("quote\" \\ \n \u0001 é")), QByteArray(R"("quote\" \\ \n \u0001 é")"));
    EXPECT_EQ(writeJSON(JSONValue::object({{"n", 3.0}, {"f", 2.5}, {"s", "é"}, {"b", false}, {"z", nullptr}})),
              QByteArray(R"({"b":false,"f":2.5,"n":3,"s":"é","z":null})"));
    EXPECT_EQ(writeJSON(JSONValue("bare")), QByteArray(R"("bare")"));
    EXPECT_EQ(writeJSON(JSONValue(kNaN)), QByteArray("null"));
    // Round trip through text.
    const JSONValue tree = JSONValue::object({{"list", JSONValue::array({1, 2.5, "x", true, nullptr})}, {"o", JSONValue::object({})}});
    EXPECT_EQ(parseJSON(writeJSON(tree)), tree);
}

TEST(JSONValue, MemberLookupOnEveryCase) {
    for (const JSONValue& v : {JSONValue::array({1}), JSONValue("s"), JSONValue(), JSONValue(1), JSONValue::object({})})
        EXPECT_TRUE(v["a"].isNull());
    EXPECT_TRUE(JSONValue::object({{"b", 1}})["a"].isNull());
    EXPECT_TRUE(JSONValue::object({{"b", 1}})[0].isNull());
}

TEST(JSONValue, IntValue) {
    struct Case {
        JSONValue value;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {3.9, 3},
        {-2.5, -2},
        {"7.0", 7},
        {"12abc", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {1e300, std::nullopt},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {true, std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1,000", std::nullopt},
        {"", std::nullopt},
        {"+42", 42},
        {"-0x10", -16},
        {"0x1p4", 16},
        {"1e3", 1000},
        {".5", 0},
        {"1e-400", 0},
        {"1e400", std::nullopt},
        {"٣", std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {9223372036854775808.0, std::nullopt},
        {"9223372036854775807", std::nullopt}, // rounds to 2^63 as a double
        {9223372036854774784.0, 9223372036854774784},
        {JSONValue(), std::nullopt},
        {JSONValue::array({1}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.intValue(), c.expected) << writeJSON(c.value).toStdString();
}

TEST(JSONValue, BoolValue) {
    struct Case {
        JSONValue value;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {true, true},          {false, false},      {0.5, true},     {0.0, false},   {-0.0, false},
        {kNaN, true},          {"YES", true},       {"True", true},  {"1", true},    {"on", false},
        {"no", false},         {"0", false},        {"", false},     {" true", false}, {JSONValue(), std::nullopt},
        {JSONValue::array({}), std::nullopt},       {JSONValue::object({}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.boolValue(), c.expected) << writeJSON(c.value).toStdString();
}

TEST(JSONValue, Equality) {
    EXPECT_NE(JSONValue(kNaN), JSONValue(kNaN));
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_EQ(JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1.0}}));
    EXPECT_NE(JSONValue(1), JSONValue(true));
    EXPECT_NE(JSONValue(1), JSONValue("1"));
    EXPECT_NE(JSONValue(true), JSONValue("1"));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    EXPECT_NE(JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", nullptr}}));
    EXPECT_EQ(JSONValue(), JSONValue(nullptr));
    const JSONValue withNaN = JSONValue::array({kNaN});
    const JSONValue copy = withNaN;
    EXPECT_NE(copy, withNaN); // a copy shares storage but NaN still equals nothing
}

TEST(JSONValue, TextIsCanonical) {
    const QString composed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    EXPECT_EQ(JSONValue(decomposed), JSONValue(composed));
    EXPECT_EQ(*JSONValue(decomposed).asString(), composed);
    const JSONValue fromText = parsed("{\"cafe\u0301\": \"cafe\u0301\"}");
    EXPECT_EQ(fromText[composed], JSONValue(composed));
    EXPECT_EQ(fromText[decomposed], JSONValue(composed));
    EXPECT_EQ(JSONValue::object({{decomposed, 1}}), JSONValue::object({{composed, 1}}));
}

TEST(JSONValue, DecomposedTextAndMarkRunsReadAsTheirCanonicalForm) {
    // Ordinary decomposed text (a letter, then its accent) and a crafted run of marks out of
    // canonical order, each as one long string and as keys.
    QString decomposed;
    for (int i = 0; i < 4000; ++i) decomposed += QStringLiteral("e\u0301a\u0308 ");
    QString marks = QStringLiteral("o");
    for (int i = 0; i < 2000; ++i) marks += QChar(i % 2 ? 0x0301 : 0x0323);
    for (const QString& text : {decomposed, marks}) {
        const QString canonical = text.normalized(QString::NormalizationForm_C);
        const QByteArray body = "{\"" + text.toUtf8() + "\":[\"" + text.toUtf8() + "\"]}";
        const JSONValue value = parsed(body.constData());
        ASSERT_TRUE(value.isObject());
        ASSERT_EQ(value.objectValue().keys(), QStringList{canonical});
        EXPECT_EQ(value[canonical][0], JSONValue(canonical));
        EXPECT_EQ(*value[canonical][0].asString(), canonical);
    }
}

TEST(JSONValue, UnpairedSurrogateInCodeBuiltTextIsReplacedSoItSurvivesARoundTrip) {
    const JSONValue value = JSONValue::object({{QString(QChar(0xD800)), JSONValue(QString(QChar(0xDC00)) + u'x')}});
    const auto again = parseJSON(writeJSON(value));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, value);
    EXPECT_EQ(*(*again)[QString(QChar::ReplacementCharacter)].asString(), QString(QChar::ReplacementCharacter) + u'x');
}

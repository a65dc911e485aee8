#include <gtest/gtest.h>

#include "foundation/Multipart.h"
#include "foundation/PathSegment.h"
#include "foundation/PersonNames.h"

using namespace pemmo;

TEST(Multipart, WritesOneFieldExactly) {
    QByteArray body("prefix");
    ASSERT_TRUE(appendMultipartField(body, "B0UND", "source", "mac"));
    EXPECT_EQ(body, QByteArray("prefix--B0UND\r\nContent-Disposition: form-data; name=\"source\"\r\n\r\nmac\r\n"));
    QByteArray empty;
    ASSERT_TRUE(appendMultipartField(empty, "B", "note", ""));
    EXPECT_EQ(empty, QByteArray("--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n\r\n"));
    QByteArray utf8;
    ASSERT_TRUE(appendMultipartField(utf8, "B", "title", QString::fromUtf8("Café ☕")));
    EXPECT_TRUE(utf8.endsWith(QString::fromUtf8("Café ☕\r\n").toUtf8()));
}

TEST(Multipart, RefusesWhatWouldChangeTheBody) {
    const QString boundary = makeMultipartBoundary();
    struct Case {
        QString boundary, name, value;
    };
    const Case refused[] = {
        {boundary, "a\r\nX-Injected: 1", "v"},
        {boundary, "a\"; filename=\"x", "v"},
        {boundary, "a", "line\r\n--" + boundary + "--"},
        {boundary, "a", "two\nlines"},
        {boundary, "a", "carries " + boundary},
        {"", "a", "v"},
        {"bad\r\nboundary", "a", "v"},
    };
    for (const auto& c : refused) {
        QByteArray body("kept");
        EXPECT_FALSE(appendMultipartField(body, c.boundary, c.name, c.value)) << c.name.toStdString();
        EXPECT_EQ(body, QByteArray("kept"));
    }
    EXPECT_NE(makeMultipartBoundary(), boundary);
    EXPECT_GE(boundary.size(), 32);
    EXPECT_LE(boundary.size(), 70); // RFC 2046 limit
}

TEST(PathSegment, Encoding) {
    const std::pair<QString, QString> cases[] = {
        {"abc-XYZ_0.9~", "abc-XYZ_0.9~"},
        {"a/b", "a%2Fb"},
        {"a b?c#d%", "a%20b%3Fc%23d%25"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"./", ".%2F"},
        {QString::fromUtf8("é"), "%C3%A9"},
        {QString::fromUtf8("😀"), "%F0%9F%98%80"},
        {"", ""},
        {QString(QChar(0xD800)), ""}, // a lone surrogate has no UTF-8 form
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pathSegment(in), out) << in.toStdString();
}

TEST(PersonNames, Tokens) {
    const std::pair<QString, QStringList> cases[] = {
        {"Jane Doe (She/Her)", {"jane", "doe"}},
        {"Jane Doe [Acme]", {"jane", "doe"}},
        {"Jane Doe | Acme Corp", {"jane", "doe"}},
        {QString::fromUtf8("Jane Doe — VP Sales"), {"jane", "doe"}},
        {QString::fromUtf8("Jane Doe • Acme"), {"jane", "doe"}},
        {"Jane Doe-Smith", {"jane", "doe", "smith"}},
        {"Doe, Jane", {"jane", "doe"}},
        {"Doe, Jane, PhD", {"jane", "phd", "doe"}},
        {"O'Brien", {"o'brien"}},
        {QString::fromUtf8("José Núñez"), {"jos", "n", "ez"}},
        {QString::fromUtf8("山田 太郎"), {}},
        {"", {}},
    };
    for (const auto& [name, tokens] : cases) EXPECT_EQ(personNameTokens(name), tokens) << name.toStdString();
    EXPECT_EQ(meetingTitleTokens("Doe, Jane"), personNameTokens("Doe, Jane"));
}

TEST(PersonNames, Matching) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    const Case cases[] = {
        {"Jane Doe", "Doe, Jane (Acme)", true},
        {"Jane", "Jane Doe", true},
        {"Jane Doe", "Jane", true},
        {"Al", "Al Gore", false},
        {"Bob Smith", "Robert Smith", true},
        {"Bill Jones", "Will Jones", true},
        {"Chris Lee", "Christina Lee", true},
        {"Jon Smith", "Jonathan Smyth", true},
        {"Ann Li", "Ann Lu", false},
        {"Jane Doe", "John Doe", false},
        {"Jane", "Jane", true},
        {"Jane", "John", false},
        {"Jane Middle Doe", "Jane Doe", true},
        {"Katherine Johnson", "Kate Jonson", true},
        {"Katherine Johnson", "Kate Jackson", false},
        {"Alex Stone", "Alexander Stone", true},
        {"", "", false},
        {"!!!", "!!!", false},
        {"Jo Doe", "Joe Doe", false}, // a 2-letter prefix is too short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(personNamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
        EXPECT_EQ(personNamesMatch(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
    EXPECT_TRUE(meetingTitlesMatch("Bob Smith", "Robert Smith"));
}

TEST(PersonNames, EditDistance) {
    EXPECT_EQ(editDistance("", "abc"), 3);
    EXPECT_EQ(editDistance("abc", ""), 3);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    EXPECT_EQ(editDistance("smith", "smyth"), 1);
    EXPECT_EQ(editDistance(QString::fromUtf8("😀a"), QString::fromUtf8("😀b")), 1); // characters, not code units
}

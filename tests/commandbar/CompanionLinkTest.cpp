// Links of the application's own scheme: what they name, and every way a link is refused whole
// or loses one call-context value.
#include <gtest/gtest.h>

#include "palette/CompanionLink.h"

namespace pemmo {
namespace {

std::optional<CompanionLink> parseLink(const QString& text) {
    return CompanionLink::parse(QUrl(text));
}

TEST(CompanionLink, RefusesAnyLinkThatIsNotExactlyAsExpected) {
    const QString id200(200, u'a');
    const QString id201(201, u'a');
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("pemmo://open"), true},
        {QStringLiteral("pemmo://open/"), true},
        {QStringLiteral("pemmo://open/x"), false},
        {QStringLiteral("https://open"), false},
        {QStringLiteral("pemmo://calendar"), false},
        {QStringLiteral("pemmo:open"), false},
        {QStringLiteral("pemmo://user:pw@open"), false},
        {QStringLiteral("pemmo://user@open"), false},
        {QStringLiteral("pemmo://@open"), false},
        {QStringLiteral("pemmo://task"), false},
        {QStringLiteral("pemmo://meeting?event=abc"), true},
        {QStringLiteral("pemmo://open?id=1&id=1"), false},
        {QStringLiteral("pemmo://open?id=a%2Fb"), false},
        {QStringLiteral("pemmo://open?id=a%5Cb"), false},
        {QStringLiteral("pemmo://open?id=a%0Ab"), false},
        {QStringLiteral("pemmo://open?id=a%E2%80%8Bb"), false}, // zero-width space
        {QStringLiteral("pemmo://open?id=a%EF%BB%BFb"), false}, // byte-order mark
        {QStringLiteral("pemmo://open?id="), false},
        {QStringLiteral("pemmo://open?id=") + id200, true},
        {QStringLiteral("pemmo://open?id=") + id201, false},
        {QStringLiteral("pemmo://open?handoff=nope"), false},
        {QStringLiteral("pemmo://open?handoff={6f1c1c1e-2d3b-4c5d-8e9f-0a1b2c3d4e5f}"), false},
        {QStringLiteral("pemmo://open?unknown=1&unknown2=x"), true},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(parseLink(text).has_value(), valid) << text.toStdString();
}

// The host as the link's text has it, where a URL would have lower-cased it.
TEST(CompanionLink, ReadsTheHostAsWritten) {
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("pemmo://open"), QStringLiteral("open")},
        {QStringLiteral("pemmo://OPEN"), QStringLiteral("OPEN")},
        {QStringLiteral("pemmo://Meeting?id=1"), QStringLiteral("Meeting")},
        {QStringLiteral("pemmo://open/x#y"), QStringLiteral("open")},
        {QStringLiteral("pemmo://%6Fpen"), QStringLiteral("%6Fpen")},
        {QStringLiteral("pemmo://u:p@Task:80?id=1"), QStringLiteral("Task")},
        {QStringLiteral("pemmo://"), QString()},
        {QStringLiteral("pemmo:open"), std::nullopt},
        {QStringLiteral("tel:+4930"), std::nullopt},
        {QStringLiteral("open"), std::nullopt},
    };
    for (const auto& [text, host] : cases) EXPECT_EQ(CompanionLink::writtenHost(text), host) << text.toStdString();
}

TEST(CompanionLink, ReadsTheRecordContextAndParameters) {
    const auto link = parseLink(QStringLiteral(
        "pemmo://dialer?id=1&event=2&workspace=w%201&user=u&handoff=6F1C1C1E-2D3B-4C5D-8E9F-0A1B2C3D4E5F"
        "&intent=&name=Ana%20M%C3%BCller&contact_id=c%0A1&method=notetaker&taskId=t+1"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->destination, CompanionLink::Destination::dialer);
    EXPECT_EQ(link->id, QStringLiteral("1")); // id wins over event
    EXPECT_EQ(link->workspace, QStringLiteral("w 1"));
    EXPECT_EQ(link->user, QStringLiteral("u"));
    EXPECT_EQ(link->handoff, QStringLiteral("6F1C1C1E-2D3B-4C5D-8E9F-0A1B2C3D4E5F")); // unchanged
    EXPECT_EQ(link->method, CaptureMethod::notetaker);
    // An empty intent is kept; a value with a control character is dropped alone; "+" stays.
    const QMap<QString, QString> context{{QStringLiteral("intent"), QString()},
                                         {QStringLiteral("name"), QStringLiteral("Ana Müller")},
                                         {QStringLiteral("taskId"), QStringLiteral("t+1")}};
    EXPECT_EQ(link->callContext, context);

    const auto meeting = parseLink(QStringLiteral("pemmo://meeting?conversation=c9&method=zoom&sessionId=") +
                                   QString(201, u's'));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->destination, CompanionLink::Destination::meeting);
    EXPECT_EQ(meeting->id, QStringLiteral("c9"));
    EXPECT_FALSE(meeting->method);
    EXPECT_TRUE(meeting->callContext.isEmpty());
}

TEST(CompanionLink, CountsCharactersAsPeopleSeeThem) {
    // 200 flags are 200 characters (each two scalars, four code units).
    QString family;
    for (int i = 0; i < 200; ++i) family += QStringLiteral("🇩🇪");
    EXPECT_TRUE(CompanionLink::isSafeIdentifier(family));
    EXPECT_FALSE(CompanionLink::isSafeIdentifier(family + QStringLiteral("x")));
    // A joiner (U+200D) is a format character: refused like any control character.
    EXPECT_FALSE(CompanionLink::isSafeIdentifier(QStringLiteral("👩‍💻")));
    const auto link = parseLink(QStringLiteral("pemmo://oru?name=") + QString::fromLatin1(QUrl::toPercentEncoding(family)));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->callContext.value(QStringLiteral("name")), family);
}

} // namespace
} // namespace pemmo

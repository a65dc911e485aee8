// The client's pure rules: URLs, error texts and the date rule of decoded records.
#include <gtest/gtest.h>

#include <QNetworkReply>

#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"

namespace pemmo::test {
namespace {

std::unique_ptr<APIClient> makeClient() {
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://localhost:8000")),
                            QUrl(QStringLiteral("ws://localhost:8001")), QUrl(QStringLiteral("http://localhost:5173"))};
    return std::make_unique<APIClient>(environment, nullptr, nullptr, nullptr);
}

TEST(APIClientURL, PathsAreEncodedOnceAndQueriesOnlyWhenGiven) {
    const auto client = makeClient();
    struct Case {
        QString path;
        APIClient::Query query;
        QByteArray url;
    };
    const QList<Case> cases = {
        {QStringLiteral("/users/profile"), {}, "http://localhost:8000/users/profile"},
        {QStringLiteral("/a b/\u00e9"), {}, "http://localhost:8000/a%20b/%C3%A9"},
        // escapes made for an identifier stay; a "%" that begins none is encoded
        {QStringLiteral("/x/a%2Fb/100%/%zz"), {}, "http://localhost:8000/x/a%2Fb/100%25/%25zz"},
        {QStringLiteral("/users/profile?x=1#f"), {}, "http://localhost:8000/users/profile%3Fx=1%23f"},
        {QStringLiteral("/s"), {{QStringLiteral("q"), QStringLiteral("a+b c&d=e")}},
         "http://localhost:8000/s?q=a%2Bb%20c%26d%3De"},
    };
    for (const Case& c : cases) {
        const auto url = client->url(c.path, c.query);
        ASSERT_TRUE(url) << c.path.toStdString();
        EXPECT_EQ(url->toEncoded(), c.url) << c.path.toStdString();
    }
    EXPECT_FALSE(client->url(QStringLiteral("users/profile")));
    EXPECT_FALSE(client->url(QString()));
    // Dot segments would climb the path on the wire, however they are written.
    EXPECT_FALSE(client->url(QStringLiteral("/notifications/") + pathSegment(QStringLiteral("..")) + QStringLiteral("/read")));
    EXPECT_FALSE(client->url(QStringLiteral("/a/./b")));
    EXPECT_TRUE(client->url(QStringLiteral("/notifications/") + pathSegment(QStringLiteral("...")) + QStringLiteral("/read")));
}

TEST(APIClientURL, EveryQueryEntryBecomesOneItem) {
    const auto client = makeClient();
    const auto url = client->url(QStringLiteral("/s"), {{QStringLiteral("b"), QStringLiteral("2")},
                                                        {QStringLiteral("a"), QStringLiteral("1")}});
    ASSERT_TRUE(url);
    const QStringList items = url->query().split(u'&');
    EXPECT_EQ(items.size(), 2);
    EXPECT_TRUE(items.contains(QStringLiteral("a=1")));
    EXPECT_TRUE(items.contains(QStringLiteral("b=2")));
}

TEST(APIClientDates, NumbersAndISOTextsOnly) {
    const auto utc = [](const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); };
    struct Case {
        JSONValue value;
        std::optional<QDateTime> date;
    };
    const QList<Case> cases = {
        {JSONValue(0), QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
        {JSONValue(1.5), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC)},
        {JSONValue("2024-03-01T09:30:00.250Z"), utc("2024-03-01T09:30:00.250Z")},
        {JSONValue("2024-03-01T09:30:00Z"), utc("2024-03-01T09:30:00Z")},
        {JSONValue(" 2024-03-01T09:30:00 "), utc("2024-03-01T09:30:00Z")}, // no zone: UTC
        {JSONValue("2024-03-01T09:30:00+02:00"), utc("2024-03-01T07:30:00Z")},
        {JSONValue("2024-03-01"), std::nullopt},
        {JSONValue("tomorrow"), std::nullopt},
        {JSONValue("0"), std::nullopt}, // a text is never read as a number
        {JSONValue(true), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(-1e9), QDateTime::fromSecsSinceEpoch(-1000000000, Qt::UTC)},
        {JSONValue(9.3e15), std::nullopt}, // milliseconds beyond a 64-bit integer
        {JSONValue(-9.3e15), std::nullopt},
        {JSONValue(1e300), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto date = APIClient::decodeDate(c.value);
        if (c.date) {
            ASSERT_TRUE(date.has_value()) << writeJSON(c.value).constData();
            EXPECT_EQ(*date, *c.date) << writeJSON(c.value).constData();
        } else {
            ASSERT_FALSE(date.has_value()) << writeJSON(c.value).constData();
            EXPECT_EQ(date.error(), QStringLiteral("Unparseable date"));
        }
    }
}

TEST(APIErrorText, StatusTexts) {
    L10n::setLanguage(QStringLiteral("en"));
    const QList<std::pair<int, QString>> cases = {
        {401, QStringLiteral("Your Pemmo session ended. Sign in again.")},
        {403, QStringLiteral("You don\u2019t have access to that in this workspace.")},
        {404, QStringLiteral("That\u2019s no longer there. It may have been moved or deleted.")},
        {408, QStringLiteral("Pemmo is busy right now. Try again in a moment.")},
        {429, QStringLiteral("Pemmo is busy right now. Try again in a moment.")},
        {500, QStringLiteral("Pemmo is having trouble right now. Try again in a moment.")},
        {599, QStringLiteral("Pemmo is having trouble right now. Try again in a moment.")},
        {600, QStringLiteral("That didn\u2019t work (error 600). Try again.")},
        {1234, QStringLiteral("That didn\u2019t work (error 1234). Try again.")},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(APIError::statusMessage(status), text) << status;
}

TEST(APIErrorText, DetailShapes) {
    L10n::setLanguage(QStringLiteral("en"));
    const QString notFound = APIError::statusMessage(404);
    const QList<std::pair<QByteArray, QString>> cases = {
        {R"({"detail":"Gone for good"})", QStringLiteral("Gone for good")},
        {R"({"detail":""})", QString()},
        {R"({"detail":{"message":"From an object"}})", QStringLiteral("From an object")},
        {R"({"detail":{"msg":"not read"}})", notFound},
        {R"({"detail":[{"msg":"first"},{"msg":"second"}]})", QStringLiteral("first")},
        {R"({"detail":[]})", notFound},
        {R"({"detail":["text"]})", notFound},
        {R"({"message":"top-level","msg":"also"})", notFound},
        {R"("detail")", notFound},
        {"<html>", notFound},
        {"", notFound},
    };
    for (const auto& [body, text] : cases) EXPECT_EQ(APIError::http(404, body).errorDescription(), text) << body.constData();
}

TEST(APIErrorText, OtherCases) {
    L10n::setLanguage(QStringLiteral("en"));
    const QString unreadable =
        QStringLiteral("Pemmo sent something this version can\u2019t read. Check for updates, then try again.");
    EXPECT_EQ(APIError::decoding(QStringLiteral("x")).errorDescription(), unreadable);
    EXPECT_EQ(APIError::invalidResponse().errorDescription(), unreadable);
    EXPECT_EQ(APIError::unauthenticated().errorDescription(), QStringLiteral("You're signed out of Pemmo."));
    // Failure::localizedDescription is the same text.
    const Failure& failure = APIError::unauthenticated();
    EXPECT_EQ(failure.localizedDescription(), QStringLiteral("You're signed out of Pemmo."));
}

TEST(APIErrorText, NetworkLayerTextsAreScrubbed) {
    const TransportError error = TransportError::fromNetworkError(
        QNetworkReply::ProtocolFailure,
        QStringLiteral("Error transferring http://localhost:8000/x?token=abc - Authorization: Bearer abc.def"));
    EXPECT_EQ(error.kind, TransportError::Kind::Other);
    EXPECT_FALSE(error.detail.contains(QStringLiteral("abc")));
    EXPECT_FALSE(error.localizedDescription().contains(QStringLiteral("localhost")));
    EXPECT_EQ(TransportError::fromNetworkError(QNetworkReply::HostNotFoundError, QStringLiteral("Host x not found")).kind,
              TransportError::Kind::HostNotFound);
}

} // namespace
} // namespace pemmo::test

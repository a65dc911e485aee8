// The proof key, the signed-in user and the stored session's written form.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include "foundation/AuthSession.h"
#include "foundation/PKCE.h"
#include "foundation/PemmoUser.h"

using namespace pemmo;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

JSONValue json(const char* text) {
    auto value = parseJSON(QByteArrayView(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

bool isBase64URL(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]*$"));
    return shape.match(text).hasMatch();
}

} // namespace

TEST(PKCE, MatchesTheRFC7636Example) {
    // RFC 7636, Appendix B.
    EXPECT_EQ(codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCE, RandomValuesHaveTheirLengthsAndAlphabetAndDoNotRepeat) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString verifier = randomBase64URL(64);
        const QString state = randomBase64URL(24);
        ASSERT_EQ(verifier.size(), 86);
        ASSERT_EQ(state.size(), 32);
        ASSERT_TRUE(isBase64URL(verifier) && isBase64URL(state)) << verifier.toStdString();
        const QString challenge = codeChallenge(verifier);
        ASSERT_EQ(challenge.size(), 43);
        ASSERT_TRUE(isBase64URL(challenge));
        seen.insert(verifier);
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 400);
}

TEST(PemmoUser, FirstName) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  Ada   Lovelace King", u"Ada"},
        {u"Ada", u"Ada"},
        {u"", u""},
        {u"   ", u"   "},
        {u"Ada\tLovelace", u"Ada\tLovelace"},
    };
    for (const auto& [name, first] : cases) {
        PemmoUser user;
        user.name = QString::fromUtf16(name);
        EXPECT_EQ(user.firstName(), QString::fromUtf16(first)) << QString::fromUtf16(name).toStdString();
    }
}

TEST(PemmoUser, ReadsAndWritesItsKeys) {
    auto user = PemmoUser::fromJson(json(R"({"user_id":"u1","name":"Ada","email":"ada@example.com",
        "profile_image":null,"job_title":"AE","company":"Acme","current_workspace_id":"w1","other":1})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, QStringLiteral("u1"));
    EXPECT_FALSE(user->profileImage);
    EXPECT_EQ(user->jobTitle, QStringLiteral("AE"));
    EXPECT_EQ(user->currentWorkspaceId, QStringLiteral("w1"));
    EXPECT_EQ(PemmoUser::fromJson(user->toJson()), user);

    PemmoUser minimal{QStringLiteral("u2"), QStringLiteral("Bo"), QStringLiteral("bo@example.com"), {}, {}, {}, {}};
    EXPECT_EQ(minimal.toJson().objectValue().size(), 3);

    // A required key missing, or a member of the wrong type: no user.
    EXPECT_FALSE(PemmoUser::fromJson(json(R"({"user_id":"u1","name":"Ada"})")));
    EXPECT_FALSE(PemmoUser::fromJson(json(R"({"user_id":1,"name":"Ada","email":"a@b"})")));
    EXPECT_FALSE(PemmoUser::fromJson(json(R"({"user_id":"u1","name":"Ada","email":"a@b","company":7})")));
}

TEST(AuthSession, ReadsExpiryAsReferenceSecondsISOTextOrSevenDaysFromNow) {
    const char* user = R"("user":{"user_id":"u1","name":"Ada","email":"ada@example.com"})";
    struct Case {
        QString expiry; // the JSON text of "expires_at", empty: key missing
        QDateTime expected;
    };
    const QDateTime sevenDays = kNow.addSecs(604800);
    const Case cases[] = {
        // 2001-01-01 + 0 s, and a fractional number of seconds.
        {QStringLiteral("0"), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {QStringLiteral("789123456.25"), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(789123456250)},
        {QStringLiteral("\"2026-04-02T10:20:30Z\""), QDateTime(QDate(2026, 4, 2), QTime(10, 20, 30), QTimeZone::utc())},
        {QStringLiteral("\"2026-04-02T10:20:30.125+02:00\""), QDateTime(QDate(2026, 4, 2), QTime(8, 20, 30, 125), QTimeZone::utc())},
        {QString(), sevenDays},
        {QStringLiteral("\"soon\""), sevenDays},
        {QStringLiteral("true"), sevenDays},
        {QStringLiteral("null"), sevenDays},
    };
    for (const Case& c : cases) {
        QString text = QStringLiteral("{\"access_token\":\"t\",") + QString::fromLatin1(user);
        if (!c.expiry.isEmpty()) text += QStringLiteral(",\"expires_at\":") + c.expiry;
        text += u'}';
        auto session = AuthSession::fromData(text.toUtf8(), kNow);
        ASSERT_TRUE(session) << text.toStdString();
        EXPECT_EQ(session->expiresAt, c.expected) << text.toStdString();
    }
}

TEST(AuthSession, FailsOnMissingTokenUserOrWrongCSRFType) {
    const char* broken[] = {
        R"({"user":{"user_id":"u1","name":"Ada","email":"a@b"}})",
        R"({"access_token":5,"user":{"user_id":"u1","name":"Ada","email":"a@b"}})",
        R"({"access_token":"t","user":{"user_id":"u1","name":"Ada"}})",
        R"({"access_token":"t","user":"u1"})",
        R"({"access_token":"t","user":{"user_id":"u1","name":"Ada","email":"a@b"},"csrf_token":1})",
        R"(not json)",
        R"(["access_token"])",
    };
    for (const char* text : broken) EXPECT_FALSE(AuthSession::fromData(QByteArrayView(text), kNow)) << text;
}

TEST(AuthSession, WrittenFormRoundTripsAndLeavesAbsentCSRFOut) {
    AuthSession session;
    session.accessToken = QStringLiteral("tok");
    session.expiresAt = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 321), QTimeZone::utc());
    session.user = PemmoUser{QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("a@b"), {}, {}, {}, {}};

    const JSONValue written = *parseJSON(session.toData());
    EXPECT_FALSE(written.contains(QStringLiteral("csrf_token")));
    // Seconds since 2001-01-01, not since 1970.
    EXPECT_DOUBLE_EQ(*written["expires_at"].asNumber(),
                     double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).msecsTo(session.expiresAt)) / 1000.0);
    EXPECT_EQ(AuthSession::fromData(session.toData(), kNow), session);

    session.csrfToken = QStringLiteral("c");
    EXPECT_EQ(AuthSession::fromData(session.toData(), kNow), session);
}

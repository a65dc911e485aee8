// Coaching notices read from inbox notifications, their texts, the request statuses and the
// calendar deep link.
#include <gtest/gtest.h>

#include <QUrl>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/CoachingNotice.h"

namespace pemmo {
namespace {

using NoticeKind = CoachingNotice::Kind;

CoachingNotice noticeOf(const char* json) {
    L10n::setLanguage(QStringLiteral("en"));
    auto value = parseJSON(QByteArray(json));
    EXPECT_TRUE(value) << json;
    auto notice = CoachingNotice::fromNotification(value.value_or(JSONValue()));
    EXPECT_TRUE(notice) << json;
    return notice.value_or(CoachingNotice());
}

TEST(CoachingNotice, KindsFromTypeAndStatus) {
    struct Case {
        const char* json;
        std::optional<NoticeKind> kind;
    } cases[] = {
        {R"({"type":"call_review"})", NoticeKind::callScored},
        {R"({"type":"call_feedback_request","metadata":{"status":"fulfilled"}})", NoticeKind::feedbackGiven},
        {R"({"type":"call_feedback_request","metadata":{"status":"Fulfilled"}})", NoticeKind::feedbackRequested},
        {R"({"type":"call_feedback_request","metadata":{"status":1}})", NoticeKind::feedbackRequested},
        {R"({"type":"call_feedback_request","metadata":"fulfilled"})", NoticeKind::feedbackRequested},
        {R"({"type":"mention"})", std::nullopt},
        {R"({"type":7})", std::nullopt},
        {R"(["call_review"])", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto notice = CoachingNotice::fromNotification(parseJSON(QByteArray(c.json)).value_or(JSONValue()));
        EXPECT_EQ(notice ? std::optional<NoticeKind>(notice->kind) : std::nullopt, c.kind) << c.json;
    }
}

TEST(CoachingNotice, ScoresActorsAndIdentifiers) {
    struct Case {
        const char* json;
        std::optional<QString> score;
    } cases[] = {
        {R"({"type":"call_review","metadata":{"average":7}})", QStringLiteral("7.0 / 10")},
        {R"({"type":"call_review","metadata":{"average":"8.26"}})", QStringLiteral("8.3 / 10")},
        {R"({"type":"call_review","metadata":{"average":" 8"}})", std::nullopt},
        {R"({"type":"call_review","metadata":{"average":"nan"}})", std::nullopt},
        {R"({"type":"call_feedback_request","metadata":{"average":9}})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(noticeOf(c.json).scoreText(), c.score) << c.json;

    const CoachingNotice named = noticeOf(R"({"type":"call_review","actor_name":" \tAda Lovelace  "})");
    EXPECT_EQ(named.title(), u"Ada Lovelace scored your call");
    EXPECT_EQ(noticeOf(R"({"type":"call_feedback_request","actor_name":3})").title(), u"A teammate asked for your feedback");

    const CoachingNotice ids = noticeOf(
        R"({"type":"call_feedback_request","metadata":{"request_id":"","recording_id":"r1","event_id":5}})");
    EXPECT_FALSE(ids.requestId);
    EXPECT_EQ(ids.recordingId, QStringLiteral("r1"));
    EXPECT_FALSE(ids.eventId);
    EXPECT_FALSE(ids.isAnswered({{QString(), QStringLiteral("fulfilled")}}));
}

TEST(CoachingNotice, SplitsDescriptions) {
    struct Case {
        QString description, title, quote;
    } cases[] = {
        {QStringLiteral("Discovery: \u201C  Great opener \u201D\n"), QStringLiteral("Discovery"), QStringLiteral("Great opener")},
        {QStringLiteral("Discovery: \u201Cno close"), QStringLiteral("Discovery: \u201Cno close"), QString()},
        {QStringLiteral("\u201CQuoted\u201D"), QStringLiteral("\u201CQuoted\u201D"), QString()},
        {QStringLiteral("Open the call to read it."), QString(), QString()},
        {QStringLiteral("A: \u201Cone: \u201Ctwo\u201D"), QStringLiteral("A"), QStringLiteral("one: \u201Ctwo")},
    };
    for (const Case& c : cases) {
        const auto [title, quote] = CoachingNotice::splitDescription(c.description);
        EXPECT_EQ(title, c.title) << c.description.toStdString();
        EXPECT_EQ(quote, c.quote) << c.description.toStdString();
    }
}

TEST(CoachingNotice, MomentsAndDetails) {
    struct Case {
        const char* url;
        bool phone;
        const char* detail;
    } cases[] = {
        {"https://app.example.com/calls?t=95", true, "Phone call · at 1:35"},
        {"https://app.example.com/calls/7?t=95", false, "A call · at 1:35"},
        {"https://app.example.com/calendar?t=3725", false, "A call · at 1:02:05"},
        {"https://app.example.com/calls?t=-5", true, "Phone call"},
        {"https://app.example.com/calls?t=1.5", true, "Phone call"},
        {"https://app.example.com/calls?t=", true, "Phone call"},
        {"https://app.example.com/calls?t=99999999999999999999", true, "Phone call"},
        {"http://[bad", false, "A call"},
    };
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"({"type":"call_review","action_url":")") + c.url + "\"}";
        const CoachingNotice notice = noticeOf(json.constData());
        EXPECT_EQ(notice.isPhoneCall, c.phone) << c.url;
        EXPECT_EQ(notice.detail(), QString::fromUtf8(c.detail)) << c.url;
    }
    EXPECT_EQ(noticeOf(R"({"type":"call_review","description":"Discovery","action_url":"/x?t=725"})").detail(),
              QString::fromUtf8("Discovery · at 12:05"));
}

TEST(CoachingNotice, ActionsAndAnswers) {
    CoachingNotice request = noticeOf(R"({"type":"call_feedback_request","metadata":{"request_id":"q1"}})");
    const auto statuses = CoachingNotice::requestStatuses(parseJSON(QByteArray(R"({"items":[
        {"reason":"feedback_request","request_id":"q1","request_status":"pending"},
        {"reason":"mention","request_id":"q1","request_status":"declined"},
        {"reason":"feedback_request","request_id":"q1","request_status":"fulfilled"},
        {"reason":"feedback_request","request_id":"q2","request_status":3}]})")).value());
    EXPECT_EQ(statuses, (QHash<QString, QString>{{QStringLiteral("q1"), QStringLiteral("fulfilled")}}));
    EXPECT_TRUE(request.isAnswered(statuses));
    EXPECT_EQ(request.actionTitle(true), u"Open call");
    EXPECT_EQ(request.actionTitle(false), u"Give feedback");
    request.kind = NoticeKind::feedbackGiven;
    EXPECT_FALSE(request.isAnswered(statuses));
    EXPECT_EQ(request.actionTitle(true), u"Read feedback");
    request.kind = NoticeKind::callScored;
    EXPECT_EQ(request.actionTitle(false), u"Open scorecard");
}

TEST(CoachingNotice, CalendarLinksKeepOnlyEventAndSection) {
    using Query = QMap<QString, QString>;
    struct Case {
        const char* url;
        std::optional<Query> query;
    } cases[] = {
        {"pemmo:///calendar?event=42&section=scorecard",
         Query{{QStringLiteral("event"), QStringLiteral("42")}, {QStringLiteral("section"), QStringLiteral("scorecard")}}},
        // A third item (here a redirect) is not handed on to the signed-in page.
        {"pemmo:///calendar?event=42&section=comments&next=https://evil.example",
         Query{{QStringLiteral("event"), QStringLiteral("42")}, {QStringLiteral("section"), QStringLiteral("comments")}}},
        {"pemmo:///calendar?event=1&event=42&section=scorecard",
         Query{{QStringLiteral("event"), QStringLiteral("42")}, {QStringLiteral("section"), QStringLiteral("scorecard")}}},
        {"pemmo:///calendar?event=42&section=notes", std::nullopt},
        {"pemmo:///calendar?event=&section=scorecard", std::nullopt},
        {"pemmo:///calendar/?event=42&section=scorecard", std::nullopt},
        {"pemmo:///calendar", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CoachingNotice::calendarLinkQuery(QUrl(QString::fromUtf8(c.url))), c.query) << c.url;
}

} // namespace
} // namespace pemmo

// The calendar records against JSON fixtures: strict reading, the date forms, the display and
// picture rules, external attendees and the eligibility rule in its order.
#include <gtest/gtest.h>

#include <QDateTime>

#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "foundation/PemmoUser.h"
#include "records/CalendarEvent.h"
#include "records/RecordingReadiness.h"
#include "records/RecordingSessionResponse.h"
#include "records/StreamCreateResponse.h"

namespace pemmo {
namespace {

JSONValue json(const char* text) {
    auto parsed = parseJSON(QByteArray(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(JSONValue());
}

// An event with every field present.
const char* kFullEvent = R"({
  "event_id": "e1", "title": "Pipeline review", "description": "Agenda",
  "start_time": "2026-01-05T09:00:00.250Z", "end_time": "2026-01-05T09:30:00Z",
  "all_day": false, "status": "confirmed", "location": "Room 4", "location_type": "physical",
  "meeting_url": "https://zoom.us/j/1", "meeting_platform": "zoom",
  "attendees": [{"email": "a@acme.com", "name": "Ann", "status": "accepted"}, {}],
  "organizer": {"user_id": "u1", "email": "me@acme.com", "is_organizer": true},
  "created_by": "u1", "is_recurring": true, "is_recurring_instance": true, "series_event_id": "s1",
  "enable_recording": true, "notetaker_auto_join": true, "notetaker_scheduled_by": ["u1"],
  "notetaker_screen_context": false, "has_recording": false, "has_notes": true, "recording_count": 2,
  "deal_id": "d1", "lead_id": "l1", "color": "#fff", "tags": ["a", "b"], "meet_code": "abc",
  "meeting_chat_conversation_id": "c1", "unknown_key": [1, 2]
})";

TEST(CalendarRecordsTest, AFullEventReadsEveryFieldAndWritesBackTheSame) {
    auto event = CalendarEvent::fromJson(json(kFullEvent));
    ASSERT_TRUE(event.has_value()) << event.error().toStdString();
    EXPECT_EQ(event->eventId, "e1");
    EXPECT_EQ(event->startTime, QDateTime::fromMSecsSinceEpoch(1767603600250, Qt::UTC));
    EXPECT_EQ(event->attendees->size(), 2);
    EXPECT_EQ(event->attendees->at(1), Attendee());
    EXPECT_EQ(event->organizer->userId, "u1");
    EXPECT_EQ(event->recordingCount, 2);
    EXPECT_EQ(event->tags, QStringList({"a", "b"}));
    EXPECT_EQ(event->meetingChatConversationId, "c1");

    auto again = CalendarEvent::fromJson(event->toJson());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *event);
    CalendarEvent changed = *event;
    changed.tags = QStringList{"a"};
    EXPECT_NE(changed, *event);
}

TEST(CalendarRecordsTest, StrictReadingFailsTheRecordOnAMissingRequiredOrWrongTypedMember) {
    const char* base = R"({"event_id": "e1", "title": "T", "start_time": 1767603600, "end_time": 1767605400)";
    struct Case {
        const char* extra; // appended members, or a replacement body when it begins with "{"
        bool reads;
    } cases[] = {
        {"", true},
        {R"(, "all_day": null, "status": null, "attendees": null)", true},
        {R"(, "all_day": "true")", false},
        {R"(, "recording_count": 2.5)", false},
        {R"(, "recording_count": "2")", false},
        {R"(, "recording_count": -3)", true},
        {R"(, "attendees": {})", false},
        {R"(, "attendees": [{"email": 5}])", false},
        {R"(, "tags": ["a", 1])", false},
        {R"(, "organizer": "me")", false},
        {R"(, "title": null)", false},
        {R"({"event_id": "e1", "title": "T", "start_time": 1767603600})", false},
        {R"({"event_id": 1, "title": "T", "start_time": 1767603600, "end_time": 1767605400})", false},
    };
    for (const Case& c : cases) {
        const QByteArray text = c.extra[0] == '{' ? QByteArray(c.extra) : QByteArray(base) + c.extra + "}";
        auto event = CalendarEvent::fromJson(*parseJSON(text));
        EXPECT_EQ(event.has_value(), c.reads) << text.constData();
    }
    auto nullAllDay = CalendarEvent::fromJson(*parseJSON(QByteArray(QByteArray(base) + R"(, "all_day": null})")));
    ASSERT_TRUE(nullAllDay.has_value());
    EXPECT_EQ(nullAllDay->allDay, std::nullopt);
}

TEST(CalendarRecordsTest, DatesReadAsIsoTextWithOrWithoutFractionsOrAsSeconds) {
    const auto start = [](const char* value) {
        const QByteArray text = QByteArray(R"({"event_id": "e", "title": "t", "end_time": 0, "start_time": )") + value + "}";
        return CalendarEvent::fromJson(*parseJSON(text));
    };
    const QDateTime nine(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(start(R"("2026-01-05T09:00:00.000Z")")->startTime, nine);
    EXPECT_EQ(start(R"("2026-01-05T10:00:00+01:00")")->startTime, nine);
    EXPECT_EQ(start("1767603600")->startTime, nine);
    for (const char* bad : {R"("yesterday")", R"("2026-01-05")", "true", "[]"}) {
        auto event = start(bad);
        ASSERT_FALSE(event.has_value()) << bad;
        EXPECT_TRUE(event.error().contains("Unparseable date")) << event.error().toStdString();
    }
}

TEST(CalendarRecordsTest, OneBadEventFailsTheWholeEventsAnswer) {
    auto good = EventsResponse::fromJson(json(R"({"events": [{"event_id": "a", "title": "A", "start_time": 0, "end_time": 60}], "total": 1})"));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->events.size(), 1);
    EXPECT_EQ(good->total, 1);

    const QByteArray bad = R"({"events": [{"event_id": "a", "title": "A", "start_time": 0, "end_time": 60},
                                          {"event_id": "b", "title": "B", "start_time": 0, "end_time": null}]})";
    auto decoded = decodeResponse<EventsResponse>(bad);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind(), APIError::Kind::Decoding);
    EXPECT_FALSE(EventsResponse::fromJson(json(R"({"total": 0})")).has_value());
}

TEST(CalendarRecordsTest, SessionStreamAndReadinessAnswers) {
    auto session = RecordingSessionResponse::fromJson(json(R"({"session_id": "s", "next_action": "start_capture",
        "recording_notice": {"mode": "verbal", "script": "This call is recorded.", "attendee_count": 3}})"));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->recordingNotice->script, "This call is recorded.");
    EXPECT_EQ(session->event, std::nullopt);
    EXPECT_FALSE(RecordingSessionResponse::fromJson(json(R"({"session_id": "s", "recording_notice": {"mode": "verbal"}})")).has_value());

    auto stream = StreamCreateResponse::fromJson(json(R"({"stream_id": "st", "event_id": "e", "max_segment_bytes": 8388608})"));
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->maxSegmentBytes, 8388608);
    EXPECT_EQ(stream->heartbeatIntervalS, std::nullopt);
    EXPECT_FALSE(StreamCreateResponse::fromJson(json(R"({"stream_id": "st"})")).has_value());
    EXPECT_FALSE(StreamCreateResponse::fromJson(json(R"({"stream_id": "st", "event_id": "e", "heartbeat_interval_s": 1.5})")).has_value());

    auto readiness = RecordingReadiness::fromJson(json(R"({"auto_join": "external", "blockers": ["mic"],
        "video_capture": {"available": true, "enabled": "yes"}})"));
    ASSERT_TRUE(readiness.has_value());
    EXPECT_EQ(readiness->autoJoin, "external");
    ASSERT_TRUE(readiness->videoCapture.has_value());
    EXPECT_TRUE(readiness->videoCapture->available);
    EXPECT_FALSE(readiness->videoCapture->enabled);
    EXPECT_EQ(RecordingReadiness::fromJson(json(R"({"video_capture": null})"))->videoCapture, std::nullopt);
    EXPECT_EQ(RecordingReadiness::fromJson(json(R"({"video_capture": "on"})"))->videoCapture, VideoCaptureConfig());
    EXPECT_FALSE(RecordingReadiness::fromJson(json(R"({"notetaker_available": 1})")).has_value());
}

TEST(CalendarRecordsTest, DisplayNameFallsBackToTheEmailThenGuest) {
    L10n::setLanguage(QStringLiteral("en"));
    Attendee attendee;
    EXPECT_EQ(attendee.displayName(), "Guest");
    attendee.email = QString();
    attendee.name = QString();
    EXPECT_EQ(attendee.displayName(), ""); // an empty e-mail still wins over "Guest"
    attendee.email = QStringLiteral("ann@acme.com");
    EXPECT_EQ(attendee.displayName(), "ann@acme.com");
    attendee.name = QStringLiteral("  ");
    EXPECT_EQ(attendee.displayName(), "  ");
}

TEST(CalendarRecordsTest, PictureOfTheSignedInUserComesFromTheUser) {
    PemmoUser user;
    user.userId = QStringLiteral("u1");
    user.email = QStringLiteral("Me@Acme.com ");
    user.profileImage = QStringLiteral(" https://img/me ");
    const auto with = [](std::optional<QString> id, std::optional<QString> email, std::optional<QString> picture) {
        Attendee a;
        a.userId = std::move(id);
        a.email = std::move(email);
        a.profileImage = std::move(picture);
        return a;
    };
    EXPECT_EQ(with(" u1 ", {}, {}).resolvedProfileImage(user), "https://img/me");
    EXPECT_EQ(with("u2", "me@acme.com", "https://img/other").resolvedProfileImage(user), "https://img/other");
    EXPECT_EQ(with("", " ME@acme.com", {}).resolvedProfileImage(user), "https://img/me");
    EXPECT_EQ(with({}, "ann@acme.com", " \n").resolvedProfileImage(user), std::nullopt);
    EXPECT_EQ(with({}, {}, {}).resolvedProfileImage(user), std::nullopt);
    user.email = QStringLiteral(" ");
    EXPECT_EQ(with({}, " ", "https://img/own").resolvedProfileImage(user), "https://img/own");
}

CalendarEvent eventWith(const char* extra) {
    const QByteArray text = QByteArray(R"({"event_id": "e", "title": "t", "start_time": 0, "end_time": 60)") + extra + "}";
    auto event = CalendarEvent::fromJson(*parseJSON(text));
    EXPECT_TRUE(event.has_value()) << text.constData();
    return event.value_or(CalendarEvent());
}

TEST(CalendarRecordsTest, ExternalAttendeesAreThoseOfAnotherDomainThanTheOrganizers) {
    const CalendarEvent event = eventWith(R"(, "organizer": {"email": "boss@Acme.com"},
        "attendees": [{"email": "boss@acme.com"}, {"email": "ann@ACME.COM"}, {"email": "bob@globex.io"},
                      {"name": "No mail"}, {"email": "@@"}, {"email": "x@y@globex.io"}])");
    const QList<Attendee> external = event.externalAttendees();
    ASSERT_EQ(external.size(), 2);
    EXPECT_EQ(external[0].email, "bob@globex.io");
    EXPECT_EQ(external[1].email, "x@y@globex.io");
    EXPECT_TRUE(eventWith(R"(, "attendees": [{"email": "bob@globex.io"}])").externalAttendees().isEmpty());
    EXPECT_TRUE(eventWith(R"(, "organizer": {"name": "Boss"}, "attendees": [{"email": "bob@globex.io"}])").externalAttendees().isEmpty());
    EXPECT_EQ(emailDomain(QStringLiteral("plain")), "plain");
    EXPECT_EQ(emailDomain(QString()), std::nullopt);
}

TEST(CalendarRecordsTest, EligibilityRulesApplyInOrder) {
    const char* link = R"(, "meeting_url": "https://zoom.us/j/1")";
    const QByteArray internal = QByteArray(link) + R"(, "organizer": {"email": "me@acme.com"}, "attendees": [{"email": "me@acme.com", "status": "accepted"}, {"email": "me@acme.com", "status": "declined"}, {"email": "ann@acme.com"}])";
    const QByteArray external = QByteArray(link) + R"(, "organizer": {"email": "me@acme.com"}, "attendees": [{"email": "Me@acme.com", "status": "DECLINED"}, {"email": "bob@globex.io"}])";
    using E = RecordingEligibility;
    const std::optional<QString> none;
    struct Case {
        QByteArray extra;
        std::optional<QString> policy, email, userId;
        E expected;
    } cases[] = {
        {R"(, "status": "CANCELLED", "all_day": true)", "all", none, none, E::cancelled},
        {QByteArray(R"(, "status": "canceled", "all_day": true)") + link, "all", none, none, E::allDay},
        {QByteArray(R"(, "notetaker_auto_join": false)") + link, "all", none, none, E::recordingOff},
        {QByteArray(link), "all", none, none, E::eligible},
        {R"(, "location": "Room 4", "meeting_url": "https://example.com/x")", "all", none, none, E::noMeetingLink},
        {external, "all", "me@ACME.com", none, E::declined},
        {external, "all", none, none, E::eligible},            // without the e-mail, declining is not seen
        {internal, "all", "me@acme.com", none, E::eligible},   // the first entry of the user decides
        {QByteArray(link) + R"(, "notetaker_scheduled_by": ["u1"])", none, none, "u1", E::eligible},
        {QByteArray(R"(, "status": "cancelled", "notetaker_scheduled_by": ["u1"])") + link, none, none, "u1", E::cancelled},
        {QByteArray(link) + R"(, "notetaker_scheduled_by": ["U1"])", none, none, "u1", E::manualStart},
        {QByteArray(link), none, none, none, E::manualStart},
        {QByteArray(link), "All", none, none, E::manualStart},
        {QByteArray(link), "External", none, none, E::manualStart},
        {QByteArray(link), "nobody", none, none, E::manualStart},
        {internal, "external", none, none, E::internalMeeting},
        {QByteArray(link), "external", none, none, E::internalMeeting}, // no organizer
        {external, "external", none, none, E::eligible},
    };
    for (const Case& c : cases) {
        const CalendarEvent event = eventWith(c.extra.constData());
        EXPECT_EQ(event.isRecordingEligible(c.policy, c.email, c.userId), c.expected)
            << c.extra.constData() << " policy " << c.policy.value_or("-").toStdString();
    }
    L10n::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(explanation(E::noMeetingLink), "No meeting link — start manually when the call begins");
    EXPECT_EQ(explanation(E::internalMeeting), "Internal meeting · manual start");
}

} // namespace
} // namespace pemmo

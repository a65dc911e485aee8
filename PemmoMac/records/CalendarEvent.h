#pragma once
// One calendar event of the user as the service sends it, the list answer of the events
// endpoint, and the rules the rest of the system applies to events: external attendees and
// eligibility for automatic recording.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

#include "foundation/JSONValue.h"
#include "records/Attendee.h"

namespace pemmo {

// Whether an event may be recorded automatically, and if not, the first reason why not.
enum class RecordingEligibility {
    eligible,
    cancelled,
    allDay,
    recordingOff,
    noMeetingLink,
    declined,
    manualStart,
    internalMeeting,
};

// The localized sentence the interface shows for an answer.
QString explanation(RecordingEligibility eligibility);

struct CalendarEvent {
    QString eventId; // "event_id": also the event's identity
    QString title;
    std::optional<QString> description;
    QDateTime startTime; // UTC
    QDateTime endTime;   // UTC
    std::optional<bool> allDay;
    std::optional<QString> status; // "cancelled" in any letter case is a cancelled event
    std::optional<QString> location;
    std::optional<QString> locationType;
    std::optional<QString> meetingUrl;
    std::optional<QString> meetingPlatform;
    std::optional<QList<Attendee>> attendees;
    std::optional<Attendee> organizer;
    std::optional<QString> createdBy;
    std::optional<bool> isRecurring;
    std::optional<bool> isRecurringInstance;
    std::optional<QString> seriesEventId;
    std::optional<bool> enableRecording;
    std::optional<bool> notetakerAutoJoin; // false: automatic recording is off for this meeting
    std::optional<QStringList> notetakerScheduledBy;
    std::optional<bool> notetakerScreenContext;
    std::optional<bool> hasRecording;
    std::optional<bool> hasNotes;
    std::optional<qint64> recordingCount;
    std::optional<QString> dealId;
    std::optional<QString> leadId;
    std::optional<QString> color;
    std::optional<QStringList> tags;
    std::optional<QString> meetCode;
    std::optional<QString> meetingChatConversationId;

    // All thirty fields; dates compare as instants.
    bool operator==(const CalendarEvent&) const = default;

    // Strict: see RecordFields.h. Dates by APIClient::decodeDate.
    static std::expected<CalendarEvent, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;

    bool isCancelled() const;
    // The attendees whose e-mail domain differs from the organizer's; none without an organizer
    // domain.
    QList<Attendee> externalAttendees() const;
    // `policy` is the readiness' "auto_join"; the user's e-mail and identifier are given by the
    // interface, not by the meeting detector.
    RecordingEligibility isRecordingEligible(const std::optional<QString>& policy,
                                             const std::optional<QString>& userEmail = std::nullopt,
                                             const std::optional<QString>& userId = std::nullopt) const;
};

// The answer of GET "/calendar/events".
struct EventsResponse {
    QList<CalendarEvent> events;
    std::optional<qint64> total;

    bool operator==(const EventsResponse&) const = default;
    static std::expected<EventsResponse, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;
};

} // namespace pemmo

#include "records/CalendarEvent.h"

#include "foundation/L10n.h"
#include "records/MeetingLink.h"
#include "records/RecordFields.h"

namespace pemmo {

QString explanation(RecordingEligibility eligibility) {
    const char* key = "";
    switch (eligibility) {
    case RecordingEligibility::eligible: key = "Eligible for automatic recording"; break;
    case RecordingEligibility::cancelled: key = "Cancelled"; break;
    case RecordingEligibility::allDay: key = "All-day event"; break;
    case RecordingEligibility::recordingOff: key = "Recording turned off for this meeting"; break;
    case RecordingEligibility::noMeetingLink: key = "No meeting link — start manually when the call begins"; break;
    case RecordingEligibility::declined: key = "You declined this invite"; break;
    case RecordingEligibility::manualStart: key = "Manual start (auto-join is off)"; break;
    case RecordingEligibility::internalMeeting: key = "Internal meeting · manual start"; break;
    }
    return L10n::string(QString::fromUtf8(key));
}

std::expected<CalendarEvent, QString> CalendarEvent::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "CalendarEvent");
    CalendarEvent e;
    e.eventId = read.requiredText("event_id");
    e.title = read.requiredText("title");
    e.description = read.text("description");
    e.startTime = read.requiredDate("start_time");
    e.endTime = read.requiredDate("end_time");
    e.allDay = read.flag("all_day");
    e.status = read.text("status");
    e.location = read.text("location");
    e.locationType = read.text("location_type");
    e.meetingUrl = read.text("meeting_url");
    e.meetingPlatform = read.text("meeting_platform");
    e.attendees = read.records<Attendee>("attendees");
    e.organizer = read.record<Attendee>("organizer");
    e.createdBy = read.text("created_by");
    e.isRecurring = read.flag("is_recurring");
    e.isRecurringInstance = read.flag("is_recurring_instance");
    e.seriesEventId = read.text("series_event_id");
    e.enableRecording = read.flag("enable_recording");
    e.notetakerAutoJoin = read.flag("notetaker_auto_join");
    e.notetakerScheduledBy = read.texts("notetaker_scheduled_by");
    e.notetakerScreenContext = read.flag("notetaker_screen_context");
    e.hasRecording = read.flag("has_recording");
    e.hasNotes = read.flag("has_notes");
    e.recordingCount = read.integer("recording_count");
    e.dealId = read.text("deal_id");
    e.leadId = read.text("lead_id");
    e.color = read.text("color");
    e.tags = read.texts("tags");
    e.meetCode = read.text("meet_code");
    e.meetingChatConversationId = read.text("meeting_chat_conversation_id");
    return read.finish(std::move(e));
}

JSONValue CalendarEvent::toJson() const {
    using namespace recordfields;
    JSONObject o;
    o.insert(QStringLiteral("event_id"), JSONValue(eventId));
    o.insert(QStringLiteral("title"), JSONValue(title));
    put(o, "description", description);
    putDate(o, "start_time", startTime);
    putDate(o, "end_time", endTime);
    put(o, "all_day", allDay);
    put(o, "status", status);
    put(o, "location", location);
    put(o, "location_type", locationType);
    put(o, "meeting_url", meetingUrl);
    put(o, "meeting_platform", meetingPlatform);
    putRecords(o, "attendees", attendees);
    putRecord(o, "organizer", organizer);
    put(o, "created_by", createdBy);
    put(o, "is_recurring", isRecurring);
    put(o, "is_recurring_instance", isRecurringInstance);
    put(o, "series_event_id", seriesEventId);
    put(o, "enable_recording", enableRecording);
    put(o, "notetaker_auto_join", notetakerAutoJoin);
    put(o, "notetaker_scheduled_by", notetakerScheduledBy);
    put(o, "notetaker_screen_context", notetakerScreenContext);
    put(o, "has_recording", hasRecording);
    put(o, "has_notes", hasNotes);
    put(o, "recording_count", recordingCount);
    put(o, "deal_id", dealId);
    put(o, "lead_id", leadId);
    put(o, "color", color);
    put(o, "tags", tags);
    put(o, "meet_code", meetCode);
    put(o, "meeting_chat_conversation_id", meetingChatConversationId);
    return JSONValue(std::move(o));
}

bool CalendarEvent::isCancelled() const {
    return status && status->toLower() == QLatin1String("cancelled");
}

QList<Attendee> CalendarEvent::externalAttendees() const {
    QList<Attendee> external;
    if (!organizer || !organizer->email) return external;
    const std::optional<QString> organizerDomain = emailDomain(*organizer->email);
    if (!organizerDomain || !attendees) return external;
    for (const Attendee& attendee : *attendees) {
        if (!attendee.email) continue;
        const std::optional<QString> domain = emailDomain(*attendee.email);
        if (domain && *domain != *organizerDomain) external.append(attendee);
    }
    return external;
}

RecordingEligibility CalendarEvent::isRecordingEligible(const std::optional<QString>& policy,
                                                        const std::optional<QString>& userEmail,
                                                        const std::optional<QString>& userId) const {
    if (isCancelled()) return RecordingEligibility::cancelled;
    if (allDay.value_or(false)) return RecordingEligibility::allDay;
    if (notetakerAutoJoin == false) return RecordingEligibility::recordingOff;
    if (!MeetingLink::forEvent(*this)) return RecordingEligibility::noMeetingLink;
    if (userEmail && attendees) {
        const QString wanted = userEmail->toLower();
        for (const Attendee& attendee : *attendees) {
            if (!attendee.email || attendee.email->toLower() != wanted) continue;
            if (attendee.status && attendee.status->toLower() == QLatin1String("declined"))
                return RecordingEligibility::declined;
            break;
        }
    }
    if (userId && notetakerScheduledBy && notetakerScheduledBy->contains(*userId)) return RecordingEligibility::eligible;
    if (!policy) return RecordingEligibility::manualStart;
    if (*policy == QLatin1String("all")) return RecordingEligibility::eligible;
    if (*policy != QLatin1String("external")) return RecordingEligibility::manualStart;
    return externalAttendees().isEmpty() ? RecordingEligibility::internalMeeting : RecordingEligibility::eligible;
}

std::expected<EventsResponse, QString> EventsResponse::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "EventsResponse");
    EventsResponse response;
    response.events = read.records<CalendarEvent>("events", true).value_or(QList<CalendarEvent>());
    response.total = read.integer("total");
    return read.finish(std::move(response));
}

JSONValue EventsResponse::toJson() const {
    JSONObject o;
    recordfields::putRecords(o, "events", std::optional<QList<CalendarEvent>>(events));
    recordfields::put(o, "total", total);
    return JSONValue(std::move(o));
}

} // namespace pemmo

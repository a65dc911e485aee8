#include "records/RecordingSessionResponse.h"

#include "records/RecordFields.h"

namespace pemmo {

std::expected<RecordingNotice, QString> RecordingNotice::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "RecordingNotice");
    RecordingNotice notice;
    notice.mode = read.requiredText("mode");
    notice.script = read.requiredText("script");
    notice.attendeeCount = read.integer("attendee_count");
    notice.emailing = read.flag("emailing");
    return read.finish(std::move(notice));
}

JSONValue RecordingNotice::toJson() const {
    JSONObject o;
    o.insert(QStringLiteral("mode"), JSONValue(mode));
    o.insert(QStringLiteral("script"), JSONValue(script));
    recordfields::put(o, "attendee_count", attendeeCount);
    recordfields::put(o, "emailing", emailing);
    return JSONValue(std::move(o));
}

std::expected<RecordingSessionResponse, QString> RecordingSessionResponse::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "RecordingSessionResponse");
    RecordingSessionResponse response;
    response.sessionId = read.requiredText("session_id");
    response.event = read.record<CalendarEvent>("event");
    response.nextAction = read.text("next_action");
    response.recordingNotice = read.record<RecordingNotice>("recording_notice");
    return read.finish(std::move(response));
}

JSONValue RecordingSessionResponse::toJson() const {
    JSONObject o;
    o.insert(QStringLiteral("session_id"), JSONValue(sessionId));
    recordfields::putRecord(o, "event", event);
    recordfields::put(o, "next_action", nextAction);
    recordfields::putRecord(o, "recording_notice", recordingNotice);
    return JSONValue(std::move(o));
}

} // namespace pemmo

#include "records/StreamCreateResponse.h"

#include "records/RecordFields.h"

namespace pemmo {

std::expected<StreamCreateResponse, QString> StreamCreateResponse::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "StreamCreateResponse");
    StreamCreateResponse response;
    response.streamId = read.requiredText("stream_id");
    response.eventId = read.requiredText("event_id");
    response.maxSegmentBytes = read.integer("max_segment_bytes");
    response.heartbeatIntervalS = read.integer("heartbeat_interval_s");
    return read.finish(std::move(response));
}

JSONValue StreamCreateResponse::toJson() const {
    JSONObject o;
    o.insert(QStringLiteral("stream_id"), JSONValue(streamId));
    o.insert(QStringLiteral("event_id"), JSONValue(eventId));
    recordfields::put(o, "max_segment_bytes", maxSegmentBytes);
    recordfields::put(o, "heartbeat_interval_s", heartbeatIntervalS);
    return JSONValue(std::move(o));
}

} // namespace pemmo

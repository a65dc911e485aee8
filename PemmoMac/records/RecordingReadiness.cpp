#include "records/RecordingReadiness.h"

#include "records/RecordFields.h"

namespace pemmo {

std::expected<RecordingReadiness, QString> RecordingReadiness::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "RecordingReadiness");
    RecordingReadiness r;
    r.workspaceId = read.text("workspace_id");
    r.notetakerAvailable = read.flag("notetaker_available");
    r.notetakerManaged = read.flag("notetaker_managed");
    r.autoJoin = read.text("auto_join");
    r.screenContextAvailable = read.flag("screen_context_available");
    r.firstRecordingSaved = read.flag("first_recording_saved");
    r.setupDismissed = read.flag("setup_dismissed");
    r.blockers = read.texts("blockers");
    if (const JSONValue& video = json["video_capture"]; !video.isNull()) r.videoCapture = VideoCaptureConfig::fromJson(video);
    return read.finish(std::move(r));
}

JSONValue RecordingReadiness::toJson() const {
    using namespace recordfields;
    JSONObject o;
    put(o, "workspace_id", workspaceId);
    put(o, "notetaker_available", notetakerAvailable);
    put(o, "notetaker_managed", notetakerManaged);
    put(o, "auto_join", autoJoin);
    put(o, "screen_context_available", screenContextAvailable);
    put(o, "first_recording_saved", firstRecordingSaved);
    put(o, "setup_dismissed", setupDismissed);
    put(o, "blockers", blockers);
    putRecord(o, "video_capture", videoCapture);
    return JSONValue(std::move(o));
}

} // namespace pemmo

#include "meet/MeetState.h"

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

std::optional<QString> meetText(const JSONValue& value) {
    if (const QString* text = value.asString()) return *text;
    return std::nullopt;
}

bool meetFlag(const JSONValue& value, bool fallback = false) {
    return value.boolValue().value_or(fallback);
}

std::optional<QDateTime> meetDate(const JSONValue& value) {
    const QString* text = value.asString();
    return text ? parseISODate(*text) : std::nullopt;
}

QList<QString> meetTexts(const JSONValue& value) {
    QList<QString> list;
    if (!value.isArray()) return list;
    for (const JSONValue& element : value.arrayValue())
        if (const QString* text = element.asString()) list.append(*text);
    return list;
}

template <typename T>
QList<T> meetRecords(const JSONValue& value) {
    QList<T> list;
    if (!value.isArray()) return list;
    for (const JSONValue& element : value.arrayValue())
        if (auto record = T::parse(element)) list.append(std::move(*record));
    return list;
}

} // namespace

std::optional<MeetParticipant> MeetParticipant::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto userId = meetText(json["user_id"]);
    if (!userId) return std::nullopt;
    MeetParticipant p;
    p.userId = *userId;
    p.name = meetText(json["name"]).value_or(L10n::string(QStringLiteral("Teammate")));
    p.profileImage = meetText(json["profile_image"]);
    p.muted = meetFlag(json["muted"]);
    p.video = meetFlag(json["video"]);
    p.screen = meetFlag(json["screen"]);
    p.handRaisedAt = meetText(json["hand_raised_at"]);
    p.guest = meetFlag(json["guest"]);
    p.quality = meetText(json["quality"]);
    p.speaking = meetFlag(json["speaking"]);
    p.reconnecting = meetFlag(json["reconnecting"]);
    return p;
}

std::optional<MeetWaiting> MeetWaiting::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto guestId = meetText(json["guest_id"]);
    if (!guestId) return std::nullopt;
    return MeetWaiting{*guestId, meetText(json["name"]).value_or(L10n::string(QStringLiteral("Guest")))};
}

std::optional<MeetCaption> MeetCaption::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto id = meetText(json["id"]);
    const auto text = meetText(json["text"]);
    if (!id || !text) return std::nullopt;
    return MeetCaption{*id, *text, meetFlag(json["partial"]), meetText(json["speaker_user_id"]),
                       meetText(json["speaker_name"])};
}

std::optional<MeetReaction> MeetReaction::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto id = meetText(json["id"]);
    const auto emoji = meetText(json["emoji"]);
    if (!id || !emoji) return std::nullopt;
    return MeetReaction{*id, meetText(json["user_id"]), meetText(json["name"]), *emoji};
}

std::optional<MeetDevice> MeetDevice::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto id = meetText(json["id"]);
    if (!id) return std::nullopt;
    const auto label = meetText(json["label"]);
    return MeetDevice{*id, label && !label->isEmpty() ? *label : L10n::string(QStringLiteral("Default"))};
}

std::optional<MeetNotes> MeetNotes::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    MeetNotes n;
    n.enabled = meetFlag(json["enabled"]);
    n.starting = meetFlag(json["starting"]);
    n.isScribe = meetFlag(json["is_scribe"]);
    n.takenByName = meetText(json["taken_by_name"]);
    n.someoneElse = meetFlag(json["someone_else"]);
    n.insightsOn = meetFlag(json["insights_on"]);
    n.error = meetText(json["error"]);
    n.liveStatus = meetText(json["live_status"]);
    const JSONValue& level = json["input_level"];
    if (const auto number = level.asNumber()) {
        n.inputLevel = *number;
    } else if (const QString* text = level.asString()) {
        bool ok = false;
        const double parsed = text->trimmed().toDouble(&ok);
        n.inputLevel = ok ? parsed : 0;
    }
    return n;
}

MeetState MeetState::parse(const JSONValue& body) {
    MeetState s;
    if (!body.isObject()) return s;
    s.state = meetText(body["state"]).value_or(QStringLiteral("idle"));
    s.conversationId = meetText(body["conversation_id"]);
    s.huddleId = meetText(body["huddle_id"]);
    s.title = meetText(body["title"]);
    s.conversationName = meetText(body["conversation_name"]);
    s.conversationType = meetText(body["conversation_type"]);
    s.startedAt = meetDate(body["started_at"]);
    s.hostUserId = meetText(body["host_user_id"]);
    s.isHost = meetFlag(body["is_host"]);
    s.me = meetText(body["me"]);
    s.muted = meetFlag(body["muted"]);
    s.cameraOn = meetFlag(body["camera_on"]);
    s.screenOn = meetFlag(body["screen_on"]);
    s.screenAudioOn = meetFlag(body["screen_audio_on"]);
    s.handRaised = meetFlag(body["hand_raised"]);
    s.presenterUserId = meetText(body["presenter_user_id"]);
    s.videoAllowed = meetFlag(body["video_allowed"], true);
    s.videoMaxParticipants = body["video_max_participants"].intValue();
    s.maxParticipants = body["max_participants"].intValue();
    s.mediaProvider = meetText(body["media_provider"]);
    s.meetingEventId = meetText(body["meta"]["meeting_event_id"]);
    s.whiteboardId = meetText(body["whiteboard_id"]);
    s.participants = meetRecords<MeetParticipant>(body["participants"]);
    s.waiting = meetRecords<MeetWaiting>(body["waiting"]);
    s.notes = MeetNotes::parse(body["notes"]);
    s.captions = meetRecords<MeetCaption>(body["captions"]);
    s.reactions = meetRecords<MeetReaction>(body["reactions"]);
    s.error = meetText(body["error"]);
    s.mutedBy = meetText(body["muted_by"]);
    const JSONValue& ended = body["ended_reason"];
    if (const auto kind = meetText(ended["kind"]))
        s.endedReason = MeetEndedReason{*kind, meetText(ended["by"]).value_or(L10n::string(QStringLiteral("The host")))};
    s.left = meetTexts(body["left"]);
    s.declined = meetTexts(body["declined"]);
    s.socketConnected = meetFlag(body["socket_connected"], true);
    s.viewMode = meetText(body["view_mode"]).value_or(QStringLiteral("grid"));
    s.pinnedUserId = meetText(body["pinned_user_id"]);
    s.captionsOpen = meetFlag(body["captions_open"]);
    s.insightsOpen = meetFlag(body["insights_open"]);
    s.chatOpen = meetFlag(body["chat_open"]);
    s.whiteboardOpen = meetFlag(body["whiteboard_open"]);
    s.previewOn = meetFlag(body["preview_on"]);
    const JSONValue& devices = body["devices"];
    s.mics = meetRecords<MeetDevice>(devices["mics"]);
    s.cameras = meetRecords<MeetDevice>(devices["cameras"]);
    s.speakers = meetRecords<MeetDevice>(devices["speakers"]);
    s.canPickSpeaker = meetFlag(devices["can_pick_speaker"]);
    const JSONValue& selected = devices["selected"];
    s.selectedMic = meetText(selected["mic"]);
    s.selectedCamera = meetText(selected["camera"]);
    s.selectedSpeaker = meetText(selected["speaker"]);
    s.noiseSuppression = meetFlag(devices["noise_suppression"], true);
    return s;
}

std::optional<MeetParticipant> MeetState::presenter() const {
    if (!presenterUserId) return std::nullopt;
    for (const MeetParticipant& p : participants)
        if (p.userId == *presenterUserId) return p;
    return std::nullopt;
}

QList<MeetParticipant> MeetState::raisedHands() const {
    QList<MeetParticipant> list;
    for (const MeetParticipant& p : participants)
        if (p.handRaisedAt && !p.handRaisedAt->isEmpty()) list.append(p);
    return list;
}

} // namespace pemmo

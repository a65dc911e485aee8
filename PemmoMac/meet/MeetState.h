#pragma once
// The Meet stage's state as its page reports it in each "meet_state" message: a typed copy read
// whole every time (nothing is merged with the previous state), with the defaults the engine
// holds before the first message and after the stage is unloaded or its page dies.
//
// Reading is lenient on purpose: a field of the wrong type takes its default, and a list keeps
// the elements it can read. Plain values; main thread by use, no thread affinity of their own.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct MeetParticipant {
    QString userId;
    QString name;
    std::optional<QString> profileImage;
    bool muted = false;
    bool video = false;
    bool screen = false;
    std::optional<QString> handRaisedAt; // absent or empty: the hand is down
    bool guest = false;
    std::optional<QString> quality;
    bool speaking = false;
    bool reconnecting = false;

    static std::optional<MeetParticipant> parse(const JSONValue& json);
    friend bool operator==(const MeetParticipant&, const MeetParticipant&) = default;
};

struct MeetWaiting {
    QString guestId;
    QString name;
    static std::optional<MeetWaiting> parse(const JSONValue& json);
    friend bool operator==(const MeetWaiting&, const MeetWaiting&) = default;
};

struct MeetCaption {
    QString id;
    QString text;
    bool partial = false;
    std::optional<QString> speakerUserId;
    std::optional<QString> speakerName;
    static std::optional<MeetCaption> parse(const JSONValue& json);
    friend bool operator==(const MeetCaption&, const MeetCaption&) = default;
};

struct MeetReaction {
    QString id;
    std::optional<QString> userId;
    std::optional<QString> name;
    QString emoji;
    static std::optional<MeetReaction> parse(const JSONValue& json);
    friend bool operator==(const MeetReaction&, const MeetReaction&) = default;
};

struct MeetDevice {
    QString id;
    QString label;
    static std::optional<MeetDevice> parse(const JSONValue& json);
    friend bool operator==(const MeetDevice&, const MeetDevice&) = default;
};

// The assistant's notes in this Meet.
struct MeetNotes {
    bool enabled = false;
    bool starting = false;
    bool isScribe = false;
    std::optional<QString> takenByName;
    bool someoneElse = false;
    bool insightsOn = false;
    std::optional<QString> error;
    std::optional<QString> liveStatus;
    double inputLevel = 0;
    // Absent unless `json` is an object.
    static std::optional<MeetNotes> parse(const JSONValue& json);
    friend bool operator==(const MeetNotes&, const MeetNotes&) = default;
};

struct MeetEndedReason {
    QString kind; // "removed": the local user was removed by `by`; else ended for everyone
    QString by;
    friend bool operator==(const MeetEndedReason&, const MeetEndedReason&) = default;
};

struct MeetState {
    QString state = QStringLiteral("idle"); // "idle": no Meet on the stage
    std::optional<QString> conversationId;
    std::optional<QString> huddleId;
    std::optional<QString> title;
    std::optional<QString> conversationName;
    std::optional<QString> conversationType;
    std::optional<QDateTime> startedAt;
    std::optional<QString> hostUserId;
    bool isHost = false;
    std::optional<QString> me;
    bool muted = false;
    bool cameraOn = false;
    bool screenOn = false;
    bool screenAudioOn = false;
    bool handRaised = false;
    std::optional<QString> presenterUserId;
    bool videoAllowed = true;
    std::optional<qint64> videoMaxParticipants;
    std::optional<qint64> maxParticipants;
    std::optional<QString> mediaProvider;
    std::optional<QString> meetingEventId; // "meta"."meeting_event_id"
    std::optional<QString> whiteboardId;
    QList<MeetParticipant> participants;
    QList<MeetWaiting> waiting;
    std::optional<MeetNotes> notes;
    QList<MeetCaption> captions;
    QList<MeetReaction> reactions;
    std::optional<QString> error;
    std::optional<QString> mutedBy;
    std::optional<MeetEndedReason> endedReason;
    QList<QString> left;
    QList<QString> declined;
    bool socketConnected = true;
    QString viewMode = QStringLiteral("grid");
    std::optional<QString> pinnedUserId;
    bool captionsOpen = false;
    bool insightsOpen = false;
    bool chatOpen = false;
    bool whiteboardOpen = false;
    bool previewOn = false;
    QList<MeetDevice> mics;
    QList<MeetDevice> cameras;
    QList<MeetDevice> speakers;
    bool canPickSpeaker = false;
    std::optional<QString> selectedMic;
    std::optional<QString> selectedCamera;
    std::optional<QString> selectedSpeaker;
    bool noiseSuppression = true;

    // A whole "meet_state" message; never fails (a body that is not an object gives the default).
    static MeetState parse(const JSONValue& body);

    // Any state but "idle" is a Meet in progress.
    bool isActive() const { return state != QLatin1String("idle"); }
    // The participant named by presenterUserId, if any.
    std::optional<MeetParticipant> presenter() const;
    QList<MeetParticipant> raisedHands() const;

    friend bool operator==(const MeetState&, const MeetState&) = default;
};

} // namespace pemmo

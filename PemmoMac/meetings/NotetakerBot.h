#pragma once
// The service's notetaker as one reply reports it, the statuses it passes through, and the six
// coarse stages and sentences people see for those statuses.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "records/MeetingLink.h"

namespace pemmo {

class JSONValue;

// The steps of a notetaker's journey, in order; later steps compare greater.
enum class NotetakerStage { sent = 0, joining = 1, waiting = 2, recording = 3, processing = 4, notesReady = 5 };

namespace NotetakerStages {

// Every stage, in order.
const QList<NotetakerStage>& all();
int rawValue(NotetakerStage stage);
// A raw value outside 0 to 5 gives no stage.
std::optional<NotetakerStage> fromRaw(int raw);
// The stage of a service status (any letter case); an unknown status is still "sent". No status
// reaches notesReady: it exists for its label and its place in the order.
NotetakerStage forStatus(const QString& status);
// The stage's label.
QString title(NotetakerStage stage);

} // namespace NotetakerStages

struct NotetakerBot {
    struct Participant {
        QString name; // never empty
        std::optional<QString> email;
        bool left = false; // has left the call
        bool operator==(const Participant&) const = default;
    };

    QString id;                              // "recall_bot_id", never empty
    std::optional<QString> eventId;          // "event_id"
    QString meetingUrl;                      // "meeting_url", else empty
    QString botName = defaultBotName();      // "bot_name"
    QString status = QStringLiteral("created"); // "status", lower case
    bool paused = false;                     // "paused"
    std::optional<QDateTime> createdAt;      // "created_at"
    std::optional<QDateTime> recordingStartedAt; // "recording_started_at"
    std::optional<QString> completionReason; // "completion_reason", as the service words it
    std::optional<QString> userId;           // "user_id"
    std::optional<QString> dispatchedBy;     // "dispatched_by"
    std::optional<QString> dispatchedByName; // "dispatched_by_name"
    bool shared = false;                     // "shared"
    QList<Participant> participants;         // "participants", the readable ones in order
    std::optional<QString> eventTitle;       // "event_title"
    std::optional<QDateTime> eventStart;     // "event_start_time"
    std::optional<QDateTime> eventEnd;       // "event_end_time"

    bool operator==(const NotetakerBot&) const = default;

    static QString defaultBotName() { return QStringLiteral("Pemmo Notetaker"); }

    // Statuses of a notetaker on its way to or inside the meeting ("cancel_requested" included).
    static const QSet<QString>& activeStatuses();
    // Statuses of a notetaker that has finished ("cancel_requested" included).
    static const QSet<QString>& terminalStatuses();
    // Whether its status is one of the terminal ones.
    bool hasEnded() const { return terminalStatuses().contains(status); }

    // Needs an object whose "recall_bot_id" is a non-empty text; every other member falls back to
    // its default when missing or of another kind. Flags read true from true, a non-zero number
    // or the text "true"/"1"/"yes" in any case; dates are ISO-8601 texts (unreadable: none).
    static std::optional<NotetakerBot> parse(const JSONValue& json);

    // Whole seconds recorded by `at` (counted from the recording start, else the creation),
    // rounded half away from zero, never below 0; 0 without either date.
    qint64 elapsedSeconds(const QDateTime& at) const;
    // The meeting service of meetingUrl by its host; none without a URL or host.
    std::optional<MeetingLink::Platform> platform() const;
    // The sentence explaining the current status, or none. `waitingLong` picks the firmer wording
    // for a notetaker that has been in the waiting room a while.
    std::optional<QString> statusDetail(bool waitingLong = false) const;
    NotetakerStage stage() const { return NotetakerStages::forStatus(status); }
};

} // namespace pemmo

#pragma once
// The answer to creating a recording session, with the consent notice the service asks the user
// to give the room.
#include <QString>
#include <expected>
#include <optional>

#include "foundation/JSONValue.h"
#include "records/CalendarEvent.h"

namespace pemmo {

struct RecordingNotice {
    QString mode;   // the kind of notice as the service names it
    QString script; // what the user says or pastes into the meeting chat
    std::optional<qint64> attendeeCount;
    std::optional<bool> emailing;

    bool operator==(const RecordingNotice&) const = default;
    static std::expected<RecordingNotice, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;
};

struct RecordingSessionResponse {
    QString sessionId;
    std::optional<CalendarEvent> event;
    std::optional<QString> nextAction; // carried as text
    std::optional<RecordingNotice> recordingNotice;

    bool operator==(const RecordingSessionResponse&) const = default;
    static std::expected<RecordingSessionResponse, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;
};

} // namespace pemmo

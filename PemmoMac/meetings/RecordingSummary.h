#pragma once
// A finished recording as the recent meeting history keeps it: the meeting, how long it ran and
// where it was saved (a recording at the service, or the notetaker that captured it) or why saving
// failed. Stored as JSON with camel-case keys, exactly as written here.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pemmo {

class JSONValue;

struct RecordingSummary {
    QString id;
    QString eventId; // the calendar event; may be empty
    QString title;
    qint64 durationSeconds = 0;
    std::optional<QString> recordingId;
    qint64 utteranceCount = 0;
    std::optional<QString> saveError;
    std::optional<QString> notetakerBotId;

    bool operator==(const RecordingSummary&) const = default;

    // Saved: no save error, and a recording or notetaker identifier that is not empty. Anything
    // else still needs the user's attention (a retry, or a look at what went wrong).
    bool isSaved() const;
    bool needsAttention() const { return !isSaved(); }

    // Needs "id", "eventId", "title" (texts) and "durationSeconds", "utteranceCount" (whole
    // numbers); "recordingId", "saveError" and "notetakerBotId" are optional texts. A required key
    // missing or of the wrong kind, or an optional one of the wrong kind, fails the record.
    static std::optional<RecordingSummary> fromJson(const JSONValue& json);
    // The optional keys are left out when absent.
    JSONValue toJson() const;
};

} // namespace pemmo

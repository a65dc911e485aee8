#pragma once
// The items of the live assist state: coaching nudges, screen frames, tuning entries, suggested
// moves, commitments and suggested names for speakers and attendees. (Proposed CRM updates are in
// CrmUpdate.h.) Each reads itself leniently from the service's JSON and is skipped by the assist
// state's list readers when it lacks one of its few required members.
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

// A coaching cue.
struct Nudge {
    QString id;                    // "id" (string or integer reading), else theme "|" text
    QString text;                  // "text", else "message"; required non-empty
    QString severity = QStringLiteral("info"); // "severity"
    std::optional<QString> theme;  // "theme"
    QStringList supersedes;        // "supersedes": the non-empty strings, in order
    JSONValue raw;                 // the whole object as received

    // The "dimension" member of the raw object when it is a non-empty string.
    std::optional<QString> dimension() const;

    // A "text" member that is an empty string is not replaced by "message": the item is no nudge.
    static std::optional<Nudge> parse(const JSONValue& json);

    bool operator==(const Nudge&) const = default;
};

// One frame of the meeting screen as the service has read it.
struct ScreenFrame {
    QString frameId;                           // "frame_id", required non-empty
    QString title;                             // "title"
    QString kind = QStringLiteral("other");    // "kind"
    QStringList notable;                       // "notable": its strings, empty ones kept
    QString atLabel;                           // "at_label"
    qint64 atMs = 0;                           // "at_ms" (integer reading)
    QString digestStatus = QStringLiteral("ready"); // "digest_status"
    JSONValue raw;                             // the whole object as received

    const QString& id() const { return frameId; }

    static std::optional<ScreenFrame> parse(const JSONValue& json);

    bool operator==(const ScreenFrame&) const = default;
};

// A tuning entry: something the user asked the service to show less of.
struct Tuning {
    QString id;                                 // "id", required non-empty
    QString scope = QStringLiteral("suggestion"); // "scope"
    QString theme;                              // "theme"
    QString text;                               // "text"
    bool pending = false; // the live session marks the entries it asked for and the service has not listed yet

    static std::optional<Tuning> parse(const JSONValue& json);

    bool operator==(const Tuning&) const = default;
};

// A suggested move: something to say, ask or raise.
struct Suggestion {
    QString id;                          // "id", else kind ":" text
    QString kind = QStringLiteral("say"); // "kind", lower-cased
    QString text;                        // "text", trimmed; required non-empty
    std::optional<QString> theme;        // "theme"

    // "Ask", "Raise", else "Say" (localized).
    QString kindLabel() const;

    static std::optional<Suggestion> parse(const JSONValue& json);

    bool operator==(const Suggestion&) const = default;
};

// A commitment heard in the meeting.
struct Commitment {
    QString id;                               // "id", else kind ":" text
    QString kind = QStringLiteral("decision"); // "kind", lower-cased
    QString text;                             // "text", trimmed; required non-empty
    QString quote;                            // "quote"

    // "Date", "Owner", "Price", "Security", "Note", else "Decision" (localized).
    QString kindLabel() const;
    // The commitment as the members of an outgoing message: "id", "kind", "text", and "quote"
    // only when it is not empty.
    JSONValue::Object payload() const;

    static std::optional<Commitment> parse(const JSONValue& json);

    bool operator==(const Commitment&) const = default;
};

// A proposed name for a speaker label of the transcript.
struct SpeakerSuggestion {
    QString speaker;        // "speaker", required non-empty: the transcript's label
    QString name;           // "name", required non-empty
    QString quote;          // "quote"
    double confidence = 0.7; // "confidence": a number, or a numeric string; no range enforced
    bool onRoster = false;  // "on_roster"

    const QString& id() const { return speaker; }

    static std::optional<SpeakerSuggestion> parse(const JSONValue& json);

    bool operator==(const SpeakerSuggestion&) const = default;
};

// An attendee proposed from the name tags read on the meeting screen.
struct AttendeeSuggestion {
    QString key;     // "key", required string (empty accepted)
    QString name;    // "name", required non-empty
    QString title;   // "title"
    QString company; // "company"
    QString atLabel; // "at_label"

    const QString& id() const { return key; }
    // The title and the company that are not empty, joined by " · ".
    QString detail() const;

    static std::optional<AttendeeSuggestion> parse(const JSONValue& json);

    bool operator==(const AttendeeSuggestion&) const = default;
};

} // namespace pemmo

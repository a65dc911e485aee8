#pragma once
// What other members of a live session send the user: a host's prompt, a flare (a note with
// quoted transcript lines) and an emoji reaction.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

#include "live/Participant.h"

namespace pemmo {

class Clock;
class JSONValue;

// A prompt from the session's host.
struct HostPrompt {
    QString id;                    // "id": a string, or a number's integer part in decimal
    QString text;                  // "text", required (empty accepted)
    std::optional<Participant> by; // "by", any value but null read as a participant
    QDateTime receivedAt;          // the clock's time when read

    static std::optional<HostPrompt> parse(const JSONValue& json, const Clock& clock);
    static std::optional<HostPrompt> parse(const JSONValue& json);

    bool operator==(const HostPrompt&) const = default;
};

// A note with quoted transcript lines that a member of the session sends.
struct Flare {
    struct Line {
        QString speaker;
        QString text;
        bool operator==(const Line&) const = default;
    };

    QString id;                    // "id", as for HostPrompt
    QString note;                  // "note", else empty
    QList<Line> lines;             // "lines": one per element, in order
    std::optional<Participant> by; // "by", as for HostPrompt
    QDateTime receivedAt;          // the clock's time when read

    static std::optional<Flare> parse(const JSONValue& json, const Clock& clock);
    static std::optional<Flare> parse(const JSONValue& json);

    bool operator==(const Flare&) const = default;
};

// An emoji reaction. Each reading gets a new identifier, so the same message read twice shows twice.
struct Reaction {
    QUuid id;
    QString emoji = QStringLiteral("\U0001F44D"); // "emoji", else thumbs up
    std::optional<Participant> by;                // "by", as for HostPrompt

    // Never fails: a value that is not an object gives the defaults.
    static Reaction parse(const JSONValue& json);

    bool operator==(const Reaction&) const = default;
};

} // namespace pemmo

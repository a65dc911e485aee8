#pragma once
// The service's running analysis of a live meeting (summary, topic, nudges, suggested moves,
// commitments, proposed CRM updates, goals, screen frames, suggested names, tuning), kept as the
// one JSON object the service builds up piece by piece.
//
// The state is never converted into a fixed structure: updates are merged in as they arrive,
// members no reader knows are kept as they came, and every reader builds its records from the raw
// object at each call, so nothing read earlier can go stale after a merge. The speaker suggestions,
// which the panel reads at every update, are the one exception: read once when their member
// arrives. A plain value: copies are independent.
#include <QString>
#include <QStringList>
#include <QList>
#include <map>
#include <optional>

#include "foundation/JSONValue.h"
#include "live/AssistItems.h"
#include "live/CrmUpdate.h"
#include "live/Participant.h"

namespace pemmo {

class LiveAssistState {
public:
    // The most screen frames kept; older ones (by "at_ms") make way for new ones.
    static constexpr qsizetype maxScreenFrames = 150;

    LiveAssistState() = default;
    explicit LiveAssistState(JSONValue::Object raw);

    // The assist object: member name to value.
    const JSONValue::Object& raw() const { return raw_; }

    // List readers: the member's elements that read as records, in the member's order; empty
    // when the member is missing or not an array.
    QList<Nudge> nudges() const;
    QList<Suggestion> suggestions() const;
    QList<Commitment> commitments() const;
    QList<CrmUpdate> crmUpdates() const;
    QList<ScreenFrame> screenFrames() const;
    const QList<SpeakerSuggestion>& speakerSuggestions() const { return speakerSuggestions_; }
    QList<AttendeeSuggestion> attendeeSuggestions() const;
    QList<Tuning> tuning() const;

    // "summary" when a string (an empty one included).
    std::optional<QString> summary() const;
    // "current_topic" when a non-empty string.
    std::optional<QString> currentTopic() const;
    // The non-empty "title" of the "current_screen" object: the screen the service considers current.
    std::optional<QString> currentScreen() const;
    // The boolean reading of "screen_watching"; absent when missing, null, an array or an object.
    std::optional<bool> screenWatching() const;
    // Who claimed which suggestion: every non-null member of "suggestion_claims", read as a participant.
    std::map<QString, Participant> suggestionClaims() const;
    // The number of elements of "confirmed_commitments", whatever they are.
    qsizetype confirmedCommitmentCount() const;
    // The meeting's goals: string elements as they are, an object's string "text" or else "title".
    QStringList goals() const;
    // How many members of the "goals_progress" object read true.
    qsizetype goalsProgress() const;

    // Stores every member of an update object except "type", "timestamp" and "session_id",
    // replacing what was there (null included); members the update does not name stay. An update
    // that is not an object changes nothing.
    void merge(const JSONValue& update);

    // Adds a frame to "screen_frames" (replacing the element with the same "frame_id", keeping
    // the list ordered by "at_ms" and at most maxScreenFrames long) and updates "current_screen":
    // to `currentScreen` when it is given and not null, else to the frame unless its kind is
    // "other". A frame without "digest_status" is stored with "ready". A frame without a string
    // "frame_id" is ignored.
    void addScreenFrame(const JSONValue& frame, const JSONValue& currentScreen = JSONValue());

    bool operator==(const LiveAssistState&) const = default;

private:
    JSONValue::Object raw_;
    QList<SpeakerSuggestion> speakerSuggestions_; // read from raw_ whenever its member changes
};

} // namespace pemmo

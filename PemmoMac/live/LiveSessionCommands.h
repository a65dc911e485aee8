#pragma once
// What the user does during a meeting, sent to the service over the live session: suggestions
// handled or claimed, commitments confirmed or dismissed, speaker names and attendees, tuning and
// "fewer like this", bookmarks, catch-up, directives, the caption language, flares, and CRM
// updates with their claim.
//
// Every command changes the client's published state first (an item the user acted on leaves
// its list at once) and then goes out as one JSON text frame through LiveSessionClient::send:
// without a socket it is dropped and the local change stays; nothing is queued or repeated.
// Only requestCatchUp() and claimCrmUpdate() look at the connection.
//
// Owned by the client (LiveSessionClient::commands()); main thread only.
#include <QList>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "foundation/JSONValue.h"
#include "live/AssistItems.h"
#include "live/Participant.h"
#include "live/SessionMessages.h"

namespace pemmo {

class LiveSessionClient;

class LiveSessionCommands {
public:
    enum class CommitmentResolution { confirm, dismiss };
    enum class CrmResolution { applied, dismissed };

    // A claim the service leaves unanswered this long is granted.
    static constexpr std::chrono::milliseconds crmClaimTimeout{3'000};
    // The longest directive sent, in Unicode characters.
    static constexpr qsizetype maxDirectiveCharacters = 300;
    // A flare quotes at most this many of the lines it is given (the last ones).
    static constexpr qsizetype maxFlareLines = 3;

    explicit LiveSessionCommands(LiveSessionClient& client) : client_(client) {}
    LiveSessionCommands(const LiveSessionCommands&) = delete;
    LiveSessionCommands& operator=(const LiveSessionCommands&) = delete;

    // "suggestion_action"; the action "handled" also takes the suggestion off the list.
    void sendSuggestionAction(const Suggestion& suggestion, const QString& action);
    // "dismiss_suggestion"; the suggestion leaves the list.
    void dismissSuggestion(const Suggestion& suggestion);
    // "confirm_commitment" (with "id") or "dismiss_commitment" (without); the commitment leaves
    // the list, matched on its identifier or its text.
    void resolveCommitment(const Commitment& commitment, CommitmentResolution resolution);
    // "bookmark" at a whole number of seconds; a given label is sent even when empty.
    void bookmark(const std::optional<QString>& label, qint64 atSeconds);
    // While live: a pending catch-up from the current summary and topic, then "catch_up".
    void requestCatchUp();
    // "remove_tuning"; the entry leaves the pending tunings and the service's list.
    void sendTuning(const QString& tuningId);
    // "directive" with a new identifier and the trimmed text cut to 300 characters; nothing for
    // a blank text.
    void sendDirective(const QString& text);
    // "crm_context" with every member of the object at the top level; nothing for a non-object.
    void sendCrmContext(const JSONValue& context);
    // Names a speaker label (a blank name removes it) and sends the whole map.
    void setSpeakerName(const QString& speaker, const QString& name);
    // "attendees": one entry per attendee key, the first one winning.
    void sendAttendees(const QList<RoomAttendee>& attendees);
    // "dismiss_speaker_suggestion"; the speaker's suggestions leave the list.
    void dismissSpeakerSuggestion(const SpeakerSuggestion& suggestion);
    // "dismiss_attendee_suggestion" for one key, or for all of them without a key.
    void dismissAttendeeSuggestion(const std::optional<QString>& key);
    // Removes the host's prompt locally; the service is not told.
    void dismissHostPrompt(const QString& promptId);
    // "set_caption_language"; none is sent as the empty text. The published language changes
    // only when the service confirms it.
    void setCaptionLanguage(const std::optional<QString>& language);
    // Whether this client may apply a proposed CRM update. Granted at once when the session is
    // not live; otherwise answered by the service, by the 3 s limit (granted), by a newer claim
    // for the same update (refused), by reset() or by the client's destruction (refused).
    QCoro::Task<bool> claimCrmUpdate(QString updateId);
    // "crm_update_applied" or "dismiss_crm_update"; the update leaves the list.
    void resolveCrmUpdate(const QString& updateId, CrmResolution resolution);
    // "tune_fewer" for a nudge: it and the nudges of its theme leave the list, and a pending
    // tuning entry stands for the request until the service lists it. Returns the entry's id.
    QString tuneFewer(const Nudge& nudge);
    // "flare" with the last three of the lines and the note.
    void sendFlare(const QList<Flare::Line>& lines, const QString& note);

private:
    // Drops from the assist list `member` every object whose string `key` equals `value`.
    void removeFromAssist(const QString& member, const char* key, const QString& value);
    void removeFromAssist(const QString& member, const std::function<bool(const JSONValue&)>& matches);

    LiveSessionClient& client_;
};

} // namespace pemmo

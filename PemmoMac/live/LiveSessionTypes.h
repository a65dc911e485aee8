#pragma once
// The values of the live-session client: its connection status, what a session opens with (and
// the opening messages built from it), the catch-up on the meeting so far, and the events the
// client reports to its owner.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/JSONValue.h"
#include "live/LiveAssistState.h"
#include "live/Participant.h"
#include "live/SessionMessages.h"
#include "live/Utterance.h"

namespace pemmo {

class LiveSessionStatus {
public:
    enum class Kind { idle, connecting, live, reconnecting, stopping, ended, failed };

    LiveSessionStatus() = default;
    static LiveSessionStatus idle() { return LiveSessionStatus(Kind::idle); }
    static LiveSessionStatus connecting() { return LiveSessionStatus(Kind::connecting); }
    static LiveSessionStatus live() { return LiveSessionStatus(Kind::live); }
    static LiveSessionStatus reconnecting() { return LiveSessionStatus(Kind::reconnecting); }
    static LiveSessionStatus stopping() { return LiveSessionStatus(Kind::stopping); }
    static LiveSessionStatus ended() { return LiveSessionStatus(Kind::ended); }
    // A user-facing text ("Signed out", "Lost connection to Pemmo.") or the service's error code.
    static LiveSessionStatus failed(QString text) { return LiveSessionStatus(Kind::failed, std::move(text)); }

    Kind kind() const { return kind_; }
    // The failure text; empty for every other case.
    const QString& failureText() const { return text_; }
    bool isFailed() const { return kind_ == Kind::failed; }
    // "live", "failed(Signed out)": for logs of our own and test output.
    QString debugText() const;

    bool operator==(const LiveSessionStatus&) const = default;

private:
    explicit LiveSessionStatus(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_ = Kind::idle;
    QString text_;
};

// What a live session opens with.
struct StartParams {
    QString eventId;
    std::optional<QString> language;         // "en-US" is sent when none
    std::optional<QString> responseLanguage; // left out when none
    std::optional<QString> methodology;      // left out when none
    bool join = false;   // join as co-host; never sends audio
    bool follow = false; // follow a session the notetaker captures; never sends audio

    bool operator==(const StartParams&) const = default;
};

// The opening messages: a capture from this computer (a resume when `sessionId` is known), a
// session the notetaker captures, and a co-host's join.
JSONValue liveStartMessage(const QString& eventId, const std::optional<QString>& language,
                           const std::optional<QString>& responseLanguage, const std::optional<QString>& methodology,
                           const std::optional<QString>& sessionId);
JSONValue liveFollowStartMessage(const QString& eventId, const std::optional<QString>& language,
                                 const std::optional<QString>& responseLanguage,
                                 const std::optional<QString>& methodology);
JSONValue liveJoinMessage(const QString& eventId);

// The catch-up on the meeting so far, as asked for and as the service answered.
struct LiveCatchUp {
    bool pending = false;
    std::optional<QString> summary;
    std::optional<QString> now;
    QStringList bullets;
    QDateTime requestedAt;

    bool operator==(const LiveCatchUp&) const = default;
};

// One report of the live session to its owner: one per incoming message that has one.
class LiveSessionEvent {
public:
    enum class Kind {
        started, transcript, captionTranslated, assist, presence, hostPrompt, flare, reaction,
        battleCardEvent, status, persisted, error, roster, ended
    };

    static LiveSessionEvent started(bool resumed);
    static LiveSessionEvent transcript(Utterance line);
    static LiveSessionEvent captionTranslated(QString segmentId);
    static LiveSessionEvent assistChanged(LiveAssistState assist);
    static LiveSessionEvent presence(QList<Participant> participants);
    static LiveSessionEvent hostPrompt(HostPrompt prompt);
    static LiveSessionEvent flare(Flare flare);
    static LiveSessionEvent reaction(Reaction reaction);
    static LiveSessionEvent battleCardEvent(QString cardId, QString action);
    static LiveSessionEvent transcriptStatus(QString status);
    static LiveSessionEvent persisted(qint64 utteranceCount);
    static LiveSessionEvent error(QString message);
    static LiveSessionEvent roster();
    static LiveSessionEvent ended();

    Kind kind() const { return kind_; }
    bool resumed() const { return resumed_; }
    // The transcript line (transcript only).
    const std::optional<Utterance>& line() const { return line_; }
    // segmentId (captionTranslated), cardId (battleCardEvent), the status text (status) or the
    // service's message (error).
    const QString& text() const { return text_; }
    const QString& action() const { return action_; }
    const std::optional<LiveAssistState>& assist() const { return assist_; }
    const QList<Participant>& participants() const { return participants_; }
    const std::optional<HostPrompt>& prompt() const { return prompt_; }
    const std::optional<Flare>& flareValue() const { return flare_; }
    const std::optional<Reaction>& reactionValue() const { return reaction_; }
    qint64 utteranceCount() const { return count_; }

    bool operator==(const LiveSessionEvent&) const = default;

private:
    explicit LiveSessionEvent(Kind kind) : kind_(kind) {}
    Kind kind_;
    bool resumed_ = false;
    std::optional<Utterance> line_;
    QString text_;
    QString action_;
    std::optional<LiveAssistState> assist_;
    QList<Participant> participants_;
    std::optional<HostPrompt> prompt_;
    std::optional<Flare> flare_;
    std::optional<Reaction> reaction_;
    qint64 count_ = 0;
};

} // namespace pemmo

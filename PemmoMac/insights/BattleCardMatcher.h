#pragma once
// The battle-card matcher of the live meeting. It holds the workspace's battle cards, matches every
// final transcript line against their keywords, publishes the card that fired as `active`, reports
// a card the user used, and decides whether battle cards are on for the current meeting: by the
// meeting's setting on the service, the choice kept on this computer, the user's default, or
// automatically off when the meeting looks internal.
//
// One matcher lives for the whole run; the recording coordinator prepares it when a meeting goes
// live, feeds it final utterances, clears `active` when a card was handled elsewhere and resets it
// with the session or the account.
//
// Threads: a main-thread object. The card request, the settings reads and the saves run as
// coroutines resuming on the main thread; keyword patterns are compiled on a worker queue so a
// large card list does not stall the interface. Loads and decisions belong to a generation: reset
// and each prepare start a new one, and the results of an older one are dropped.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <utility>

#include "insights/BattleCard.h"
#include "insights/BattleCardPrefs.h"
#include "records/CalendarEvent.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
class Clock;
class SerialQueue;
class Utterance;

class BattleCardMatcher : public QObject {
    Q_OBJECT

public:
    using Card = BattleCard;
    using Trigger = BattleCardTrigger;

    // Why battle cards are off: the user's choice (for this meeting or by default), or automatic
    // for a meeting that looks internal.
    enum class MuteSource { User, Auto };
    static QString rawValue(MuteSource source);

    // The quiet time of a card after it fired, in seconds.
    static constexpr double cooldown = 300;

    // `clock` defaults to the system clock.
    BattleCardMatcher(APIClient& api, BattleCardPrefs prefs, Clock* clock = nullptr, QObject* parent = nullptr);
    ~BattleCardMatcher() override;

    // ---- Published state (changed() after any of them changed).
    const QList<Card>& cards() const { return cards_; }
    const std::optional<Trigger>& active() const { return active_; }
    bool mutedForMeeting() const { return mutedForMeeting_; }
    std::optional<MuteSource> muteSource() const { return muteSource_; }
    const std::optional<QString>& eventId() const { return eventId_; }
    const BattleCardPrefs& prefs() const { return prefs_; }

    // Sets the event, loads the cards and decides the mute state; returns once both are done.
    // Never throws. A decision is not applied when the user toggled meanwhile, or when the matcher
    // was reset or prepared again.
    QCoro::Task<void> prepare(std::optional<CalendarEvent> event, std::optional<QString> userEmail);
    // Fetches the workspace's cards and replaces `cards`; a failed request keeps them.
    QCoro::Task<void> loadCards();

    // Matches a final utterance; may raise one card as `active`.
    void match(const Utterance& utterance);
    // Reports the active card as used (in the background) and clears it at once.
    void markUsed();
    // Clears the active card without a report (dismissed here, or handled on another device).
    void clearActive();
    // Back to the initial meeting state; cancels a running save.
    void reset();

    // Flips battle cards for the current meeting and remembers the choice here and on the service.
    void toggleForMeeting();
    // Applies a mute state; muting clears `active`.
    void setMuted(bool muted, std::optional<MuteSource> source = std::nullopt);

    // The meeting's setting and the user's default, each read concurrently; absent on any failure.
    QCoro::Task<std::pair<std::optional<bool>, std::optional<bool>>> loadSettings(std::optional<QString> eventId);
    QCoro::Task<std::optional<bool>> meetingSetting(std::optional<QString> eventId);
    QCoro::Task<std::optional<bool>> userDefaultSetting();

    // Saves the choice into the meeting's cockpit settings on the service, keeping their other
    // members. Writes nothing once `token` is cancelled, or when the meeting's settings could not
    // be read for another reason than their absence.
    static QCoro::Task<void> persistForMeeting(APIClient& api, QString eventId, bool muted, CancellationToken token);

    // Whether the meeting looks internal: no deal or lead, and every other attendee's address at
    // the user's own (non-free-mail) domain; no other attendee with an address counts as internal.
    static bool isInternalMeeting(const std::optional<CalendarEvent>& event, const std::optional<QString>& userEmail);
    // The text after the last "@" of a trimmed, lower-cased address; absent without one or when it
    // comes first.
    static std::optional<QString> emailDomain(const std::optional<QString>& email);
    // The identifier without a trailing "__YYYYMMDDTHHMMSS±HHMM": occurrences of a repeating
    // meeting share one local choice.
    static QString normalizedEventId(const QString& eventId);

    // True while a save or a usage report is still running (for drivers and tests).
    bool hasPendingWork() const { return pendingWork_ > 0; }

Q_SIGNALS:
    void changed();
    // A save or a usage report ended; hasPendingWork() may have become false.
    void backgroundWorkEnded();

private:
    QCoro::Task<void> loadCardsFor(quint64 generation);
    QCoro::Task<QList<Card>> parseCardsOffThread(QByteArray body);
    void retireCards(QList<Card> cards);
    void runInBackground(QCoro::Task<void> task, const char* what);

    APIClient& api_;
    BattleCardPrefs prefs_;
    Clock* clock_;
    std::unique_ptr<SerialQueue> compileQueue_;

    QList<Card> cards_;
    std::optional<Trigger> active_;
    bool mutedForMeeting_ = false;
    std::optional<MuteSource> muteSource_;
    QHash<QString, QDateTime> lastFired_;
    std::optional<QString> eventId_;
    std::optional<CancellationToken> persistToken_;

    quint64 generation_ = 0; // reset and each prepare start a new one
    quint64 toggles_ = 0;    // user toggles so far: a prepare during which it moved decides nothing
    int pendingWork_ = 0;
};

} // namespace pemmo

#pragma once
// The values the user realtime channel carries: the user's own chat status, a teammate's
// presence, a Meet invitation, and the one event type the chat client hands to the application.
// Members are read loosely: a text counts only when it is a string, numbers and flags may come as
// strings.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct ChatStatus {
    QString presence = QStringLiteral("active"); // "active", "away", "dnd" or any other text as it came
    std::optional<QString> customEmoji;
    std::optional<QString> customText;
    std::optional<QDateTime> dndUntil;
    bool dndActive = false;

    // The status object of `value` (its "status" member when that is an object, else the value
    // itself); the default status for anything unreadable. `now` decides whether an end time
    // still holds do-not-disturb.
    static ChatStatus parse(const JSONValue& value, const QDateTime& now);
    // Do-not-disturb as the presence and the end time imply it.
    static bool impliesDnd(const QString& presence, const std::optional<QDateTime>& dndUntil, const QDateTime& now);

    friend bool operator==(const ChatStatus&, const ChatStatus&) = default;
};

struct PresenceEntry {
    bool online = false;
    ChatStatus status;
    friend bool operator==(const PresenceEntry&, const PresenceEntry&) = default;
};

struct HuddleInvite {
    QString conversationId; // never empty
    std::optional<QString> huddleId;
    std::optional<QString> conversationName;
    std::optional<QString> conversationType; // "channel" and "group" are interpreted
    std::optional<QString> startedByName;
    std::optional<QString> startedByImage;
    qint64 participantCount = 1;
    bool quiet = false;
    QDateTime receivedAt;

    // The huddle id when present, else the conversation id.
    QString id() const { return huddleId.value_or(conversationId); }
    // "Ann started a Meet in #sales", "… in Team", or "… started a Meet" (localized).
    QString summary() const;

    // Absent unless the frame is an object with a non-empty string "conversation_id".
    static std::optional<HuddleInvite> parse(const JSONValue& frame, const QDateTime& now);

    friend bool operator==(const HuddleInvite&, const HuddleInvite&) = default;
};

// What the chat channel reports beyond the client's own published state.
class UserChatEvent {
public:
    enum class Kind {
        NotificationNew,      // payload: the new inbox item
        NotificationsRemoved, // ids
        UnreadCount,          // count
        HuddleInvite,         // invite
        HuddleEnded,          // id: the conversation
        CalendarReminder,     // payload: the reminder
        ReminderDismissed,    // id: the reminder
        NewMessage,           // payload: the whole frame
        StatusUpdated,        // status
        PulseUpdate,          // payload: the whole frame
        OruCall,              // payload: the whole frame
        Unauthorized,         // the channel gave up for want of authorization
    };

    static UserChatEvent withPayload(Kind kind, JSONValue payload);
    static UserChatEvent notificationsRemoved(QStringList ids);
    static UserChatEvent unreadCount(qint64 count);
    static UserChatEvent huddleInvite(HuddleInvite invite);
    static UserChatEvent withId(Kind kind, QString id);
    static UserChatEvent statusUpdated(ChatStatus status);
    static UserChatEvent unauthorized();

    Kind kind() const { return kind_; }
    const JSONValue& payload() const { return payload_; }
    const QStringList& ids() const { return ids_; }
    qint64 count() const { return count_; }
    const std::optional<pemmo::HuddleInvite>& invite() const { return invite_; }
    const QString& id() const { return id_; }
    const ChatStatus& status() const { return status_; }

    friend bool operator==(const UserChatEvent&, const UserChatEvent&) = default;

private:
    explicit UserChatEvent(Kind kind) : kind_(kind) {}

    Kind kind_;
    JSONValue payload_;
    QStringList ids_;
    qint64 count_ = 0;
    std::optional<pemmo::HuddleInvite> invite_;
    QString id_;
    ChatStatus status_;
};

} // namespace pemmo

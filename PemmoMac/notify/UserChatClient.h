#pragma once
// The signed-in user's user realtime channel ("/ws/user-chat") and the two REST resources of the
// user's chat state ("/chat/me/status", "/chat/unread-count"). It publishes whether the channel is
// connected, the user's own status, teammates' presence, open Meet invitations and the unread
// message count; all other news goes out as one UserChatEvent through onEvent.
//
// Started once per signed-in period (start() does nothing while active) and stopped at sign-out;
// a socket that gave up keeps the client active, so only a sign-out lets it start again.
// Main thread only.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>
#include <chrono>

#include "notify/UserChatMessages.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
class Clock;
class RealtimeTransport;
enum class RealtimeDeath;

class UserChatClient final : public QObject {
    Q_OBJECT

public:
    // A field of a status change: absent leaves it unchanged, an empty inner value clears it.
    // (`Change<T>(std::nullopt)` is "unchanged": use cleared() and changedTo() to say the others.)
    template <typename T>
    using Change = std::optional<std::optional<T>>;
    template <typename T>
    static Change<T> cleared() {
        return Change<T>(std::in_place);
    }
    template <typename T>
    static Change<T> changedTo(T value) {
        return Change<T>(std::in_place, std::move(value));
    }

    static constexpr std::chrono::milliseconds unreadRefreshDelay{800};

    // Installs its callbacks on `transport`, which must outlive the client.
    UserChatClient(RealtimeTransport& transport, APIClient& api, Clock& clock, QObject* parent = nullptr);
    ~UserChatClient() override;

    bool isConnected() const { return isConnected_; }
    const ChatStatus& status() const { return status_; }
    const QHash<QString, PresenceEntry>& presence() const { return presence_; }
    const QList<HuddleInvite>& invites() const { return invites_; }
    qint64 unreadMessages() const { return unreadMessages_; }
    bool isActive() const { return active_; }
    // The unread count set directly, without loading: the gallery's sample states.
    void injectUnreadMessages(qint64 count) {
        unreadMessages_ = count;
        Q_EMIT changed();
    }

    // Set at wiring time; without it events are dropped.
    std::function<void(const UserChatEvent&)> onEvent;

    // Connects and loads the status and the unread count; nothing while already active.
    void start();
    // Closes the channel and returns the published state to its initial values.
    void stop();

    // Changes the user's status: published at once, then sent on the channel when it is open,
    // else with a PATCH. A PATCH the service refuses (or that cannot be sent) puts back the status
    // shown before this change, unless another change or a status from the service came since.
    // Nothing given: nothing happens.
    QCoro::Task<void> setStatus(std::optional<QString> presence, Change<QString> customText,
                                Change<QDateTime> dndUntil);
    // Forgets the conversation's invitations and tells the service (dropped when not open).
    void declineHuddle(const QString& conversationId);
    // Forgets the conversation's invitations without telling anyone.
    void removeInvite(const QString& conversationId);

    // "Do not disturb", "Away" or "Active", localized.
    static QString statusLabel(const ChatStatus& status);

    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> refreshUnread();
    // One unread load after a quiet spell of unreadRefreshDelay.
    void scheduleUnreadRefresh();

    // The socket's callbacks.
    void handleOpen();
    void handleFrame(const JSONValue& frame);
    void handleDeath(RealtimeDeath reason);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> startLoads();
    QCoro::Task<void> unreadAfterDelay(CancellationToken token);
    void raise(const UserChatEvent& event);
    void removeInvitesOf(const QString& conversationId);
    void handlePresence(const JSONValue& frame);
    void handlePresenceSnapshot(const JSONValue& frame);

    RealtimeTransport& transport_;
    APIClient& api_;
    Clock& clock_;
    bool isConnected_ = false;
    ChatStatus status_;
    // Bumped at every published status, whatever its source: a refused change rolls back only
    // while it is still the latest.
    quint64 statusGeneration_ = 0;
    QHash<QString, PresenceEntry> presence_;
    QList<HuddleInvite> invites_;
    qint64 unreadMessages_ = 0;
    std::optional<CancellationToken> unreadTask_;
    bool active_ = false;
};

} // namespace pemmo

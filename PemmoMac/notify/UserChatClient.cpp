#include "notify/UserChatClient.h"

#include <QPointer>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/RealtimeTransport.h"
#include "platform/Clock.h"
#include "platform/Failure.h"

namespace pemmo {

namespace {

// The body of a GET on one of the chat resources read as JSON (null when it does not parse);
// absent when the request failed.
QCoro::Task<std::optional<JSONValue>> userChatGet(APIClient& api, QString path) {
    APIClient::Request request(QStringLiteral("GET"), std::move(path));
    request.timeout = std::chrono::seconds(30);
    std::optional<QByteArray> body;
    try {
        APIClient::Reply reply = co_await api.send(request);
        body = std::move(reply.body);
    } catch (const Failure&) {
        co_return std::nullopt;
    } catch (const Cancelled&) {
        co_return std::nullopt;
    }
    co_return parseJSON(*body).value_or(JSONValue());
}

} // namespace

UserChatClient::UserChatClient(RealtimeTransport& transport, APIClient& api, Clock& clock, QObject* parent)
    : QObject(parent), transport_(transport), api_(api), clock_(clock) {
    QPointer<UserChatClient> self(this);
    transport_.onOpen = [self] {
        if (self) self->handleOpen();
    };
    transport_.onFrame = [self](const JSONValue& frame) {
        if (self) self->handleFrame(frame);
    };
    transport_.onDead = [self](RealtimeDeath reason) {
        if (self) self->handleDeath(reason);
    };
}

UserChatClient::~UserChatClient() {
    if (unreadTask_) unreadTask_->cancel();
}

void UserChatClient::start() {
    if (active_) return;
    active_ = true;
    transport_.connect();
    spawn(this, startLoads(), "chat start loads");
}

QCoro::Task<void> UserChatClient::startLoads() {
    auto guard = guardOf(this);
    co_await refreshStatus();
    if (!guard) co_return;
    co_await refreshUnread();
}

void UserChatClient::stop() {
    active_ = false;
    transport_.stop();
    isConnected_ = false;
    presence_.clear();
    invites_.clear();
    unreadMessages_ = 0;
    status_ = ChatStatus{};
    ++statusGeneration_;
    Q_EMIT changed();
}

QCoro::Task<void> UserChatClient::setStatus(std::optional<QString> presence, Change<QString> customText,
                                            Change<QDateTime> dndUntil) {
    auto guard = guardOf(this);
    JSONObject frame{{QStringLiteral("type"), JSONValue(QStringLiteral("status"))}};
    JSONObject body;
    if (presence) {
        frame.insert(QStringLiteral("presence"), *presence);
        body.insert(QStringLiteral("presence"), *presence);
    }
    if (customText) {
        const JSONValue custom = *customText ? JSONValue::object({{QStringLiteral("emoji"), JSONValue()},
                                                                 {QStringLiteral("text"), **customText},
                                                                 {QStringLiteral("expires_at"), JSONValue()}})
                                             : JSONValue();
        frame.insert(QStringLiteral("custom_status"), custom);
        body.insert(QStringLiteral("custom_status"), custom);
    }
    if (dndUntil) {
        const JSONValue until = *dndUntil ? JSONValue(formatISODateFractional(**dndUntil)) : JSONValue();
        frame.insert(QStringLiteral("dnd_until"), until);
        body.insert(QStringLiteral("dnd_until"), until);
    }
    if (body.isEmpty()) co_return;

    // Published before anything is sent: callers read the new status as soon as this returns.
    ChatStatus next = status_;
    if (presence) next.presence = *presence;
    if (customText) next.customText = *customText;
    if (dndUntil) next.dndUntil = *dndUntil;
    next.dndActive = ChatStatus::impliesDnd(next.presence, next.dndUntil, clock_.now());
    const ChatStatus before = status_;
    status_ = next;
    const quint64 generation = ++statusGeneration_;
    Q_EMIT changed();

    if (transport_.isOpen()) {
        transport_.send(JSONValue(std::move(frame)));
        co_return;
    }
    APIClient::Request request(QStringLiteral("PATCH"), QStringLiteral("/chat/me/status"));
    request.withBody(writeJSON(JSONValue(std::move(body))), QStringLiteral("application/json"));
    bool refused = false;
    try {
        co_await api_.send(request);
    } catch (const Failure&) {
        refused = true;
    } catch (const Cancelled&) {
    }
    // A refused change must not stay on show as if it had been made. Only this change is undone:
    // a later change, a status from the service or a sign-out since then holds.
    if (!guard || !refused || generation != statusGeneration_) co_return;
    status_ = before;
    Q_EMIT changed();
}

void UserChatClient::declineHuddle(const QString& conversationId) {
    removeInvitesOf(conversationId);
    transport_.send(JSONValue::object({{QStringLiteral("type"), QStringLiteral("huddle_decline")},
                                       {QStringLiteral("conversation_id"), conversationId}}));
}

void UserChatClient::removeInvite(const QString& conversationId) {
    removeInvitesOf(conversationId);
}

void UserChatClient::removeInvitesOf(const QString& conversationId) {
    const auto removed = invites_.removeIf([&](const HuddleInvite& i) { return i.conversationId == conversationId; });
    if (removed > 0) Q_EMIT changed();
}

QString UserChatClient::statusLabel(const ChatStatus& status) {
    if (status.dndActive || status.presence == QLatin1String("dnd")) return L10n::string(QStringLiteral("Do not disturb"));
    if (status.presence == QLatin1String("away")) return L10n::string(QStringLiteral("Away"));
    return L10n::string(QStringLiteral("Active"));
}

QCoro::Task<void> UserChatClient::refreshStatus() {
    auto guard = guardOf(this);
    const std::optional<JSONValue> answer = co_await userChatGet(api_, QStringLiteral("/chat/me/status"));
    // An answer that lands after stop() belongs to the signed-out period: dropped.
    if (!guard || !answer || !active_) co_return;
    JSONValue member;
    if (answer->isObject() && !answer->objectValue().isEmpty()) {
        const JSONValue& effective = (*answer)["effective"];
        member = effective.isNull() ? (*answer)["status"] : effective;
    }
    // A null member parses to the default status; so does an answer without either member.
    status_ = member.isNull() ? ChatStatus{} : ChatStatus::parse(member, clock_.now());
    ++statusGeneration_;
    Q_EMIT changed();
}

QCoro::Task<void> UserChatClient::refreshUnread() {
    auto guard = guardOf(this);
    if (!active_) co_return;
    const std::optional<JSONValue> answer = co_await userChatGet(api_, QStringLiteral("/chat/unread-count"));
    if (!guard || !active_ || !answer || !answer->isObject()) co_return;
    for (const char* key : {"unread_count", "count", "total_unread"}) {
        if (const std::optional<qint64> count = (*answer)[key].intValue()) {
            if (unreadMessages_ != *count) {
                unreadMessages_ = *count;
                Q_EMIT changed();
            }
            co_return;
        }
    }
}

void UserChatClient::scheduleUnreadRefresh() {
    if (unreadTask_) unreadTask_->cancel();
    CancellationToken token;
    unreadTask_ = token;
    spawn(this, unreadAfterDelay(token), "chat unread refresh");
}

QCoro::Task<void> UserChatClient::unreadAfterDelay(CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(unreadRefreshDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    co_await refreshUnread();
}

void UserChatClient::handleOpen() {
    if (!isConnected_) {
        isConnected_ = true;
        Q_EMIT changed();
    }
    spawn(this, refreshUnread(), "chat unread on open");
}

void UserChatClient::handleDeath(RealtimeDeath reason) {
    if (isConnected_) {
        isConnected_ = false;
        Q_EMIT changed();
    }
    if (reason == RealtimeDeath::Unauthorized) raise(UserChatEvent::unauthorized());
}

void UserChatClient::raise(const UserChatEvent& event) {
    if (onEvent) onEvent(event);
}

void UserChatClient::handlePresenceSnapshot(const JSONValue& frame) {
    QHash<QString, PresenceEntry> next;
    const JSONValue& users = frame["users"];
    if (users.isObject()) {
        const QDateTime now = clock_.now();
        for (auto it = users.objectValue().constBegin(); it != users.objectValue().constEnd(); ++it) {
            const JSONValue& entry = it.value();
            PresenceEntry presence;
            presence.online = entry.isObject() && entry["online"].boolValue().value_or(false);
            presence.status = ChatStatus::parse(entry, now);
            next.insert(it.key(), presence);
        }
    }
    presence_ = std::move(next);
    Q_EMIT changed();
}

void UserChatClient::handlePresence(const JSONValue& frame) {
    const QString* user = frame["user_id"].asString();
    if (!user) return;
    PresenceEntry entry = presence_.value(*user);
    if (const std::optional<bool> online = frame["online"].boolValue()) entry.online = *online;
    if (!frame["status"].isNull()) entry.status = ChatStatus::parse(frame, clock_.now());
    presence_.insert(*user, entry);
    Q_EMIT changed();
}

void UserChatClient::handleFrame(const JSONValue& frame) {
    const QString type = frame["type"].stringValue().value_or(QString());
    using Kind = UserChatEvent::Kind;
    // A member handed on whole, or the frame itself when the member is missing.
    const auto memberOrFrame = [&](const char* key) {
        const JSONValue& member = frame[key];
        return member.isNull() ? frame : member;
    };
    const auto conversation = [&]() { return frame["conversation_id"].stringValue(); };

    if (type == QLatin1String("ready")) {
        if (!isConnected_) {
            isConnected_ = true;
            Q_EMIT changed();
        }
    } else if (type == QLatin1String("notification_new")) {
        raise(UserChatEvent::withPayload(Kind::NotificationNew, memberOrFrame("notification")));
    } else if (type == QLatin1String("notification_removed")) {
        QStringList ids;
        if (const JSONValue::Array* list = frame["notification_ids"].asArray())
            for (const JSONValue& element : *list)
                if (const QString* id = element.asString()) ids.append(*id);
        if (ids.isEmpty())
            if (const QString* id = frame["notification_id"].asString()) ids.append(*id);
        raise(UserChatEvent::notificationsRemoved(ids));
    } else if (type == QLatin1String("notification_count_update")) {
        if (const std::optional<qint64> count = frame["unread_count"].intValue()) raise(UserChatEvent::unreadCount(*count));
    } else if (type == QLatin1String("presence_snapshot")) {
        handlePresenceSnapshot(frame);
    } else if (type == QLatin1String("presence")) {
        handlePresence(frame);
    } else if (type == QLatin1String("status_updated")) {
        status_ = ChatStatus::parse(frame, clock_.now());
        ++statusGeneration_;
        Q_EMIT changed();
        raise(UserChatEvent::statusUpdated(status_));
    } else if (type == QLatin1String("huddle_invite")) {
        std::optional<HuddleInvite> invite = HuddleInvite::parse(frame, clock_.now());
        if (!invite) return;
        invites_.removeIf([&](const HuddleInvite& i) { return i.conversationId == invite->conversationId; });
        invites_.append(*invite);
        Q_EMIT changed();
        raise(UserChatEvent::huddleInvite(*invite));
    } else if (type == QLatin1String("huddle_ended") || type == QLatin1String("huddle_declined") ||
               type == QLatin1String("huddle_removed")) {
        const std::optional<QString> id = conversation();
        if (!id) return;
        removeInvitesOf(*id);
        if (type == QLatin1String("huddle_ended")) raise(UserChatEvent::withId(Kind::HuddleEnded, *id));
    } else if (type == QLatin1String("huddle_state")) {
        const std::optional<QString> id = conversation();
        if (!id) return;
        const JSONValue& participants = frame["participants"];
        const bool anyoneIn = participants.isArray() && !participants.arrayValue().empty();
        if (!participants.isNull() && !anyoneIn) removeInvitesOf(*id);
    } else if (type == QLatin1String("calendar_reminder")) {
        raise(UserChatEvent::withPayload(Kind::CalendarReminder, memberOrFrame("reminder")));
    } else if (type == QLatin1String("calendar_reminder_dismissed")) {
        std::optional<QString> id = frame["reminder_id"].stringValue();
        if (!id) id = frame["id"].stringValue();
        if (!id) return;
        raise(UserChatEvent::withId(Kind::ReminderDismissed, *id));
    } else if (type == QLatin1String("oru_pulse_update")) {
        raise(UserChatEvent::withPayload(Kind::PulseUpdate, frame));
    } else if (type == QLatin1String("oru_call")) {
        raise(UserChatEvent::withPayload(Kind::OruCall, frame));
    } else if (type == QLatin1String("new_message")) {
        raise(UserChatEvent::withPayload(Kind::NewMessage, frame));
        scheduleUnreadRefresh();
    } else if (type == QLatin1String("read_receipt") || type == QLatin1String("conversation_joined")) {
        scheduleUnreadRefresh();
    }
}

} // namespace pemmo

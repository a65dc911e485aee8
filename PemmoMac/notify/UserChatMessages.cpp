#include "notify/UserChatMessages.h"

#include <utility>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

std::optional<QString> chatMessageText(const JSONValue& object, const char* key) {
    const QString* text = object[key].asString();
    return text ? std::optional<QString>(*text) : std::nullopt;
}

} // namespace

bool ChatStatus::impliesDnd(const QString& presence, const std::optional<QDateTime>& dndUntil, const QDateTime& now) {
    if (presence == QLatin1String("dnd")) return true;
    return dndUntil && *dndUntil > now;
}

ChatStatus ChatStatus::parse(const JSONValue& value, const QDateTime& now) {
    const JSONValue* source = &value;
    if (value.isObject()) {
        const JSONValue& nested = value["status"];
        if (!nested.isNull()) {
            if (!nested.isObject()) return ChatStatus{};
            source = &nested;
        }
    }
    const JSONValue& s = *source;
    if (!s.isObject()) return ChatStatus{};

    ChatStatus status;
    status.presence = chatMessageText(s, "presence").value_or(QStringLiteral("active"));
    const JSONValue& custom = s["custom_status"];
    if (custom.isObject() && !custom.objectValue().isEmpty()) {
        status.customEmoji = chatMessageText(custom, "emoji");
        status.customText = chatMessageText(custom, "text");
    }
    if (const QString* until = s["dnd_until"].asString()) status.dndUntil = parseISODate(*until);
    const JSONValue& active = s["dnd_active"];
    if (active.isString() || active.isNumber() || active.isBool())
        status.dndActive = active.boolValue().value_or(false);
    else
        status.dndActive = impliesDnd(status.presence, status.dndUntil, now);
    return status;
}

std::optional<HuddleInvite> HuddleInvite::parse(const JSONValue& frame, const QDateTime& now) {
    if (!frame.isObject()) return std::nullopt;
    const std::optional<QString> conversation = chatMessageText(frame, "conversation_id");
    if (!conversation || conversation->isEmpty()) return std::nullopt;
    HuddleInvite invite;
    invite.conversationId = *conversation;
    invite.huddleId = chatMessageText(frame, "huddle_id");
    invite.conversationName = chatMessageText(frame, "conversation_name");
    invite.conversationType = chatMessageText(frame, "conversation_type");
    invite.startedByName = chatMessageText(frame, "started_by_name");
    invite.startedByImage = chatMessageText(frame, "started_by_profile_image");
    invite.participantCount = frame["participant_count"].intValue().value_or(1);
    invite.quiet = frame["quiet"].boolValue().value_or(false);
    invite.receivedAt = now;
    return invite;
}

QString HuddleInvite::summary() const {
    const QString starter = startedByName.value_or(L10n::string(QStringLiteral("A teammate")));
    const bool named = conversationName && !conversationName->isEmpty();
    if (named && conversationType == QLatin1String("channel"))
        return L10n::format(L10n::string(QStringLiteral("%@ started a Meet in #%@")), {starter, *conversationName});
    if (named && conversationType == QLatin1String("group"))
        return L10n::format(L10n::string(QStringLiteral("%@ started a Meet in %@")), {starter, *conversationName});
    return L10n::format(L10n::string(QStringLiteral("%@ started a Meet")), {starter});
}

UserChatEvent UserChatEvent::withPayload(Kind kind, JSONValue payload) {
    UserChatEvent event(kind);
    event.payload_ = std::move(payload);
    return event;
}

UserChatEvent UserChatEvent::notificationsRemoved(QStringList ids) {
    UserChatEvent event(Kind::NotificationsRemoved);
    event.ids_ = std::move(ids);
    return event;
}

UserChatEvent UserChatEvent::unreadCount(qint64 count) {
    UserChatEvent event(Kind::UnreadCount);
    event.count_ = count;
    return event;
}

UserChatEvent UserChatEvent::huddleInvite(pemmo::HuddleInvite invite) {
    UserChatEvent event(Kind::HuddleInvite);
    event.invite_ = std::move(invite);
    return event;
}

UserChatEvent UserChatEvent::withId(Kind kind, QString id) {
    UserChatEvent event(kind);
    event.id_ = std::move(id);
    return event;
}

UserChatEvent UserChatEvent::statusUpdated(ChatStatus status) {
    UserChatEvent event(Kind::StatusUpdated);
    event.status_ = std::move(status);
    return event;
}

UserChatEvent UserChatEvent::unauthorized() {
    return UserChatEvent(Kind::Unauthorized);
}

} // namespace pemmo

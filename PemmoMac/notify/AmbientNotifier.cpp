#include "notify/AmbientNotifier.h"

#include <QStringList>

#include "notify/AlertPrefs.h"
#include "notify/LocalNotificationContent.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatMessages.h"

namespace pemmo {

AmbientNotifier::AmbientNotifier(NotificationPoster& poster, AlertPrefs& prefs) : poster_(poster), prefs_(prefs) {}

void AmbientNotifier::handle(const UserChatEvent& event) {
    using Kind = UserChatEvent::Kind;
    switch (event.kind()) {
    case Kind::NotificationNew: postInbox(event.payload()); break;
    case Kind::NotificationsRemoved: {
        QStringList identifiers;
        for (const QString& id : event.ids()) identifiers << QStringLiteral("inbox-") + id;
        poster_.remove(identifiers);
        break;
    }
    case Kind::HuddleInvite:
        if (event.invite()) postHuddle(*event.invite());
        break;
    case Kind::HuddleEnded: poster_.remove({QStringLiteral("huddle-") + event.id()}); break;
    case Kind::CalendarReminder: postReminder(event.payload()); break;
    case Kind::ReminderDismissed: poster_.remove({QStringLiteral("reminder-") + event.id()}); break;
    case Kind::UnreadCount:
    case Kind::NewMessage:
    case Kind::StatusUpdated:
    case Kind::PulseUpdate:
    case Kind::OruCall:
    case Kind::Unauthorized: break;
    }
}

bool AmbientNotifier::markSeen(const QString& key) {
    if (seen_.contains(key)) return false;
    seen_.insert(key);
    return true;
}

bool AmbientNotifier::heldBack() const {
    return prefs_.level() == AlertPrefs::Level::Off || isQuiet() || isRecording();
}

void AmbientNotifier::postInbox(const JSONValue& payload) {
    if (!payload.isObject() || payload.objectValue().isEmpty()) return;
    const QString* id = payload["notification_id"].asString();
    if (!id || !shouldPost(payload) || !markSeen(*id)) return;
    const NotificationRequest content = LocalNotificationContent::inbox(*id, payload, isImportant(payload));
    poster_.post(content.identifier, content);
}

bool AmbientNotifier::shouldPost(const JSONValue& payload) const {
    if (prefs_.level() == AlertPrefs::Level::Off) return false;
    if (isQuiet()) return false;
    if (isRecording() && prefs_.quietWhileRecording()) return false;
    if (prefs_.level() == AlertPrefs::Level::Important) return isImportant(payload);
    return true;
}

bool AmbientNotifier::isImportant(const JSONValue& payload) {
    if (!payload.isObject()) return false;
    const QString priority = payload["priority"].stringValue().value_or(QString());
    if (priority == QLatin1String("high") || priority == QLatin1String("urgent")) return true;
    const QString type = payload["type"].stringValue().value_or(QString());
    return type == QLatin1String("call_review") || type == QLatin1String("call_feedback_request") ||
           type.contains(QLatin1String("mention")) || type.startsWith(QLatin1String("task_assign")) ||
           type.startsWith(QLatin1String("phone_")) || type.contains(QLatin1String("approval")) ||
           type == QLatin1String("team_invite");
}

void AmbientNotifier::postHuddle(const HuddleInvite& invite) {
    if (!prefs_.ringForMeets() || invite.quiet || heldBack()) return;
    if (!markSeen(QStringLiteral("huddle:") + invite.id())) return;
    const NotificationRequest content = LocalNotificationContent::huddle(invite);
    poster_.post(content.identifier, content);
}

void AmbientNotifier::postReminder(const JSONValue& payload) {
    if (heldBack()) return;
    const QString id = LocalNotificationContent::reminderId(payload);
    if (!markSeen(QStringLiteral("reminder:") + id)) return;
    const NotificationRequest content = LocalNotificationContent::reminder(id, payload);
    poster_.post(content.identifier, content);
}

void AmbientNotifier::postIncomingCall(const QString& callId, const std::optional<QString>& name,
                                       const std::optional<QString>& number) {
    if (heldBack()) return;
    if (!markSeen(QStringLiteral("call:") + callId)) return;
    const NotificationRequest content = LocalNotificationContent::call(callId, name, number);
    poster_.post(content.identifier, content);
}

} // namespace pemmo

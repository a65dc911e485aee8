#include "notify/LocalNotificationContent.h"

#include <QLocale>
#include <QUuid>

#include "foundation/L10n.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatMessages.h"

namespace pemmo::LocalNotificationContent {

namespace {

std::optional<QString> contentText(const JSONValue& payload, const char* key) {
    const QString* text = payload[key].asString();
    return text ? std::optional<QString>(*text) : std::nullopt;
}

QString contentNumber(qint64 n) {
    return QLocale(L10n::language()).toString(n);
}

} // namespace

NotificationRequest inbox(const QString& notificationId, const JSONValue& payload, bool important) {
    NotificationRequest content;
    content.identifier = QStringLiteral("inbox-") + notificationId;
    content.categoryIdentifier = SystemNotificationPoster::inboxCategory;
    // The product name, the same in every language.
    content.title = contentText(payload, "title").value_or(QStringLiteral("Pemmo"));
    content.body = contentText(payload, "description").value_or(QString());
    if (const auto actor = contentText(payload, "actor_name"); actor && !actor->isEmpty() && !content.body.contains(*actor))
        content.subtitle = *actor;
    content.threadIdentifier = contentText(payload, "category").value_or(QStringLiteral("inbox"));
    content.sound = important ? NotificationSound::Default : NotificationSound::None;
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("inbox")},
                        {QStringLiteral("notification_id"), notificationId},
                        {QStringLiteral("url"), contentText(payload, "action_url").value_or(QString())}};
    return content;
}

NotificationRequest huddle(const HuddleInvite& invite) {
    NotificationRequest content;
    content.identifier = QStringLiteral("huddle-") + invite.conversationId;
    content.categoryIdentifier = SystemNotificationPoster::huddleCategory;
    content.title = invite.summary();
    content.body = invite.participantCount < 2
                       ? L10n::string(QStringLiteral("Join from your Mac, or let it ring in the browser."))
                       : L10n::format(L10n::string(QStringLiteral("%lld people are in the Meet. Join from your Mac.")),
                                      {contentNumber(invite.participantCount)});
    content.sound = NotificationSound::Default;
    content.timeSensitive = true;
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("huddle")},
                        {QStringLiteral("conversation_id"), invite.conversationId}};
    return content;
}

QString reminderId(const JSONValue& payload) {
    for (const char* key : {"reminder_id", "id", "event_id"})
        if (const auto id = contentText(payload, key)) return *id;
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

NotificationRequest reminder(const QString& reminderId, const JSONValue& payload) {
    NotificationRequest content;
    content.identifier = QStringLiteral("reminder-") + reminderId;
    content.categoryIdentifier = SystemNotificationPoster::reminderCategory;
    std::optional<QString> title = contentText(payload, "title");
    if (!title) title = contentText(payload, "event_title");
    content.title = title.value_or(L10n::string(QStringLiteral("Meeting starting soon")));
    std::optional<qint64> minutes = payload["minutes_before"].intValue();
    if (!minutes) minutes = payload["minutes_until"].intValue();
    if (!minutes) content.body = contentText(payload, "message").value_or(QString());
    else if (*minutes < 1) content.body = L10n::string(QStringLiteral("Starting now"));
    else content.body = L10n::format(L10n::string(QStringLiteral("Starts in %lld min")), {contentNumber(*minutes)});
    content.sound = NotificationSound::Default;
    content.timeSensitive = true;
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("reminder")},
                        {QStringLiteral("reminder_id"), reminderId},
                        {QStringLiteral("event_id"), contentText(payload, "event_id").value_or(QString())}};
    return content;
}

NotificationRequest call(const QString& callId, const std::optional<QString>& name,
                         const std::optional<QString>& number) {
    NotificationRequest content;
    content.identifier = QStringLiteral("call-") + callId;
    content.categoryIdentifier = SystemNotificationPoster::callCategory;
    content.title = L10n::string(QStringLiteral("Incoming call"));
    QStringList parts;
    if (name && !name->isEmpty()) parts << *name;
    if (number && !number->isEmpty()) parts << *number;
    content.body = parts.join(QStringLiteral(" \u00B7 "));
    content.sound = NotificationSound::Default;
    content.timeSensitive = true;
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("call")}, {QStringLiteral("call_id"), callId}};
    return content;
}

NotificationRequest signedOut(const QString& reason) {
    NotificationRequest content;
    content.identifier = QStringLiteral("signed-out");
    content.title = L10n::string(QStringLiteral("Pemmo signed out"));
    content.body = reason;
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("signed_out")}};
    return content;
}

} // namespace pemmo::LocalNotificationContent

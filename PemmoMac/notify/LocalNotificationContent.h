#pragma once
// What each kind of local notification says: identifier, category, texts, sound, urgency and the
// user information its answer is handled by ("kind" and the item's ids). Payload values are read
// loosely and fall back to fixed texts; nothing here decides whether a notification is shown.
#include <QString>
#include <optional>

#include "foundation/JSONValue.h"
#include "platform/Notifications.h"

namespace pemmo {

struct HuddleInvite;

namespace LocalNotificationContent {

// The request identifier is in `content.identifier`.
NotificationRequest inbox(const QString& notificationId, const JSONValue& payload, bool important);
NotificationRequest huddle(const HuddleInvite& invite);
// The payload's "reminder_id", "id" or "event_id" (the first that is a string), else a new UUID.
QString reminderId(const JSONValue& payload);
NotificationRequest reminder(const QString& reminderId, const JSONValue& payload);
NotificationRequest call(const QString& callId, const std::optional<QString>& name,
                         const std::optional<QString>& number);
// "Pemmo signed out" with the reason as its body; identifier "signed-out".
NotificationRequest signedOut(const QString& reason);

} // namespace LocalNotificationContent

} // namespace pemmo

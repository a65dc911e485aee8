#include "platform/Notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <QCoroDBusPendingCall>
#include <QCoroDBusPendingReply>
#include <utility>

#include "platform/Async.h"
#include "platform/Failure.h"

namespace pemmo {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsDomain = QStringLiteral("PemmoMac.Notifications");
const QString kNotificationsAppName = QStringLiteral("Pemmo");

PlatformError notificationsFailure(int code, const QString& description) {
    return PlatformError(kNotificationsDomain, code, description);
}

} // namespace

Notifications::Notifications(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    bus_.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                 QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

Notifications::~Notifications() = default;

void Notifications::setCategories(QList<NotificationCategory> categories) {
    categories_ = std::move(categories);
}

QCoro::Task<void> Notifications::add(NotificationRequest request) {
    auto guard = guardOf(this);
    if (!bus_.isConnected()) throw notificationsFailure(1, QStringLiteral("No session bus for notifications."));

    const QDBusMessage ownerCall =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
        << kNotificationsService;
    const QDBusMessage owner = co_await bus_.asyncCall(ownerCall);
    if (!guard) co_return;
    if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty())
        throw notificationsFailure(2, QStringLiteral("No notification server runs."));
    const QString ownerName = owner.arguments().constFirst().toString();

    const QDBusMessage capabilitiesCall = QDBusMessage::createMethodCall(ownerName, kNotificationsPath,
                                                                         kNotificationsInterface,
                                                                         QStringLiteral("GetCapabilities"));
    const QDBusMessage capabilities = co_await bus_.asyncCall(capabilitiesCall);
    if (!guard) co_return;
    if (capabilities.type() != QDBusMessage::ReplyMessage || capabilities.arguments().isEmpty())
        throw notificationsFailure(3, QStringLiteral("The notification server did not answer."));
    const QStringList caps = capabilities.arguments().constFirst().toStringList();
    if (!caps.contains(QLatin1String("actions")))
        throw notificationsFailure(4, QStringLiteral("The notification server cannot show actions."));

    QStringList actions;
    for (const NotificationCategory& category : std::as_const(categories_)) {
        if (category.identifier != request.categoryIdentifier) continue;
        for (const NotificationAction& action : category.actions) actions << action.identifier << action.title;
    }
    actions << defaultActionIdentifier << QString();

    // Outside text must not turn into markup (or images) on a server that reads it.
    const QString body = caps.contains(QLatin1String("body-markup")) ? request.body.toHtmlEscaped() : request.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(request.timeSensitive ? 2 : 1));
    const uint replaces = serverIds_.value(request.identifier, 0);

    QDBusMessage notify = QDBusMessage::createMethodCall(ownerName, kNotificationsPath, kNotificationsInterface,
                                                         QStringLiteral("Notify"));
    notify << kNotificationsAppName << replaces << QString() << request.title << body << actions << hints << qint32(-1);
    const QDBusMessage reply = co_await bus_.asyncCall(notify);
    if (!guard) co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw notificationsFailure(5, QStringLiteral("The notification server refused the notification."));
    const uint id = reply.arguments().constFirst().toUInt();
    if (replaces != 0 && replaces != id) posted_.remove(replaces);
    posted_.insert(id, Posted{ownerName, request.identifier, request.userInfo});
    serverIds_.insert(request.identifier, id);
}

void Notifications::actionInvoked(uint id, const QString& action, const QDBusMessage& message) {
    const auto it = posted_.constFind(id);
    // Only the server that took the post answers it; any other sender is ignored.
    if (it == posted_.cend() || message.service() != it->owner) return;
    NotificationResponse response{it->requestIdentifier, action, it->userInfo};
    if (onResponse) onResponse(response);
}

void Notifications::notificationClosed(uint id, uint, const QDBusMessage& message) {
    const auto it = posted_.constFind(id);
    if (it == posted_.cend() || message.service() != it->owner) return;
    if (serverIds_.value(it->requestIdentifier) == id) serverIds_.remove(it->requestIdentifier);
    posted_.erase(it);
}

} // namespace pemmo

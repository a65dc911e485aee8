#include "notify/NotificationPoster.h"

#include <utility>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

// Logged once per run: a desktop without a notification server says so once, not per item.
bool posterUnavailableLogged = false;

QCoro::Task<void> posterAdd(QPointer<Notifications> notifications, NotificationRequest request) {
    if (!notifications) co_return;
    try {
        co_await notifications->add(std::move(request));
    } catch (const Failure& failure) {
        if (posterUnavailableLogged) co_return;
        posterUnavailableLogged = true;
        pemmoWarning(logApp) << "local notifications are not shown:" << Public(failure.localizedDescription());
    }
}

NotificationAction posterAction(const char* identifier, const char* title) {
    return NotificationAction{QString::fromLatin1(identifier), L10n::string(QString::fromLatin1(title))};
}

} // namespace

SystemNotificationPoster::SystemNotificationPoster(Notifications& notifications) : notifications_(&notifications) {}

void SystemNotificationPoster::post(const QString& identifier, NotificationRequest content) {
    if (!notifications_) return;
    content.identifier = identifier;
    spawn(notifications_, posterAdd(notifications_, std::move(content)), "post notification");
}

void SystemNotificationPoster::remove(const QStringList& identifiers) {
    if (!notifications_) return;
    spawn(notifications_, notifications_->remove(identifiers), "remove notifications");
}

QList<NotificationCategory> SystemNotificationPoster::categories() {
    return {
        NotificationCategory{inboxCategory, {posterAction("open", "Open"), posterAction("mark_read", "Mark read")}},
        NotificationCategory{huddleCategory, {posterAction("join", "Join"), posterAction("decline", "Not now")}},
        NotificationCategory{reminderCategory,
                             {posterAction("listen", "Join & record"), posterAction("dismiss", "Dismiss")}},
        NotificationCategory{callCategory, {posterAction("open", "Open dialer")}},
    };
}

void SystemNotificationPoster::registerCategories() {
    if (notifications_) notifications_->addCategories(categories());
}

} // namespace pemmo

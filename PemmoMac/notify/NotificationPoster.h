#pragma once
// The seam through which the application posts and withdraws its local notifications, and the
// one implementation of it on the desktop's notification server.
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/Notifications.h"

namespace pemmo {

class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;
    // Shows `content` at once under `identifier` (a repeated identifier replaces the one shown).
    virtual void post(const QString& identifier, NotificationRequest content) = 0;
    // Withdraws the notifications with these identifiers.
    virtual void remove(const QStringList& identifiers) = 0;
};

class SystemNotificationPoster final : public NotificationPoster {
public:
    static inline const QString inboxCategory = QStringLiteral("app.pemmo.mac.inbox");
    static inline const QString huddleCategory = QStringLiteral("app.pemmo.mac.huddle");
    static inline const QString reminderCategory = QStringLiteral("app.pemmo.mac.reminder");
    static inline const QString callCategory = QStringLiteral("app.pemmo.mac.call");

    explicit SystemNotificationPoster(Notifications& notifications);

    // Nothing reaches the user when no server runs: the first failure is logged, later ones are not.
    void post(const QString& identifier, NotificationRequest content) override;
    void remove(const QStringList& identifiers) override;

    // The four categories, action titles localized now (a later change of language keeps them).
    static QList<NotificationCategory> categories();
    // Adds the four to the categories already registered (the meeting detector's).
    void registerCategories();

private:
    QPointer<Notifications> notifications_;
};

} // namespace pemmo

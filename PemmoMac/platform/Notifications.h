#pragma once
// Local notifications with actions, posted to the desktop's notification server
// (org.freedesktop.Notifications on the session bus).
//
// The protocol knows no categories: they are our own table, and a post sends its category's
// actions followed by "default" (a click on the notification itself). A request identifier names
// a notification across posts: posting it again replaces the one on screen. The user information
// stays in this process, kept by the server's id, and comes back with the answer.
//
// Answers are taken only from the name's owner that received the post, and only for notifications
// this object posted. Main thread only.
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <functional>

class QDBusMessage;

namespace pemmo {

struct NotificationAction {
    QString identifier;
    QString title; // shown as it stands
};

struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
};

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body; // plain text; escaped when the server reads markup
    QString categoryIdentifier;
    QMap<QString, QString> userInfo;
    bool timeSensitive = false; // urgency critical rather than normal
};

struct NotificationResponse {
    QString requestIdentifier;
    QString actionIdentifier; // an action of the category, or "default" for a click
    QMap<QString, QString> userInfo;
};

class Notifications final : public QObject {
    Q_OBJECT

public:
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    explicit Notifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~Notifications() override;

    // Replaces the categories.
    void setCategories(QList<NotificationCategory> categories);
    const QList<NotificationCategory>& categories() const { return categories_; }

    // Shows the notification at once. Throws PlatformError when no server runs, the server cannot
    // show actions, or it refuses the post.
    QCoro::Task<void> add(NotificationRequest request);

    // The user's answer to a notification posted here.
    std::function<void(const NotificationResponse&)> onResponse;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    struct Posted {
        QString owner; // the unique bus name that took the post
        QString requestIdentifier;
        QMap<QString, QString> userInfo;
    };

    QDBusConnection bus_;
    QList<NotificationCategory> categories_;
    QHash<uint, Posted> posted_;
    QHash<QString, uint> serverIds_; // request identifier → the server's id, for replacing
};

} // namespace pemmo

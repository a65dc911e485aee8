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
// this object posted. Posts and withdrawals go to the server one after another, in call order, so
// a repeated identifier always finds the id of the one before it. Main thread only.
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>

class QDBusMessage;

namespace pemmo {

class AsyncEvent;

struct NotificationAction {
    QString identifier;
    QString title; // shown as it stands
    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
    friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};

enum class NotificationSound {
    Unspecified, // the server's own choice
    None,        // silent ("suppress-sound")
    Default,     // the desktop's message sound
};

struct NotificationRequest {
    QString identifier;
    QString title;
    QString subtitle; // shown as the body's first line; empty: none
    QString body;     // plain text; escaped when the server reads markup
    QString categoryIdentifier;
    QString threadIdentifier; // kept for the caller: the protocol has no threads
    QMap<QString, QString> userInfo;
    bool timeSensitive = false; // urgency critical rather than normal
    NotificationSound sound = NotificationSound::Unspecified;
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

    // The desktop entry named in every post (so the server can show the application's icon).
    static inline const QString desktopEntry = QStringLiteral("pemmo");
    // The application's icon, by its name in the icon theme, sent as every post's app_icon.
    static inline const QString appIcon = QStringLiteral("pemmo");

    // Replaces the categories.
    void setCategories(QList<NotificationCategory> categories);
    // Adds categories to those registered: an identical one is not added twice, and one with an
    // identifier already registered takes its place.
    void addCategories(const QList<NotificationCategory>& categories);
    const QList<NotificationCategory>& categories() const { return categories_; }

    // Shows the notification at once. Throws PlatformError when no server runs, the server cannot
    // show actions, or it refuses the post.
    QCoro::Task<void> add(NotificationRequest request);
    // Closes the notifications posted under these identifiers that are still shown. Identifiers
    // never posted, or already closed, are skipped.
    QCoro::Task<void> remove(QStringList identifiers);

    // The user's answer to a notification posted here.
    std::function<void(const NotificationResponse&)> onResponse;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    // Waits until every earlier post or withdrawal has finished; the returned event marks this
    // one finished when set (the caller sets it whatever happens).
    QCoro::Task<std::shared_ptr<AsyncEvent>> waitTurn();
    QCoro::Task<void> addInTurn(NotificationRequest request);

    struct Posted {
        QString owner; // the unique bus name that took the post
        QString requestIdentifier;
        QMap<QString, QString> userInfo;
    };

    QDBusConnection bus_;
    QList<NotificationCategory> categories_;
    QHash<uint, Posted> posted_;
    QHash<QString, uint> serverIds_; // request identifier → the server's id, for replacing
    std::shared_ptr<AsyncEvent> tail_; // set when the latest queued operation has finished
};

} // namespace pemmo

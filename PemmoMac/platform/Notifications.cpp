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

// Lets the next queued operation go when this one ends, however it ends. The next one resumes
// on a later turn of the event loop, never inside this one's unwinding.
class NotificationsTurn {
public:
    explicit NotificationsTurn(std::shared_ptr<AsyncEvent> done) : done_(std::move(done)) {}
    NotificationsTurn(const NotificationsTurn&) = delete;
    NotificationsTurn& operator=(const NotificationsTurn&) = delete;
    ~NotificationsTurn() {
        postToMain([done = std::move(done_)] { done->set(); });
    }

private:
    std::shared_ptr<AsyncEvent> done_;
};

// The body as the server shows it: the subtitle as its first line, markup escaped when the
// server would read it (outside text must not turn into links or images).
QString notificationsBody(const NotificationRequest& request, bool markup) {
    QString body = request.subtitle.isEmpty() ? request.body
                   : request.body.isEmpty()   ? request.subtitle
                                              : request.subtitle + u'\n' + request.body;
    return markup ? body.toHtmlEscaped() : body;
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

void Notifications::addCategories(const QList<NotificationCategory>& categories) {
    for (const NotificationCategory& category : categories) {
        if (categories_.contains(category)) continue;
        categories_.removeIf([&](const NotificationCategory& c) { return c.identifier == category.identifier; });
        categories_.append(category);
    }
}

QCoro::Task<std::shared_ptr<AsyncEvent>> Notifications::waitTurn() {
    std::shared_ptr<AsyncEvent> previous = tail_;
    auto mine = std::make_shared<AsyncEvent>();
    tail_ = mine;
    if (previous && !previous->isSet()) co_await *previous;
    co_return mine;
}

QCoro::Task<void> Notifications::add(NotificationRequest request) {
    auto guard = guardOf(this);
    const NotificationsTurn turn(co_await waitTurn());
    if (!guard) co_return;
    co_await addInTurn(std::move(request));
}

QCoro::Task<void> Notifications::remove(QStringList identifiers) {
    auto guard = guardOf(this);
    const NotificationsTurn turn(co_await waitTurn());
    if (!guard || !bus_.isConnected()) co_return;
    for (const QString& identifier : std::as_const(identifiers)) {
        const uint id = serverIds_.take(identifier);
        if (id == 0) continue;
        const Posted posted = posted_.take(id);
        QDBusMessage close = QDBusMessage::createMethodCall(posted.owner, kNotificationsPath, kNotificationsInterface,
                                                           QStringLiteral("CloseNotification"));
        close << id;
        co_await bus_.asyncCall(close);
        if (!guard) co_return;
    }
}

QCoro::Task<void> Notifications::addInTurn(NotificationRequest request) {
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

    const QString body = notificationsBody(request, caps.contains(QLatin1String("body-markup")));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(request.timeSensitive ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    if (request.sound == NotificationSound::Default)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else if (request.sound == NotificationSound::None)
        hints.insert(QStringLiteral("suppress-sound"), true);
    const uint replaces = serverIds_.value(request.identifier, 0);

    QDBusMessage notify = QDBusMessage::createMethodCall(ownerName, kNotificationsPath, kNotificationsInterface,
                                                         QStringLiteral("Notify"));
    notify << kNotificationsAppName << replaces << appIcon << request.title << body << actions << hints << qint32(-1);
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

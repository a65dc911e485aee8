#include "platform/PortalRequests.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariant>

#include <qcorodbuspendingcall.h>

#include "platform/Async.h"

namespace pemmo {

namespace {

const QString kRequestsService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequestsPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestsInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

struct PortalAnswerWait {
    AsyncEvent done;
    bool abandoned = false;
    uint code = 2;
    QVariantMap results;
};

QString portalPathOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        const QString path = value.value<QDBusObjectPath>().path();
        if (!path.isEmpty()) return path;
    }
    return value.toString();
}

PortalRequests::PortalRequests(QDBusConnection bus, QString interface, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), interface_(std::move(interface)) {}

PortalRequests::~PortalRequests() { abandonAll(); }

QString PortalRequests::requestPath(const QString& token) const {
    QString sender = bus_.baseService();
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalRequests::abandonAll() {
    const auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& [path, answer] : pending) {
        answer->abandoned = true;
        postToMain([answer] { answer->done.set(); });
    }
}

void PortalRequests::listen(const QString& path, bool on) {
    if (on)
        bus_.connect(kRequestsService, path, kRequestsInterface, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    else
        bus_.disconnect(kRequestsService, path, kRequestsInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequests::onResponse(uint code, const QVariantMap& results) {
    if (!calledFromDBus()) return;
    const auto it = pending_.find(message().path());
    if (it == pending_.end()) return;
    const std::shared_ptr<PortalAnswerWait> answer = it->second;
    pending_.erase(it);
    answer->code = code;
    answer->results = results;
    answer->done.set();
}

QCoro::Task<PortalRequests::Reply> PortalRequests::call(QString method, QList<QVariant> arguments, QString token, int timeoutMs) {
    auto guard = guardOf(this);
    auto answer = std::make_shared<PortalAnswerWait>();
    const QString expected = requestPath(token);
    pending_[expected] = answer;
    listen(expected, true);
    QDBusMessage message = QDBusMessage::createMethodCall(kRequestsService, kRequestsPath, interface_, method);
    message.setArguments(arguments);
    const QDBusMessage reply = co_await bus_.asyncCall(message, timeoutMs);
    Reply outcome;
    if (!guard) co_return outcome;
    QString path = expected;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        pending_.erase(expected);
        listen(expected, false);
        outcome.kind = Reply::Kind::refused;
        outcome.errorName = reply.errorName();
        outcome.errorMessage = reply.errorMessage();
        co_return outcome;
    }
    const QString handle = portalPathOf(reply.arguments().value(0));
    if (!handle.isEmpty() && handle != expected && !answer->done.isSet() && !answer->abandoned) {
        // An older portal names its request objects its own way.
        pending_.erase(expected);
        listen(expected, false);
        pending_[handle] = answer;
        listen(handle, true);
        path = handle;
    }
    co_await answer->done;
    if (!guard || answer->abandoned) co_return outcome;
    listen(path, false);
    outcome.kind = Reply::Kind::answered;
    outcome.code = answer->code;
    outcome.results = answer->results;
    co_return outcome;
}

} // namespace pemmo

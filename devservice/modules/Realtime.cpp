#include "Realtime.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <optional>

#include "Auth.h"
#include "WorkspaceCompanion.h"
#include "devservice/DevService.h"
#include "devservice/HttpExchange.h"

namespace pemmo::dev {

const QStringList& RealtimeChannels::paths() {
    static const QStringList list{QStringLiteral("/ws/user-chat"), QStringLiteral("/ws/calendar"),
                                  QStringLiteral("/ws/session")};
    return list;
}

RealtimeChannels::RealtimeChannels(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("RealtimeChannels"));
    for (const QString& path : paths())
        service.channel(path, [this](ChannelConnection& connection) { accept(connection); });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/push/user-chat"), [this](const Request& request) {
        const std::optional<QJsonValue> frame = request.json();
        if (!frame || !frame->isObject())
            return Reply::error(400, QStringLiteral("The body must be a JSON object: the frame to push."));
        // What the service pushes about the inbox, it also lists from then on.
        if (WorkspaceCompanionModule* inbox = WorkspaceCompanionModule::of(service_)) inbox->keepPushed(frame->toObject());
        return Reply::json(QJsonObject{{QStringLiteral("delivered"), push(userChatPath, frame->toObject())}});
    });
}

RealtimeChannels* RealtimeChannels::of(DevService& service) {
    return service.findChild<RealtimeChannels*>(QStringLiteral("RealtimeChannels"), Qt::FindDirectChildrenOnly);
}

void RealtimeChannels::accept(ChannelConnection& connection) {
    const quint64 id = connection.id();
    const QString path = connection.path();
    QObject::connect(&connection, &ChannelConnection::closed, this, [this, id, path, c = QPointer(&connection)] {
        const bool refused = refusedIds_.removeAll(id) > 0;
        closed_.append({id, path, c ? c->peerCloseCode() : 1006, refused});
        Q_EMIT connectionClosed(id);
    });

    const QString token = connection.queryItem(QStringLiteral("token"));
    if (!accepts(token)) {
        refusedIds_.append(id);
        connection.close(kUnauthorizedCloseCode, QStringLiteral("unauthorized"));
        return;
    }

    connection.onText = [this, path, c = QPointer(&connection)](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value(QStringLiteral("type")).toString() != QStringLiteral("ping")) {
            if (path == userChatPath && c) receiveUserChat(*c, frame);
            return;
        }
        pings_[path] += 1;
        if (answerPings && c) c->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
    };
    if (path == userChatPath && userChatReady)
        connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("ready")}});
}

void RealtimeChannels::receiveUserChat(ChannelConnection& connection, const QJsonObject& frame) {
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("status") && type != QLatin1String("huddle_decline")) return;
    userChatFrames_.append(frame);
    Q_EMIT userChatFrameReceived(frame);
    if (type != QLatin1String("status")) return;
    QJsonObject echo = frame;
    echo.insert(QStringLiteral("type"), QStringLiteral("status_updated"));
    connection.sendJson(echo);
}

bool RealtimeChannels::accepts(const QString& token) const {
    if (token.isEmpty()) return false;
    if (acceptedToken) return token == *acceptedToken;
    if (const AuthModule* auth = AuthModule::of(service_)) return auth->isValidToken(token);
    return true;
}

QList<ChannelConnection*> RealtimeChannels::openConnections(const QString& path) const {
    QList<ChannelConnection*> result;
    for (ChannelConnection* c : service_.connections()) {
        if (!c->isOpen() || refusedIds_.contains(c->id())) continue;
        if (path.isEmpty() ? paths().contains(c->path()) : c->path() == path) result.append(c);
    }
    return result;
}

int RealtimeChannels::pingsReceived(const QString& path) const {
    if (!path.isEmpty()) return pings_.value(path);
    int total = 0;
    for (int n : pings_) total += n;
    return total;
}

int RealtimeChannels::push(const QString& path, const QJsonObject& frame) {
    return pushText(path, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

int RealtimeChannels::pushText(const QString& path, const QString& text) {
    const auto targets = openConnections(path);
    for (ChannelConnection* c : targets) c->sendText(text);
    return int(targets.size());
}

int RealtimeChannels::pushBinary(const QString& path, const QByteArray& data) {
    const auto targets = openConnections(path);
    for (ChannelConnection* c : targets) c->sendBinary(data);
    return int(targets.size());
}

int RealtimeChannels::pushOversized(const QString& path, qint64 bytes) {
    QString text(qMax<qint64>(bytes, 2), QLatin1Char('x'));
    text[0] = QLatin1Char('"');
    text[text.size() - 1] = QLatin1Char('"');
    return pushText(path, text);
}

int RealtimeChannels::closeConnections(const QString& path, int code, const QString& reason) {
    const auto targets = openConnections(path);
    for (ChannelConnection* c : targets) c->close(code, reason);
    return int(targets.size());
}

int RealtimeChannels::dropConnections(const QString& path) {
    const auto targets = openConnections(path);
    for (ChannelConnection* c : targets) c->drop();
    return int(targets.size());
}

void registerRealtime(DevService& service) {
    if (!RealtimeChannels::of(service)) new RealtimeChannels(service);
}

} // namespace pemmo::dev

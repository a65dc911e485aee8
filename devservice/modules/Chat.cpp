#include "Chat.h"

#include "Auth.h"
#include "devservice/DevService.h"
#include "devservice/HttpExchange.h"

namespace pemmo::dev {

ChatModule::ChatModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("ChatModule"));
    service.route(QStringLiteral("GET"), QStringLiteral("/chat/me/status"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        ++statusRequests_;
        if (failWith) return Reply::error(*failWith, QStringLiteral("Scripted failure."));
        if (statusAnswer) return Reply::json(*statusAnswer);
        return Reply::json(QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("effective"), QJsonValue()}});
    });
    service.route(QStringLiteral("PATCH"), QStringLiteral("/chat/me/status"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonObject body = request.jsonObject();
        patches_.append(body);
        if (patchFailWith) return Reply::error(*patchFailWith, QStringLiteral("Scripted failure."));
        for (const char* key : {"presence", "custom_status", "dnd_until"}) {
            const QString name = QString::fromLatin1(key);
            if (!body.contains(name)) continue;
            if (body.value(name).isNull()) status.remove(name);
            else status.insert(name, body.value(name));
        }
        return Reply::json(status);
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/chat/unread-count"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        ++unreadRequests_;
        if (failWith) return Reply::error(*failWith, QStringLiteral("Scripted failure."));
        if (unreadAnswer) return Reply::json(*unreadAnswer);
        return Reply::json(QJsonObject{{QStringLiteral("unread_count"), unreadCount}});
    });
}

ChatModule* ChatModule::of(DevService& service) {
    return service.findChild<ChatModule*>(QStringLiteral("ChatModule"), Qt::FindDirectChildrenOnly);
}

void registerChat(DevService& service) {
    if (!ChatModule::of(service)) new ChatModule(service);
}

} // namespace pemmo::dev

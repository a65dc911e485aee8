#include "Workspace.h"

#include <QJsonObject>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

WorkspaceModule::WorkspaceModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("WorkspaceModule"));
    service.routeDeferred(QStringLiteral("GET"), QStringLiteral("/workspaces/current"), [this](const Request& request, Responder responder) {
        Reply reply = AuthModule::authorizes(service_, request) ? currentWorkspace(request)
                                                               : Reply::error(401, QStringLiteral("Not authenticated."));
        if (holdAnswers) held_.append({responder, std::move(reply)});
        else responder.reply(reply);
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/leads-inbox/config"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonValue visible = service_.state().value({QStringLiteral("leads_inbox"), QStringLiteral("visible")});
        return Reply::json(QJsonObject{{QStringLiteral("visible"), visible.isUndefined() ? QJsonValue(true) : visible}});
    });
}

WorkspaceModule* WorkspaceModule::of(DevService& service) {
    return service.findChild<WorkspaceModule*>(QStringLiteral("WorkspaceModule"), Qt::FindDirectChildrenOnly);
}

Reply WorkspaceModule::currentWorkspace(const Request& request) const {
    if (answerInstead) return Reply::json(*answerInstead);
    QString workspace = QString::fromUtf8(request.header("X-Pemmo-Workspace"));
    if (workspace.isEmpty()) {
        if (AuthModule* auth = AuthModule::of(service_)) {
            if (auto user = auth->userForToken(QString::fromUtf8(request.header("Authorization"))))
                workspace = user->value(QStringLiteral("current_workspace_id")).toString();
        }
    }
    if (answerWorkspaceId) workspace = *answerWorkspaceId;
    if (workspace.isEmpty()) return Reply::json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Personal")}});
    const QJsonValue seeded = service_.state().value({QStringLiteral("workspaces"), workspace, QStringLiteral("name")});
    const QString name = seeded.isString() ? seeded.toString() : QStringLiteral("Development Workspace");
    return Reply::json(QJsonObject{{QStringLiteral("workspace_id"), workspace}, {QStringLiteral("name"), name}});
}

void WorkspaceModule::releaseHeld() {
    const auto held = std::exchange(held_, {});
    for (const auto& [responder, reply] : held) {
        Responder r = responder;
        r.reply(reply);
    }
}

void registerWorkspace(DevService& service) {
    if (!WorkspaceModule::of(service)) new WorkspaceModule(service);
}

} // namespace pemmo::dev

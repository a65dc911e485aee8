// Account and workspace settings: GET "/users/settings" answers the object kept in the state under
// "user_settings" (an empty object when none), GET "/users/appearance" the one under
// "user_appearance" (seeded by Appearance.cpp), GET "/workspaces/{id}/settings" the object under
// "workspaces" → id → "settings" (404 for an unknown workspace). All want a bearer token the
// sign-in module honours (any bearer token when that module is absent).
#include <QJsonObject>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

} // namespace

void registerSettings(DevService& service) {
    service.route(QStringLiteral("GET"), QStringLiteral("/users/settings"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        return Reply::json(service.state().object({QStringLiteral("user_settings")}));
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/users/appearance"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        return Reply::json(service.state().object({QStringLiteral("user_appearance")}));
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/workspaces/{id}/settings"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonValue workspace = service.state().value({QStringLiteral("workspaces"), request.param(QStringLiteral("id"))});
        if (!workspace.isObject()) return Reply::error(404, QStringLiteral("Workspace not found."));
        return Reply::json(workspace.toObject().value(QStringLiteral("settings")).toObject());
    });
}

} // namespace pemmo::dev

// Seeds what the application's accent reads, unless the seed file set it: the user's appearance
// ({"allow_user_accent": false} under "user_appearance", served as GET "/users/appearance" by
// Settings.cpp) and the development workspace's colours ("primary_color", "secondary_color",
// "theme_preset" under "workspaces" → "dev-workspace-1" → "settings"). 5xx and slow replies come
// from the service's faults.
#include <QJsonObject>

#include "devservice/DevService.h"

namespace pemmo::dev {

void registerAppearance(DevService& service) {
    StateStore& state = service.state();
    if (!state.value({QStringLiteral("user_appearance")}).isObject())
        state.setValue({QStringLiteral("user_appearance")}, QJsonObject{{QStringLiteral("allow_user_accent"), false}});
    const QStringList settings{QStringLiteral("workspaces"), QStringLiteral("dev-workspace-1"), QStringLiteral("settings")};
    QJsonObject workspace = state.object(settings);
    if (!workspace.contains(QStringLiteral("primary_color"))) {
        workspace.insert(QStringLiteral("primary_color"), QStringLiteral("#84CC16"));
        workspace.insert(QStringLiteral("secondary_color"), QStringLiteral("#BEF264"));
        workspace.insert(QStringLiteral("theme_preset"), QStringLiteral("lime-green"));
        state.setValue(settings, workspace);
    }
}

} // namespace pemmo::dev

#include "app/TasksTab.h"

#include <QPointer>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "foundation/AuthService.h"
#include "tasks/views/TasksView.h"

namespace pemmo {

TasksView* makeTasksTab(AppState& app, AppRouting& routing, std::optional<TaskMeetingContext> meeting, QWidget* parent) {
    QPointer<AppRouting> router(&routing);
    const PemmoUser user = app.auth().state().user().value_or(PemmoUser{});
    return new TasksView(
        app.tasks(), user, std::move(meeting),
        [router](const QString& id) {
            if (router) router->openPage(QStringLiteral("/tasks"), {{QStringLiteral("task_id"), id}});
        },
        [router](const QString& eventID) {
            if (router) router->openMeeting(eventID);
        },
        &app.auth().api(), app.clock(), parent);
}

} // namespace pemmo

#pragma once
// The task screen as the status popover's Tasks tab shows it: the application's task service for
// the signed-in user, the meeting the popover is about (new tasks offer a link to it), the task
// page opening in the workspace window ("/tasks" with "task_id"), meetings opening through the
// router, and the shared client for checklist ticks. The popover owns the returned widget.
#include <optional>

#include "tasks/model/TaskDraft.h"

class QWidget;

namespace pemmo {

class AppRouting;
class AppState;
class TasksView;

TasksView* makeTasksTab(AppState& app, AppRouting& routing, std::optional<TaskMeetingContext> meeting,
                        QWidget* parent = nullptr);

} // namespace pemmo

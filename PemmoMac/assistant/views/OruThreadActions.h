#pragma once
// What a view hosting a conversation hands down to its message rows and action cards: the task
// service that creates proposed tasks (none: task creation is unavailable) and the function that
// opens a path of the service's web workspace (the host decides how). Also the tool a receipt
// stands for, so that its card shows the symbol of the tool that did the work, and the one place
// links leave the application.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

namespace pemmo {

class TaskService;

struct OruThreadActions {
    QPointer<TaskService> tasks;
    std::function<void(const QString&)> openPath;
};

// The tool name of a receipt type ("contact_updated" → "create_crm_contact"); exact, whole-text
// match; "sparkles" for any other type.
QString receiptToolName(const QString& type);

// Opens a link with the desktop (the browser, the mail application). Tests replace it; an empty
// function restores the desktop's.
void openOruURL(const QUrl& url);
void setOruURLOpener(std::function<void(const QUrl&)> opener);

} // namespace pemmo

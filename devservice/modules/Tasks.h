#pragma once
// The tasks of the development service, seeded for the development user in the development
// workspace with about twenty tasks of every status, priority and shape the client reads:
//   GET   "/tasks/list" (page, limit, include_details; account_id or contact_id keep that record's
//         tasks) → {"tasks", "total"}, newest "created_at"
//         first, lean objects (no subtasks, comments, attachments, dependencies or details);
//   GET   "/tasks/{id}" → {"task"} in full; 404 unknown;
//   POST  "/tasks/create" → {"task"} with a new "task_id", "created_by", "created_at" and
//         "updated_at"; 422 without a title;
//   PATCH "/tasks/{id}" → {"task"} with the members applied and a new "updated_at"; 409 {"detail"}
//         when "expected_updated_at" is not the stored "updated_at"; 403 when "can_edit" is false;
//         404 unknown;
//   PATCH "/tasks/{id}/subtasks/{subtask_id}" {"completed"} → {"subtask"}, the item updated and the
//         task's "updated_at" renewed; 404 for an unknown task or item.
// The web port's "/tasks" page names the "task_id" it was opened with.
// The state's "tasks" array, when seeded, replaces the built-in tasks. Every create and edit body
// is kept for tests; failures and delays come from the service's faults.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace pemmo::dev {

class DevService;
struct Request;

class TasksModule : public QObject {
    Q_OBJECT

public:
    explicit TasksModule(DevService& service);
    static TasksModule* of(DevService& service);

    // The stored tasks, in the order they were added.
    const QList<QJsonObject>& tasks() const { return tasks_; }
    QJsonObject task(const QString& id) const;
    void setTasks(QList<QJsonObject> tasks) { tasks_ = std::move(tasks); }
    // Adds the task, or replaces the stored one with its "task_id".
    void putTask(const QJsonObject& task);

    // The bodies received, in order.
    const QList<QJsonObject>& creates() const { return creates_; }
    struct Patch {
        QString taskId;
        QJsonObject body;
    };
    const QList<Patch>& patches() const { return patches_; }
    struct SubtaskPatch {
        QString taskId;
        QString subtaskId;
        QJsonObject body;
    };
    const QList<SubtaskPatch>& subtaskPatches() const { return subtaskPatches_; }

    // The built-in tasks, with due days relative to `today`.
    static QList<QJsonObject> seedTasks(const QDate& today);

private:
    void registerChecklist(DevService& service);
    QString stamp();
    qsizetype indexOf(const QString& id) const;

    DevService& service_;
    QList<QJsonObject> tasks_;
    QList<QJsonObject> creates_;
    QList<Patch> patches_;
    QList<SubtaskPatch> subtaskPatches_;
    QDateTime lastStamp_;
};

void registerTasks(DevService& service);

} // namespace pemmo::dev

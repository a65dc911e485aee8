#include "devservice/modules/Tasks.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>
#include <algorithm>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"

namespace pemmo::dev {

namespace {

const QString kTaskIdMember = QStringLiteral("task_id");
const QString kTaskUpdatedAt = QStringLiteral("updated_at");
const QString kTaskCreatedAt = QStringLiteral("created_at");

// What the list leaves out of each task unless asked for details.
const QStringList& taskDetailMembers() {
    static const QStringList members{QStringLiteral("subtasks"), QStringLiteral("comments"), QStringLiteral("attachments"),
                                     QStringLiteral("depends_on"), QStringLiteral("assignee_details"),
                                     QStringLiteral("project_details")};
    return members;
}

QString taskRequestUser(DevService& service, const Request& request) {
    if (AuthModule* auth = AuthModule::of(service)) {
        if (auto user = auth->userForToken(QString::fromUtf8(request.header("Authorization"))))
            return user->value(QStringLiteral("user_id")).toString();
    }
    return QStringLiteral("dev-user-1");
}

QString taskRequestWorkspace(const Request& request) {
    const QString workspace = QString::fromUtf8(request.header("X-Pemmo-Workspace"));
    return workspace.isEmpty() ? QStringLiteral("dev-workspace-1") : workspace;
}

int taskQueryNumber(const Request& request, const QString& name, int fallback) {
    bool ok = false;
    const int value = request.queryItem(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

QList<QJsonObject> TasksModule::seedTasks(const QDate& today) {
    const QString yesterday = today.addDays(-1).toString(Qt::ISODate);
    const QString todayText = today.toString(Qt::ISODate);
    const QString nextWeek = today.addDays(7).toString(Qt::ISODate);
    QList<QJsonObject> tasks;
    int n = 0;
    // Created a day apart, newest last, so the list's order is easy to see.
    const auto add = [&](const QString& title, const QString& status, const QString& priority, const QString& due,
                         QJsonObject extra = {}) {
        ++n;
        const QString created = QDateTime(today.addDays(-30 + n), QTime(9, 0), QTimeZone::utc())
                                    .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
        QJsonObject task{
            {kTaskIdMember, QStringLiteral("dev-task-%1").arg(n)},
            {QStringLiteral("title"), title},
            {QStringLiteral("status"), status},
            {QStringLiteral("priority"), priority},
            {QStringLiteral("type"), QStringLiteral("personal")},
            {QStringLiteral("assignee"), QStringLiteral("dev-user-1")},
            {QStringLiteral("created_by"), QStringLiteral("dev-user-1")},
            {QStringLiteral("workspace_id"), QStringLiteral("dev-workspace-1")},
            {kTaskCreatedAt, created},
            {kTaskUpdatedAt, created},
        };
        if (!due.isEmpty()) task.insert(QStringLiteral("due_date"), due);
        for (auto it = extra.begin(); it != extra.end(); ++it) task.insert(it.key(), it.value());
        tasks.append(task);
    };
    add(QStringLiteral("Send the renewal quote to Harbor Logistics"), QStringLiteral("todo"), QStringLiteral("high"), yesterday);
    add(QStringLiteral("Prepare the quarterly pipeline review"), QStringLiteral("in_progress"), QStringLiteral("medium"), todayText);
    add(QStringLiteral("Book the onsite demo room"), QStringLiteral("todo"), QStringLiteral("low"), nextWeek);
    add(QStringLiteral("Update the contact list for Northwind"), QStringLiteral("todo"), QStringLiteral("medium"), QString());
    add(QStringLiteral("Legal review of the reseller terms"), QStringLiteral("review"), QStringLiteral("high"), todayText);
    add(QStringLiteral("Waiting for the pricing sign-off"), QStringLiteral("blocked"), QStringLiteral("medium"), yesterday);
    add(QStringLiteral("Log the call notes from Monday"), QStringLiteral("done"), QStringLiteral("low"), yesterday);
    add(QStringLiteral("Old pilot checklist"), QStringLiteral("archived"), QStringLiteral("low"), QString());
    add(QStringLiteral("Duplicate follow-up"), QStringLiteral("todo"), QStringLiteral("medium"), QString(),
        {{QStringLiteral("deleted_at"), QDateTime(today.addDays(-2), QTime(12, 0), QTimeZone::utc()).toString(Qt::ISODate)}});
    add(QStringLiteral("Confirm the promised trial extension"), QStringLiteral("todo"), QStringLiteral("medium"), nextWeek,
        {{QStringLiteral("type"), QStringLiteral("commitment_review")}});
    add(QStringLiteral("Share the security questionnaire"), QStringLiteral("todo"), QStringLiteral("high"), todayText,
        {{QStringLiteral("assignee"), QStringLiteral("dev-user-2")}});
    add(QStringLiteral("Draft the case study outline"), QStringLiteral("in-progress"), QStringLiteral("low"), nextWeek,
        {{QStringLiteral("assignee"), QStringLiteral("dev-user-3")}});
    add(QStringLiteral("Send the recap from the discovery call"), QStringLiteral("todo"), QStringLiteral("high"), todayText,
        {{QStringLiteral("type"), QStringLiteral("meeting")},
         {QStringLiteral("meeting_title"), QStringLiteral("Discovery call with Contoso")},
         {QStringLiteral("event_id"), QStringLiteral("dev-event-1")}});
    add(QStringLiteral("Collect the rollout requirements"), QStringLiteral("todo"), QStringLiteral("medium"), nextWeek,
        {{QStringLiteral("type"), QStringLiteral("project")},
         {QStringLiteral("project_id"), QStringLiteral("dev-project-1")},
         {QStringLiteral("project_details"), QJsonObject{{QStringLiteral("project_id"), QStringLiteral("dev-project-1")},
                                                         {QStringLiteral("name"), QStringLiteral("Q3 rollout")}}}});
    add(QStringLiteral("Build the mutual action plan"), QStringLiteral("in_progress"), QStringLiteral("high"), nextWeek,
        {{QStringLiteral("description"), QStringLiteral("Steps agreed with the buyer, with owners and dates.")},
         {QStringLiteral("tags"), QJsonArray{QStringLiteral("enterprise"), QStringLiteral("q3")}},
         {QStringLiteral("subtasks"), QJsonArray{QJsonObject{{QStringLiteral("subtask_id"), QStringLiteral("dev-sub-1")},
                                                             {QStringLiteral("title"), QStringLiteral("Agree on the pilot scope")},
                                                             {QStringLiteral("completed"), true}},
                                                 QJsonObject{{QStringLiteral("subtask_id"), QStringLiteral("dev-sub-2")},
                                                             {QStringLiteral("title"), QStringLiteral("Name the executive sponsor")},
                                                             {QStringLiteral("completed"), false}},
                                                 QJsonObject{{QStringLiteral("subtask_id"), QStringLiteral("dev-sub-3")},
                                                             {QStringLiteral("title"), QStringLiteral("Book the legal review")},
                                                             {QStringLiteral("completed"), false}},
                                                 // An item the service keeps without an identifier: shown, never ticked.
                                                 QJsonObject{{QStringLiteral("title"), QStringLiteral("Share the plan with procurement")},
                                                             {QStringLiteral("completed"), false}}}},
         {QStringLiteral("comments"),
          QJsonArray{QJsonObject{{QStringLiteral("comment_id"), QStringLiteral("dev-comment-1")},
                                 {QStringLiteral("content"), QStringLiteral("Sponsor meeting is booked.")},
                                 {QStringLiteral("author_id"), QStringLiteral("dev-user-2")},
                                 {QStringLiteral("author"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Jordan Reyes")}}},
                                 {kTaskCreatedAt, QDateTime(today.addDays(-2), QTime(15, 30), QTimeZone::utc())
                                                      .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))}},
                     QJsonObject{{QStringLiteral("comment_id"), QStringLiteral("dev-comment-2")},
                                 {QStringLiteral("content"), QStringLiteral("Sent the draft plan to the buyer.")},
                                 {QStringLiteral("author_id"), QStringLiteral("dev-user-1")},
                                 {kTaskCreatedAt, QDateTime(today.addDays(-1), QTime(10, 0), QTimeZone::utc())
                                                      .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))}}}},
         {QStringLiteral("assignee_details"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Dev User")}}},
         {QStringLiteral("attachments"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("plan.pdf")}}}},
         {QStringLiteral("depends_on"), QJsonArray{QStringLiteral("dev-task-2")}}});
    add(QStringLiteral("Company-wide forecast deadline"), QStringLiteral("todo"), QStringLiteral("high"), todayText,
        {{QStringLiteral("type"), QStringLiteral("workflow")}, {QStringLiteral("can_edit"), false}});
    add(QStringLiteral("Introduce the solutions engineer"), QStringLiteral("todo"), QStringLiteral("medium"), QString(),
        {{QStringLiteral("type"), QStringLiteral("commitment")}});
    add(QStringLiteral("Check in after the contract signature"), QStringLiteral("done"), QStringLiteral("medium"), todayText);
    add(QStringLiteral("Plan the customer advisory board"), QStringLiteral("todo"), QStringLiteral("low"), QString());
    add(QStringLiteral("Renew the partner certification"), QStringLiteral("todo"), QStringLiteral("medium"), nextWeek);
    return tasks;
}

TasksModule::TasksModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("TasksModule"));
    const QJsonValue seeded = service.state().value({QStringLiteral("tasks")});
    if (seeded.isArray()) {
        for (const QJsonValue& task : seeded.toArray()) tasks_.append(task.toObject());
    } else {
        tasks_ = seedTasks(QDate::currentDate());
    }

    service.route(QStringLiteral("GET"), QStringLiteral("/tasks/list"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString workspace = taskRequestWorkspace(request);
        QList<QJsonObject> listed;
        for (const QJsonObject& task : tasks_) {
            const QJsonValue owner = task.value(QStringLiteral("workspace_id"));
            if (owner.isString() && owner.toString() != workspace) continue;
            // A customer record's tasks: only those of that account or contact.
            bool other = false;
            for (const QString& key : {QStringLiteral("account_id"), QStringLiteral("contact_id")}) {
                if (request.query.hasQueryItem(key) && task.value(key).toString() != request.queryItem(key)) other = true;
            }
            if (!other) listed.append(task);
        }
        // Newest first; ISO texts in UTC sort as their instants.
        std::stable_sort(listed.begin(), listed.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value(kTaskCreatedAt).toString() > b.value(kTaskCreatedAt).toString();
        });
        const int page = taskQueryNumber(request, QStringLiteral("page"), 1);
        const int limit = std::min(taskQueryNumber(request, QStringLiteral("limit"), 50), 200);
        const bool details = request.queryItem(QStringLiteral("include_details")) == u"true";
        QJsonArray out;
        const qint64 from = qint64(page - 1) * limit;
        for (qint64 i = from; i < std::min<qint64>(from + limit, listed.size()); ++i) {
            QJsonObject task = listed[qsizetype(i)];
            if (!details) {
                for (const QString& member : taskDetailMembers()) task.remove(member);
            }
            out.append(task);
        }
        return Reply::json(QJsonObject{{QStringLiteral("tasks"), out}, {QStringLiteral("total"), listed.size()}});
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/tasks/{id}"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const qsizetype i = indexOf(request.param(QStringLiteral("id")));
        if (i < 0) return Reply::error(404, QStringLiteral("Task not found."));
        return Reply::json(QJsonObject{{QStringLiteral("task"), tasks_[i]}});
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/tasks/create"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const auto json = request.json();
        if (!json || !json->isObject()) return Reply::error(422, QStringLiteral("The body must be a JSON object."));
        const QJsonObject body = json->toObject();
        creates_.append(body);
        const QJsonValue title = body.value(QStringLiteral("title"));
        if (!title.isString() || title.toString().trimmed().isEmpty())
            return Reply::error(422, QStringLiteral("A task needs a title."));
        QJsonObject task{
            {QStringLiteral("status"), QStringLiteral("todo")},
            {QStringLiteral("priority"), QStringLiteral("medium")},
            {QStringLiteral("type"), QStringLiteral("personal")},
        };
        for (auto it = body.begin(); it != body.end(); ++it) task.insert(it.key(), it.value());
        const QString now = stamp();
        task.insert(kTaskIdMember, service_.state().nextId(QStringLiteral("task")));
        task.insert(QStringLiteral("created_by"), taskRequestUser(service_, request));
        task.insert(QStringLiteral("workspace_id"), taskRequestWorkspace(request));
        task.insert(kTaskCreatedAt, now);
        task.insert(kTaskUpdatedAt, now);
        tasks_.append(task);
        return Reply::json(QJsonObject{{QStringLiteral("task"), task}});
    });

    service.route(QStringLiteral("PATCH"), QStringLiteral("/tasks/{id}"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString id = request.param(QStringLiteral("id"));
        const auto json = request.json();
        if (!json || !json->isObject()) return Reply::error(422, QStringLiteral("The body must be a JSON object."));
        const QJsonObject body = json->toObject();
        patches_.append({id, body});
        const qsizetype i = indexOf(id);
        if (i < 0) return Reply::error(404, QStringLiteral("Task not found."));
        QJsonObject& task = tasks_[i];
        if (task.value(QStringLiteral("can_edit")) == QJsonValue(false))
            return Reply::error(403, QStringLiteral("You can't change this task."));
        const QJsonValue expected = body.value(QStringLiteral("expected_updated_at"));
        if (!expected.isUndefined() && expected != task.value(kTaskUpdatedAt))
            return Reply::error(409, QStringLiteral("This task was changed by someone else."));
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() == u"expected_updated_at" || it.key() == kTaskIdMember) continue;
            task.insert(it.key(), it.value());
        }
        task.insert(kTaskUpdatedAt, stamp());
        return Reply::json(QJsonObject{{QStringLiteral("task"), task}});
    });
    registerChecklist(service);
}

void TasksModule::registerChecklist(DevService& service) {
    service.route(QStringLiteral("PATCH"), QStringLiteral("/tasks/{id}/subtasks/{subtask_id}"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString id = request.param(QStringLiteral("id"));
        const QString subtask = request.param(QStringLiteral("subtask_id"));
        const auto json = request.json();
        if (!json || !json->isObject()) return Reply::error(422, QStringLiteral("The body must be a JSON object."));
        const QJsonObject body = json->toObject();
        subtaskPatches_.append({id, subtask, body});
        const qsizetype i = indexOf(id);
        if (i < 0) return Reply::error(404, QStringLiteral("Task not found."));
        QJsonObject& task = tasks_[i];
        QJsonArray items = task.value(QStringLiteral("subtasks")).toArray();
        for (qsizetype n = 0; n < items.size(); ++n) {
            QJsonObject item = items[n].toObject();
            if (!items[n].isObject() || item.value(QStringLiteral("subtask_id")).toString() != subtask || subtask.isEmpty()) continue;
            if (body.contains(QStringLiteral("completed"))) item.insert(QStringLiteral("completed"), body.value(QStringLiteral("completed")));
            items[n] = item;
            task.insert(QStringLiteral("subtasks"), items);
            task.insert(kTaskUpdatedAt, stamp());
            return Reply::json(QJsonObject{{QStringLiteral("subtask"), item}});
        }
        return Reply::error(404, QStringLiteral("Checklist item not found."));
    });
    // The web application's task page: names the task it was opened for.
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/tasks"), [](const Request& request) {
        const QString id = request.queryItem(QStringLiteral("task_id")).toHtmlEscaped();
        return Reply::html("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tasks | Pemmo</title></head>\n"
                           "<body><h1>Tasks</h1>\n<p id=\"task\">" + (id.isEmpty() ? QByteArray("All tasks") : ("Task " + id.toUtf8())) +
                           "</p>\n</body></html>\n");
    });
}

TasksModule* TasksModule::of(DevService& service) {
    return service.findChild<TasksModule*>(QStringLiteral("TasksModule"), Qt::FindDirectChildrenOnly);
}

QJsonObject TasksModule::task(const QString& id) const {
    const qsizetype i = indexOf(id);
    return i < 0 ? QJsonObject() : tasks_[i];
}

void TasksModule::putTask(const QJsonObject& task) {
    const qsizetype i = indexOf(task.value(kTaskIdMember).toString());
    if (i < 0) tasks_.append(task);
    else tasks_[i] = task;
}

qsizetype TasksModule::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].value(kTaskIdMember).toString() == id) return i;
    }
    return -1;
}

// A version stamp that always moves forward, even for two edits within one millisecond.
QString TasksModule::stamp() {
    QDateTime now = QDateTime::currentDateTimeUtc();
    if (lastStamp_.isValid() && now <= lastStamp_) now = lastStamp_.addMSecs(1);
    lastStamp_ = now;
    return now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

void registerTasks(DevService& service) {
    if (!TasksModule::of(service)) new TasksModule(service);
}

} // namespace pemmo::dev

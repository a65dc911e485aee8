// The detail view's decisions on the task's record (comment order and authors, the assignee,
// checklist counts, unsaved edits): no widgets, so tests and the view read the same rules.
#include "tasks/views/TaskDetailView.h"

#include <algorithm>

#include "foundation/L10n.h"
#include "tasks/views/TaskViewKit.h"

namespace pemmo {

std::vector<JSONValue> TaskDetailView::sortedComments(const JSONValue& comments) {
    std::vector<JSONValue> out;
    if (const JSONValue::Array* elements = comments.asArray()) out = *elements;
    std::stable_sort(out.begin(), out.end(), [](const JSONValue& a, const JSONValue& b) {
        return a["created_at"].stringValue().value_or(QString()) < b["created_at"].stringValue().value_or(QString());
    });
    return out;
}

QString TaskDetailView::commentAuthor(const JSONValue& comment, const QString& userID) {
    if (comment["author_id"].stringValue() == userID) return L10n::string(QStringLiteral("You"));
    if (const std::optional<QString> name = comment["author"]["name"].stringValue()) return *name;
    return L10n::string(QStringLiteral("Teammate"));
}

bool TaskDetailView::isAssignedToMe(const PemmoTask& task, const PemmoUser& user) {
    return task.string(QStringLiteral("assignee")) == user.userId;
}

QString TaskDetailView::assigneeName(const PemmoTask& task, const PemmoUser& user) {
    if (isAssignedToMe(task, user)) return user.name;
    if (const std::optional<QString> name = task.raw["assignee_details"]["name"].stringValue()) return *name;
    if (task.string(QStringLiteral("assignee"))) return L10n::string(QStringLiteral("Assigned teammate"));
    return L10n::string(QStringLiteral("Unassigned"));
}

std::optional<QString> TaskDetailView::assigneePicture(const PemmoTask& task, const PemmoUser& user) {
    if (isAssignedToMe(task, user)) return user.profileImage;
    return task.raw["assignee_details"]["profile_image"].stringValue();
}

bool TaskDetailView::isSubtaskDone(const JSONValue& item) {
    return item.isObject() && item["completed"].boolValue().value_or(false);
}

std::optional<QString> TaskDetailView::subtaskID(const JSONValue& item) {
    std::optional<QString> id = item["subtask_id"].stringValue();
    if (id && id->isEmpty()) return std::nullopt;
    return id;
}

TaskDetailView::ChecklistCount TaskDetailView::checklistCount(const JSONValue& subtasks, const QHash<QString, bool>& pending) {
    ChecklistCount count;
    const JSONValue::Array* items = subtasks.asArray();
    if (!items) return count;
    count.total = int(items->size());
    for (const JSONValue& item : *items) {
        if (!item.isObject()) continue;
        const std::optional<QString> id = item["subtask_id"].stringValue();
        const bool done = id && pending.contains(*id) ? pending.value(*id) : isSubtaskDone(item);
        if (done) ++count.done;
    }
    return count;
}

bool TaskDetailView::hasUnsavedChanges(const std::optional<PemmoTask>& editingTask, const TaskEditDraft& draft) {
    return editingTask && !(TaskEditDraft::fromTask(*editingTask) == draft);
}

bool TaskDetailView::changedUnderEdit(const std::optional<PemmoTask>& editingTask, const PemmoTask& task) {
    return editingTask && editingTask->updatedAt() != task.updatedAt();
}

QString TaskDetailView::attachmentsText(qsizetype count) {
    if (count == 1) return L10n::string(QStringLiteral("1 attachment · available in Pemmo"));
    return L10n::format(L10n::string(QStringLiteral("%lld attachments · available in Pemmo")), {taskviews::count(count)});
}

} // namespace pemmo

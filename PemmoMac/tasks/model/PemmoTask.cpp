#include "tasks/model/PemmoTask.h"

#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/TaskLabels.h"

namespace pemmo {

std::optional<PemmoTask> PemmoTask::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QString* id = json[QStringLiteral("task_id")].asString();
    const QString* title = json[QStringLiteral("title")].asString();
    if (!id || id->isEmpty() || !title) return std::nullopt;
    return PemmoTask{json, *id, *title};
}

std::optional<QString> PemmoTask::string(const QString& key) const {
    return raw[key].stringValue();
}

QString PemmoTask::status() const {
    return string(QStringLiteral("status")).value_or(QStringLiteral("todo"));
}

QString PemmoTask::priority() const {
    return string(QStringLiteral("priority")).value_or(QStringLiteral("medium"));
}

bool PemmoTask::isListed() const {
    if (const auto deleted = string(QStringLiteral("deleted_at")); deleted && !deleted->isEmpty()) return false;
    if (status() == u"archived") return false;
    const auto type = string(QStringLiteral("type"));
    return !(type && (*type == u"commitment_review" || *type == u"commitment_suppressed"));
}

PemmoTask PemmoTask::mergingDetails(const PemmoTask& older) const {
    static const QString keys[] = {QStringLiteral("subtasks"), QStringLiteral("comments"), QStringLiteral("attachments"),
                                   QStringLiteral("assignee_details"), QStringLiteral("project_details")};
    JSONObject merged = raw.objectValue();
    const JSONObject& old = older.raw.objectValue();
    bool changed = false;
    for (const QString& key : keys) {
        if (merged.contains(key)) continue;
        if (const auto it = old.constFind(key); it != old.constEnd()) {
            merged.insert(key, it.value());
            changed = true;
        }
    }
    if (!changed) return *this;
    // Identifier and title are this task's: the merge only adds members it lacked.
    return fromJson(JSONValue(std::move(merged))).value_or(*this);
}

std::optional<QDateTime> PemmoTask::dueDate(const QTimeZone& zone) const {
    return parseDayDate(string(QStringLiteral("due_date")), zone);
}

bool PemmoTask::isOverdue(const QDateTime& now, const QTimeZone& zone) const {
    if (isDone()) return false;
    const auto due = dueDate(zone);
    if (!due) return false;
    return due->toTimeZone(zone).date() < now.toTimeZone(zone).date();
}

bool PemmoTask::isDueToday(const QDateTime& now, const QTimeZone& zone) const {
    const auto due = dueDate(zone);
    return due && due->toTimeZone(zone).date() == now.toTimeZone(zone).date();
}

std::optional<QString> PemmoTask::projectName() const {
    if (auto name = raw[QStringLiteral("project_details")][QStringLiteral("name")].stringValue()) return name;
    return string(QStringLiteral("project_name"));
}

QStringList PemmoTask::tags() const {
    QStringList out;
    for (const JSONValue& tag : raw[QStringLiteral("tags")].arrayValue()) {
        if (const QString* text = tag.asString()) out.append(*text);
    }
    return out;
}

int PemmoTask::priorityRank() const {
    const QString value = priority();
    if (value == u"low") return 0;
    if (value == u"high") return 2;
    return 1;
}

QString PemmoTask::sourceLabel() const {
    if (auto meeting = meetingTitle(); meeting && !meeting->isEmpty()) return *meeting;
    if (auto project = projectName()) return *project;
    if (string(QStringLiteral("project_id"))) return L10n::string(QStringLiteral("Project task"));
    return taskTypeLabel(string(QStringLiteral("type")).value_or(QStringLiteral("personal")));
}

bool PemmoTask::canEdit() const {
    return raw[QStringLiteral("can_edit")].boolValue().value_or(true);
}

} // namespace pemmo

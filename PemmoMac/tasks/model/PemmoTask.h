#pragma once
// One task as the service sent it. Task objects vary with the task's type and with the endpoint
// (the list sends lean objects, the detail endpoint adds subtasks, comments and more), so the
// record keeps the whole object and reads every member on demand, with fixed fallbacks. A member
// counts only in the shape read here: a number where a text is expected reads as absent. Nothing is
// trimmed or lower-cased, and vocabulary values compare exactly.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct PemmoTask {
    JSONValue raw; // the whole object as received (always an object for a record from fromJson)
    QString id;    // "task_id"
    QString title; // "title", verbatim

    // An object with a non-empty text "task_id" and a text "title" (which may be empty).
    static std::optional<PemmoTask> fromJson(const JSONValue& json);

    friend bool operator==(const PemmoTask& a, const PemmoTask& b) {
        return a.id == b.id && a.title == b.title && a.raw == b.raw;
    }

    // The member `key` when it is a text; absent for every other shape.
    std::optional<QString> string(const QString& key) const;
    // "status" (absent: "todo") and "priority" (absent: "medium").
    QString status() const;
    QString priority() const;

    // Whether the task belongs in the lists at all: not deleted (a non-empty "deleted_at" text),
    // not "archived", not of the hidden types "commitment_review" and "commitment_suppressed".
    bool isListed() const;
    // This (fresh) task with the detail members it lacks ("subtasks", "comments", "attachments",
    // "assignee_details", "project_details") taken from `older`. A member holding null counts as
    // present, so a fresh null is kept.
    PemmoTask mergingDetails(const PemmoTask& older) const;

    bool isDone() const { return status() == u"done"; }
    // An open task whose due day starts before the day of `now` in `zone`; never a done one.
    bool isOverdue(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // A task due on the day of `now` in `zone`, whatever its status.
    bool isDueToday(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // The due day: "due_date" read with parseDayDate in `zone`.
    std::optional<QDateTime> dueDate(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    std::optional<QString> updatedAt() const { return string(QStringLiteral("updated_at")); }
    std::optional<QString> meetingTitle() const { return string(QStringLiteral("meeting_title")); }
    std::optional<QString> eventID() const { return string(QStringLiteral("event_id")); }
    // The text "name" of the "project_details" object, else the text "project_name".
    std::optional<QString> projectName() const;
    // The text elements of the "tags" array, in order; others are skipped.
    QStringList tags() const;
    // 0 low, 1 medium (and every value outside the vocabulary), 2 high.
    int priorityRank() const;
    // Where the task comes from: its meeting's title, its project's name, "Project task" for a
    // project without a name, else the label of its type ("personal" when it has none).
    QString sourceLabel() const;
    // False only when "can_edit" is the bool false, the number 0, or a text other than "true",
    // "1" and "yes" in any case; a missing member, null, an array or an object allow editing.
    bool canEdit() const;
};

} // namespace pemmo

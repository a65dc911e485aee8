#pragma once
// What the user (or the assistant, on the user's behalf) fills in before a task is created.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

// The meeting a new task is linked to.
struct TaskMeetingContext {
    QString id;    // the calendar event's identifier
    QString title; // the meeting's title

    bool operator==(const TaskMeetingContext&) const = default;
};

// A fresh draft holds the defaults below.
struct TaskDraft {
    QString title;
    QString notes;
    QString priority = QStringLiteral("medium"); // "low", "medium" or "high", sent as stored
    std::optional<QDateTime> dueDate;            // any instant within the chosen day
    std::optional<TaskMeetingContext> meeting;
    QStringList tags;
    std::optional<QString> accountId;
    std::optional<QString> contactId;

    bool operator==(const TaskDraft&) const = default;
};

} // namespace pemmo

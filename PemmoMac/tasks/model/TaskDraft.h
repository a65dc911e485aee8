#pragma once
// What the user (or the assistant, on the user's behalf) fills in before a task is created
// (TaskDraft) or changed (TaskEditDraft). Each draft validates itself into one message and turns
// itself into the body of its request. Lengths count user-perceived characters (grapheme
// clusters); "trimmed" removes white space and line breaks at both ends. A due day goes to the
// service as the instant its day starts in the user's zone, in UTC with milliseconds.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace pemmo {

class JSONValue;
struct PemmoTask;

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

    // Why the draft cannot be sent ("Give your task a title.", a title over 500 characters as
    // typed, notes over 5,000), localized; absent when it can.
    std::optional<QString> validationMessage() const;
    // The create body: trimmed title, type "personal", status "todo", the priority as stored and
    // `assignee`; the trimmed notes, the due day, the meeting (its title cut to 500 characters),
    // the first 20 tags and the account and contact only when there are any.
    JSONValue requestBody(const QString& assignee, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
};

// The edit form's values.
struct TaskEditDraft {
    QString title;
    QString notes;                               // the task's "description"
    QString priority = QStringLiteral("medium");
    std::optional<QDateTime> dueDate;            // absent: no due day

    bool operator==(const TaskEditDraft&) const = default;

    // The task's title, its "description" and "priority" texts (else empty and "medium"), and its
    // due day read in `zone` (absent when missing or unreadable).
    static TaskEditDraft fromTask(const PemmoTask& task, const QTimeZone& zone = QTimeZone::systemTimeZone());

    // As the create draft's, but the title is counted trimmed ("Give this task a title.", "Keep
    // the title under 500 characters.").
    std::optional<QString> validationMessage() const;
    // Always "title", "description", "priority" and "due_date" (null without a due day), so that
    // an emptied field clears what is stored.
    JSONValue requestBody(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
};

// The number of user-perceived characters (extended grapheme clusters) of `text`.
qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text`.
QString graphemePrefix(const QString& text, qsizetype count);

} // namespace pemmo

#include "tasks/model/TaskDraft.h"

#include <QTextBoundaryFinder>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/PemmoTask.h"

namespace pemmo {

namespace {

constexpr qsizetype kMaxTitleLength = 500;
constexpr qsizetype kMaxNotesLength = 5000;
constexpr qsizetype kMaxMeetingTitleLength = 500;
constexpr qsizetype kMaxTags = 20;

// The instant the chosen day starts in `zone`, as the service reads day values.
QString dayValue(const QDateTime& date, const QTimeZone& zone) {
    const QTimeZone z = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    return formatISODateFractional(date.toTimeZone(z).date().startOfDay(z));
}

} // namespace

qsizetype graphemeCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

std::optional<QString> TaskDraft::validationMessage() const {
    if (title.trimmed().isEmpty()) return L10n::string(QStringLiteral("Give your task a title."));
    if (graphemeCount(title) > kMaxTitleLength) return L10n::string(QStringLiteral("Keep the title under 501 characters."));
    if (graphemeCount(notes) > kMaxNotesLength) return L10n::string(QStringLiteral("Keep notes under 5,001 characters."));
    return std::nullopt;
}

JSONValue TaskDraft::requestBody(const QString& assignee, const QTimeZone& zone) const {
    JSONObject body{
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("type"), QStringLiteral("personal")},
        {QStringLiteral("status"), QStringLiteral("todo")},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("assignee"), assignee},
    };
    if (const QString trimmedNotes = notes.trimmed(); !trimmedNotes.isEmpty())
        body.insert(QStringLiteral("description"), trimmedNotes);
    if (dueDate) body.insert(QStringLiteral("due_date"), dayValue(*dueDate, zone));
    if (meeting) {
        body.insert(QStringLiteral("event_id"), meeting->id);
        body.insert(QStringLiteral("meeting_title"), graphemePrefix(meeting->title, kMaxMeetingTitleLength));
    }
    if (!tags.isEmpty()) {
        JSONValue::Array kept;
        for (qsizetype i = 0; i < std::min(tags.size(), kMaxTags); ++i) kept.emplace_back(tags[i]);
        body.insert(QStringLiteral("tags"), JSONValue(std::move(kept)));
    }
    if (accountId) body.insert(QStringLiteral("account_id"), *accountId);
    if (contactId) body.insert(QStringLiteral("contact_id"), *contactId);
    return JSONValue(std::move(body));
}

TaskEditDraft TaskEditDraft::fromTask(const PemmoTask& task, const QTimeZone& zone) {
    TaskEditDraft draft;
    draft.title = task.title;
    draft.notes = task.string(QStringLiteral("description")).value_or(QString());
    draft.priority = task.string(QStringLiteral("priority")).value_or(QStringLiteral("medium"));
    draft.dueDate = task.dueDate(zone);
    return draft;
}

std::optional<QString> TaskEditDraft::validationMessage() const {
    const QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty()) return L10n::string(QStringLiteral("Give this task a title."));
    if (graphemeCount(trimmedTitle) > kMaxTitleLength) return L10n::string(QStringLiteral("Keep the title under 500 characters."));
    if (graphemeCount(notes) > kMaxNotesLength) return L10n::string(QStringLiteral("Keep notes under 5,001 characters."));
    return std::nullopt;
}

JSONValue TaskEditDraft::requestBody(const QTimeZone& zone) const {
    return JSONValue(JSONObject{
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("description"), notes.trimmed()},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("due_date"), dueDate ? JSONValue(dayValue(*dueDate, zone)) : JSONValue()},
    });
}

} // namespace pemmo

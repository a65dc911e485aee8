#include "assistant/OruClientAction.h"

#include <QUrlQuery>

#include "assistant/OruReceiptMeta.h"
#include "assistant/OruReceipts.h"
#include "assistant/RecordLinks.h"
#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/TaskLabels.h"

namespace pemmo {

namespace {

std::optional<QString> actionMember(const JSONValue& object, const char* key) { return object[key].stringValue(); }

QString actionFormat(const char* key, const QString& argument) {
    return L10n::format(L10n::string(QString::fromUtf8(key)), {argument});
}

// A query value with every reserved character escaped ("&", "=", "+", "#", "%" included), so that
// it reads back as exactly this text and never as further fields.
QString actionQueryValue(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

std::optional<OruClientAction::Status> OruClientAction::statusFromRawValue(const QString& raw) {
    for (const Status s : {Status::proposed, Status::saving, Status::done, Status::error, Status::dismissed})
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

QString OruClientAction::rawValue(Status status) {
    switch (status) {
    case Status::proposed: return QStringLiteral("proposed");
    case Status::saving: return QStringLiteral("saving");
    case Status::done: return QStringLiteral("done");
    case Status::error: return QStringLiteral("error");
    case Status::dismissed: return QStringLiteral("dismissed");
    }
    return {};
}

std::optional<OruClientAction> OruClientAction::parse(const JSONValue& value, const QUrl& appBase) {
    if (!value.isObject()) return std::nullopt;
    const std::optional<QString> type = actionMember(value, "type");
    if (!type) return std::nullopt;

    OruClientAction action;
    action.id = QUuid::createUuid();
    action.type = *type;
    action.raw = value;
    action.status = Status::proposed;

    if (oruReceiptTypes().contains(*type)) {
        std::optional<Meta> meta = receiptMeta(*type, value, appBase);
        if (!meta) return std::nullopt;
        action.kind = Kind::receipt;
        action.status = Status::done;
        action.label = std::move(meta->label);
        action.title = std::move(meta->title);
        action.detail = std::move(meta->detail);
        action.path = std::move(meta->path);
        return action;
    }
    if (*type == u"create_task") {
        const std::optional<QString> title = actionMember(value, "title");
        if (!title || title->isEmpty()) return std::nullopt;
        QStringList parts;
        if (const std::optional<QString> due = actionMember(value, "due_date")) parts << actionFormat("Due %@", *due);
        if (const std::optional<QString> priority = actionMember(value, "priority")) parts << taskPriorityLabel(*priority);
        action.kind = Kind::createTask;
        action.label = L10n::string(QStringLiteral("Task"));
        action.title = title;
        if (!parts.isEmpty()) action.detail = parts.join(QStringLiteral(" \u00B7 "));
        action.path = QStringLiteral("/tasks");
        return action;
    }
    if (*type == u"draft_email") {
        action.kind = Kind::draftEmail;
        action.label = L10n::string(QStringLiteral("Email draft"));
        action.title = actionMember(value, "subject");
        if (const std::optional<QString> to = actionMember(value, "to")) action.detail = actionFormat("To: %@", *to);
        return action;
    }
    if (*type == u"navigate") {
        // Only a page of the web application: "//host", "/\host" and "scheme:" paths would open
        // another site in the user's signed-in session.
        const std::optional<QString> path = actionMember(value, "path");
        if (!path || !isWebApplicationPath(*path)) return std::nullopt;
        action.kind = Kind::open;
        action.label = L10n::string(QStringLiteral("Open in Pemmo"));
        action.title = actionMember(value, "label").value_or(*path);
        action.path = path;
        return action;
    }
    if (*type == u"open_record") {
        const std::optional<QString> recordType = actionMember(value, "record_type");
        std::optional<QString> path = recordWebPath(recordType, actionMember(value, "record_id"));
        if (!path) return std::nullopt;
        action.kind = Kind::open;
        action.label = L10n::string(QStringLiteral("Open record"));
        action.title = actionMember(value, "name");
        if (!action.title) action.title = recordTypeLabel(recordType);
        action.path = std::move(path);
        return action;
    }
    return std::nullopt;
}

std::vector<OruClientAction> OruClientAction::parseList(const JSONValue::Array& values, const QUrl& appBase) {
    std::vector<OruClientAction> actions;
    for (const JSONValue& value : values)
        if (std::optional<OruClientAction> action = parse(value, appBase)) actions.push_back(std::move(*action));
    return actions;
}

TaskDraft OruClientAction::taskDraft() const {
    TaskDraft draft;
    draft.title = actionMember(raw, "title").value_or(QString());
    draft.notes = actionMember(raw, "description").value_or(QString());
    const QString priority = actionMember(raw, "priority").value_or(QString());
    draft.priority = (priority == u"low" || priority == u"medium" || priority == u"high") ? priority
                                                                                          : QStringLiteral("medium");
    draft.dueDate = parseDayDate(actionMember(raw, "due_date"));
    return draft;
}

QString OruClientAction::emailText() const {
    return QStringLiteral("Subject: ") + actionMember(raw, "subject").value_or(QString()) + QStringLiteral("\n\n") +
           actionMember(raw, "body").value_or(QString());
}

std::optional<QUrl> OruClientAction::mailtoURL() const {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Every delimiter in the recipient ("?", "&", "=", "#", "%") escaped: it stays part of the
    // address and never starts a field. "@" and the "," between recipients stay as they are.
    const QString to = actionMember(raw, "to").value_or(QString());
    url.setPath(QString::fromLatin1(QUrl::toPercentEncoding(to, "@,")), QUrl::TolerantMode);
    QUrlQuery query;
    if (const std::optional<QString> subject = actionMember(raw, "subject"); subject && !subject->isEmpty())
        query.addQueryItem(QStringLiteral("subject"), actionQueryValue(*subject));
    if (const std::optional<QString> body = actionMember(raw, "body"); body && !body->isEmpty())
        query.addQueryItem(QStringLiteral("body"), actionQueryValue(*body));
    if (!query.isEmpty()) url.setQuery(query);
    if (!url.isValid()) return std::nullopt;
    return url;
}

} // namespace pemmo

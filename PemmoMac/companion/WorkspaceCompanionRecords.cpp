// Customer records: an account or a contact with its timeline, relationship, open tasks,
// opportunities (accounts) and recent meetings, loaded one request after another, and the notes
// logged on it. Also the closing of the record and promise details.
#include "companion/WorkspaceCompanion.h"

#include <QTextBoundaryFinder>

#include "foundation/PathSegment.h"

namespace pemmo {

namespace {

constexpr qsizetype kNoteTitleLimit = 200;

bool recordIsAccount(const CompanionRow& row) {
    return row.data.isObject() && row.data["type"].stringValue() == QStringLiteral("account");
}

// The first `limit` grapheme clusters: a cut never splits what a person sees as one character.
QString recordLeadingCharacters(const QString& text, qsizetype limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        end = next;
        ++count;
    }
    return count < limit ? text : text.left(end);
}

} // namespace

QString WorkspaceCompanion::recordPath(const CompanionRow& row) {
    return (recordIsAccount(row) ? QStringLiteral("/accounts/") : QStringLiteral("/crm-contacts/")) + pathSegment(row.id);
}

QCoro::Task<void> WorkspaceCompanion::openCustomer(CompanionRow row) {
    if (busy_.contains(QStringLiteral("customer"))) co_return;
    const quint64 revision = customerRevision_ = newRevision();
    customerRecord_ = row;
    customer_ = JSONValue();
    Q_EMIT changed();
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, path = recordPath(row), revision, row]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->loadCustomer(path, revision, row);
    };
    QCoro::Task<void> job = perform(QStringLiteral("customer"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::loadCustomer(QString path, quint64 revision, CompanionRow row) {
    auto guard = guardOf(this);
    auto current = [&] { return guard && customerRevision_ == revision; };
    QCoro::Task<JSONValue> recordRequest = getJSON(path);
    const JSONValue record = co_await std::move(recordRequest);
    if (!current()) co_return;
    customer_ = JSONValue::object({{QStringLiteral("record"), record}});
    Q_EMIT changed();

    QCoro::Task<JSONValue> timelineRequest = getJSON(path + QStringLiteral("/timeline"), {{QStringLiteral("limit"), QStringLiteral("8")}});
    const JSONValue timeline = co_await std::move(timelineRequest);
    if (!guard) throw Cancelled();
    QCoro::Task<JSONValue> relationshipRequest = getJSON(path + QStringLiteral("/relationship"));
    const JSONValue relationship = co_await std::move(relationshipRequest);
    if (!guard) throw Cancelled();
    const bool account = recordIsAccount(row);
    // The query value goes unencoded: the client encodes query items itself.
    APIClient::Query taskQuery{{account ? QStringLiteral("account_id") : QStringLiteral("contact_id"), row.id},
                               {QStringLiteral("include_details"), QStringLiteral("false")},
                               {QStringLiteral("open_only"), QStringLiteral("true")},
                               {QStringLiteral("limit"), QStringLiteral("20")},
                               {QStringLiteral("sort_by"), QStringLiteral("due_date")},
                               {QStringLiteral("sort_order"), QStringLiteral("asc")}};
    QCoro::Task<JSONValue> tasksRequest = getJSON(QStringLiteral("/tasks/list"), taskQuery);
    const JSONValue tasks = co_await std::move(tasksRequest);
    if (!current()) co_return;
    JSONObject assembled{{QStringLiteral("record"), record},
                         {QStringLiteral("timeline"), timeline},
                         {QStringLiteral("relationship"), relationship},
                         {QStringLiteral("tasks"), tasks.isObject() ? tasks["tasks"] : JSONValue()}};
    // Opportunities and meetings are extras: the record stands without them.
    if (account) {
        try {
            QCoro::Task<JSONValue> request = getJSON(path + QStringLiteral("/opportunities"));
            const JSONValue opportunities = co_await std::move(request);
            assembled.insert(QStringLiteral("opportunities"), opportunities);
        } catch (...) {
        }
        if (!guard) throw Cancelled();
    }
    try {
        QCoro::Task<JSONValue> request = getJSON(path + QStringLiteral("/meetings"), {{QStringLiteral("limit"), QStringLiteral("3")}});
        const JSONValue meetings = co_await std::move(request);
        assembled.insert(QStringLiteral("meetings"), meetings);
    } catch (...) {
    }
    if (!current()) co_return;
    customer_ = JSONValue(std::move(assembled));
    Q_EMIT changed();
}

void WorkspaceCompanion::closeCustomer() {
    customerRevision_ = newRevision();
    customerRecord_.reset();
    customer_ = JSONValue();
    Q_EMIT changed();
}

QCoro::Task<bool> WorkspaceCompanion::logNote(QString text) {
    if (!customerRecord_) co_return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return false;
    const QString key = QStringLiteral("note");
    if (busy_.contains(key) || !userID_) co_return false;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    busy_.insert(key);
    errors_.remove(key);
    Q_EMIT changed();
    bool stored = false;
    std::optional<QString> failure;
    try {
        QCoro::Task<void> posting = postNote(*customerRecord_, trimmed, customerRevision_, stored);
        co_await std::move(posting);
    } catch (const Cancelled&) {
    } catch (const Failure& error) {
        failure = error.localizedDescription();
    } catch (const std::exception& error) {
        failure = describeFailure(error);
    }
    if (!guard || generation_ != generation) co_return stored;
    if (failure) errors_.insert(key, *failure);
    busy_.remove(key);
    Q_EMIT changed();
    co_return stored;
}

QCoro::Task<void> WorkspaceCompanion::postNote(CompanionRow row, QString text, quint64 revision, bool& stored) {
    auto guard = guardOf(this);
    const QString path = recordPath(row);
    const QString firstLine = text.section(u'\n', 0, 0);
    JSONObject body{{QStringLiteral("type"), QStringLiteral("note")},
                    {QStringLiteral("title"), recordLeadingCharacters(firstLine, kNoteTitleLimit)},
                    {QStringLiteral("description"), text},
                    {QStringLiteral("outcome"), QStringLiteral("completed")}};
    QCoro::Task<JSONValue> post = sendJSON(path + QStringLiteral("/activities"), QStringLiteral("POST"), {}, std::move(body));
    co_await std::move(post);
    stored = true;
    if (!guard) co_return;
    JSONValue timeline;
    try {
        QCoro::Task<JSONValue> reload = getJSON(path + QStringLiteral("/timeline"), {{QStringLiteral("limit"), QStringLiteral("8")}});
        timeline = co_await std::move(reload);
    } catch (...) {
        co_return;
    }
    // Only into the record the note was logged on, still open as it was.
    if (!guard || customerRevision_ != revision || !customer_.isObject()) co_return;
    JSONObject members = customer_.objectValue();
    members.insert(QStringLiteral("timeline"), timeline);
    customer_ = JSONValue(std::move(members));
    Q_EMIT changed();
}

} // namespace pemmo

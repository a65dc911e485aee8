// The workspace search: records first (accounts, contacts, deals, tasks, meetings), then the
// meetings and files search with its optional answer, and the link to a hit's source.
#include "companion/WorkspaceCompanion.h"
#include "foundation/CanonicalText.h"

namespace pemmo {

namespace {

constexpr std::chrono::seconds kWorkspaceSearchTimeout{120};
constexpr int kSearchDays = 180;
const char* const kSearchKinds[] = {"accounts", "contacts", "deals", "tasks", "meetings"};

} // namespace

void WorkspaceCompanion::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::search(bool answer) {
    if (busy_.contains(QStringLiteral("search"))) co_return;
    const QString trimmed = query_.trimmed();
    if (characterCount(trimmed) < 3) co_return;
    const quint64 revision = searchRevision_ = newRevision();
    results_.clear();
    sources_ = JSONValue();
    customer_ = JSONValue();
    customerRecord_.reset();
    // The record the search closes must not fill back in from a load still running.
    customerRevision_ = newRevision();
    Q_EMIT changed();
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, trimmed, revision, answer]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->runSearch(trimmed, revision, answer);
    };
    QCoro::Task<void> job = perform(QStringLiteral("search"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::runSearch(QString query, quint64 revision, bool answer) {
    auto guard = guardOf(this);
    QStringList kinds;
    for (const char* kind : kSearchKinds) kinds.append(QString::fromLatin1(kind));
    QCoro::Task<JSONValue> quick = getJSON(QStringLiteral("/search"),
                                           APIClient::Query{{QStringLiteral("q"), query},
                                                            {QStringLiteral("types"), kinds.join(u',')},
                                                            {QStringLiteral("limit"), QStringLiteral("20")}});
    const JSONValue hits = co_await std::move(quick);
    if (!guard || searchRevision_ != revision) co_return;
    std::vector<CompanionRow> rows;
    const JSONValue& grouped = hits.isObject() ? hits["results"] : hits;
    if (grouped.isObject()) {
        for (const char* kind : kSearchKinds) {
            const JSONValue::Array* items = grouped[kind].asArray();
            if (!items) continue;
            for (const JSONValue& item : *items)
                if (std::optional<CompanionRow> row = CompanionRow::fromJson(item)) rows.push_back(std::move(*row));
        }
    }
    results_ = std::move(rows);
    Q_EMIT changed();

    JSONObject body{{QStringLiteral("query"), query},
                    {QStringLiteral("sources"), JSONValue::array({QStringLiteral("meetings"), QStringLiteral("files")})},
                    {QStringLiteral("days"), kSearchDays},
                    {QStringLiteral("answer"), answer}};
    QCoro::Task<JSONValue> workspace = sendJSON(QStringLiteral("/search/workspace"), QStringLiteral("POST"), {}, std::move(body),
                                                kWorkspaceSearchTimeout);
    const JSONValue reply = co_await std::move(workspace);
    if (!guard || searchRevision_ != revision) co_return;
    sources_ = reply;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QUrl>> WorkspaceCompanion::evidenceURL(JSONValue hit) {
    auto guard = guardOf(this);
    JSONObject body;
    if (hit.isObject() && hit["reference"].isObject()) body = hit["reference"].objectValue();
    QCoro::Task<JSONValue> request = sendJSON(QStringLiteral("/search/workspace/evidence"), QStringLiteral("POST"), {}, std::move(body));
    const JSONValue reply = co_await std::move(request);
    if (!guard) throw Cancelled();
    if (!reply.isObject()) co_return std::nullopt;
    co_return appURL(reply["url"].stringValue());
}

void WorkspaceCompanion::injectSearchState(std::vector<CompanionRow> results, JSONValue sources,
                                           std::optional<CompanionRow> record, JSONValue customer, QSet<QString> busy) {
    results_ = std::move(results);
    sources_ = std::move(sources);
    customerRecord_ = std::move(record);
    customer_ = std::move(customer);
    busy_ = std::move(busy);
    Q_EMIT changed();
}

} // namespace pemmo

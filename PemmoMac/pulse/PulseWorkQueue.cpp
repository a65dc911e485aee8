// The work queue: loading it and the open item, single and bulk decisions, memories and the
// follow-up drafts of promises.
#include "foundation/PathSegment.h"
#include "platform/Failure.h"
#include "pulse/PulseService.h"

namespace pemmo {

namespace {

// The text and the kind of a failure other than cancellation; absent for a cancellation.
struct WorkFailure {
    QString text;
    std::optional<APIError> apiError;
};

std::optional<WorkFailure> describeWorkFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return std::nullopt;
    } catch (const APIError& apiError) {
        return WorkFailure{apiError.localizedDescription(), apiError};
    } catch (const std::exception& other) {
        return WorkFailure{describeFailure(other), std::nullopt};
    }
    return std::nullopt;
}

bool refusesQueue(const std::optional<APIError>& apiError) {
    return apiError && (apiError->isHttp(403) || apiError->isHttp(404) || apiError->isHttp(503));
}

} // namespace

int PulseService::decisionsWaiting() const {
    const QDateTime now = clock_.now();
    int count = 0;
    for (const PulseWork& item : workItems_) {
        const QString bucket = item.attentionBucket();
        if ((bucket == u"decision" || bucket == u"commitment") && !item.isStale(now)) ++count;
    }
    return count;
}

int PulseService::issueCount() const {
    int count = 0;
    for (const PulseWork& item : workItems_)
        if (item.attentionBucket() == u"health") ++count;
    return count;
}

QCoro::Task<void> PulseService::loadWork() {
    const QString key = QStringLiteral("work-load");
    if (busy_.contains(key) || !userID_) co_return;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    busy_.insert(key);
    publish();

    JSONValue body;
    std::exception_ptr failure;
    try {
        body = co_await send(QStringLiteral("GET"), QStringLiteral("/oru-pulse/work"), timezoneQuery(), std::nullopt,
                             std::chrono::seconds(30), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || generation_ != generation) co_return;

    if (failure) {
        if (const std::optional<WorkFailure> described = describeWorkFailure(failure)) {
            workError_ = described->text;
            workLoaded_ = true;
            if (refusesQueue(described->apiError)) {
                workAvailable_ = false;
                workItems_.clear();
                selectedWork_.reset();
            }
        }
    } else {
        workItems_.clear();
        for (const JSONValue& element : body["items"].arrayValue())
            if (auto item = PulseWork::fromJson(element)) workItems_.append(std::move(*item));
        workCanWrite_ = body.isObject() && body["can_write"].boolValue().value_or(false);
        workUnavailable_.clear();
        for (const JSONValue& source : body["unavailable"].arrayValue())
            if (const QString* name = source.asString()) workUnavailable_.append(*name);
        workLoaded_ = true;
        workAvailable_ = true;
        workError_.reset();
        std::optional<QString> refetch;
        if (selectedWork_) {
            const auto it = std::find_if(workItems_.cbegin(), workItems_.cend(),
                                         [&](const PulseWork& item) { return item.id == selectedWork_->id; });
            if (it != workItems_.cend()) selectedWork_ = *it;
            else refetch = selectedWork_->id;
        }
        publish();
        if (refetch) {
            co_await fetchWorkDetail(*refetch, true);
            if (!guard || generation_ != generation) co_return;
        }
    }
    busy_.remove(key);
    publish();
}

QCoro::Task<void> PulseService::loadWorkDetail(QString id) {
    co_await fetchWorkDetail(std::move(id), false);
}

QCoro::Task<void> PulseService::fetchWorkDetail(QString id, bool keepOpen) {
    auto guard = guardOf(this);
    const quint64 selection = ++workSelection_;
    const quint64 generation = generation_;
    if (!keepOpen) {
        const auto it = std::find_if(workItems_.cbegin(), workItems_.cend(),
                                     [&](const PulseWork& item) { return item.id == id; });
        selectedWork_ = it != workItems_.cend() ? std::optional<PulseWork>(*it) : std::nullopt;
    }
    workError_.reset();
    publish();

    JSONValue body;
    std::exception_ptr failure;
    try {
        body = co_await send(QStringLiteral("GET"), QStringLiteral("/oru-pulse/work/") + pathSegment(id),
                             timezoneQuery(), std::nullopt, std::chrono::seconds(30), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || generation_ != generation || workSelection_ != selection) co_return;
    if (failure) {
        const std::optional<WorkFailure> described = describeWorkFailure(failure);
        if (!described) co_return;
        // A reply that cannot be read says nothing about the item: what is shown stays.
        const bool unreadable = described->apiError && described->apiError->kind() == APIError::Kind::InvalidResponse;
        if (!unreadable) selectedWork_.reset();
        workError_ = described->text;
    } else {
        selectedWork_ = PulseWork::fromJson(body);
    }
    publish();
}

void PulseService::closeWork() {
    ++workSelection_;
    selectedWork_.reset();
    workError_.reset();
    publish();
}

QCoro::Task<void> PulseService::failWorkWrite(QString key, quint64 generation, std::exception_ptr failure) {
    auto guard = guardOf(this);
    const std::optional<WorkFailure> described = describeWorkFailure(failure);
    if (described) {
        // The reload first: it clears workError, and it brings the revisions the service holds now.
        co_await loadWork();
        if (!guard || generation_ != generation) co_return;
        workError_ = described->text;
    }
    busy_.remove(key);
    publish();
}

QCoro::Task<std::optional<JSONValue>> PulseService::performWorkAction(PulseWork item, QString action,
                                                                      JSONObject params, QString instruction) {
    const QString key = QStringLiteral("work-action");
    if (!workCanWrite_ || !item.actions().contains(action) || busy_.contains(key)) co_return std::nullopt;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    busy_.insert(key);
    workError_.reset();
    publish();

    JSONObject body;
    body.insert(QStringLiteral("action"), action);
    body.insert(QStringLiteral("revision"), item.revision);
    body.insert(QStringLiteral("params"), JSONValue(std::move(params)));
    body.insert(QStringLiteral("instruction"), instruction);
    JSONValue reply;
    std::exception_ptr failure;
    try {
        reply = co_await request(QStringLiteral("/oru-pulse/work/") + pathSegment(item.id) + QStringLiteral("/actions"),
                                 QStringLiteral("POST"), {}, JSONValue(std::move(body)), std::chrono::seconds(120));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || generation_ != generation) co_return std::nullopt;
    if (failure) {
        co_await failWorkWrite(key, generation, failure);
        co_return std::nullopt;
    }
    // A revision preview changes nothing in the queue yet.
    if (action != u"revise") {
        co_await loadWork();
        if (!guard) co_return std::nullopt;
    }
    if (generation_ == generation) {
        busy_.remove(key);
        publish();
    }
    co_return reply;
}

QCoro::Task<std::optional<JSONValue>> PulseService::performBulk(QList<PulseWork> items, QString action) {
    const QString key = QStringLiteral("work-bulk");
    if (!workCanWrite_ || items.isEmpty() || items.size() > maxBulkItems || busy_.contains(key)) co_return std::nullopt;
    for (const PulseWork& item : items)
        if (!item.actions().contains(action)) co_return std::nullopt;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    busy_.insert(key);
    workError_.reset();
    publish();

    JSONValue::Array entries;
    for (const PulseWork& item : items)
        entries.push_back(JSONValue::object({{QStringLiteral("work_id"), item.id}, {QStringLiteral("revision"), item.revision}}));
    JSONObject body;
    body.insert(QStringLiteral("action"), action);
    body.insert(QStringLiteral("items"), JSONValue(std::move(entries)));
    JSONValue reply;
    std::exception_ptr failure;
    try {
        reply = co_await request(QStringLiteral("/oru-pulse/work/bulk"), QStringLiteral("POST"), {},
                                 JSONValue(std::move(body)), std::chrono::seconds(120));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || generation_ != generation) co_return std::nullopt;
    if (failure) {
        co_await failWorkWrite(key, generation, failure);
        co_return std::nullopt;
    }
    co_await loadWork();
    if (!guard) co_return std::nullopt;
    if (generation_ == generation) {
        busy_.remove(key);
        publish();
    }
    co_return reply;
}

QCoro::Task<bool> PulseService::saveMemory(PulseWork item, QString title, QString content) {
    const QString key = QStringLiteral("work-memory");
    if (!workCanWrite_ || busy_.contains(key)) co_return false;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    busy_.insert(key);
    workError_.reset();
    publish();

    JSONObject body;
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("content"), content);
    std::exception_ptr failure;
    try {
        co_await request(QStringLiteral("/oru-pulse/work/") + pathSegment(item.id) + QStringLiteral("/memory"),
                         QStringLiteral("POST"), {}, JSONValue(std::move(body)), std::chrono::seconds(30));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || generation_ != generation) co_return false;
    if (failure) {
        if (const std::optional<WorkFailure> described = describeWorkFailure(failure)) workError_ = described->text;
    }
    busy_.remove(key);
    publish();
    co_return !failure;
}

QCoro::Task<JSONValue> PulseService::followUpDraft(PulseWork item, bool prepare, JSONValue current) {
    // Without a source there is no commitment to ask about: a path with an empty segment would
    // reach another resource, so nothing is sent.
    const QString source = pathSegment(item.data["source_id"].stringValue().value_or(QString()));
    if (source.isEmpty()) throw APIError::invalidResponse();
    const QString base = QStringLiteral("/oru-memory/commitments/") + source + QStringLiteral("/followup");
    if (!prepare) {
        co_return co_await request(base, QStringLiteral("GET"), {}, std::nullopt, std::chrono::seconds(30));
    }
    // Not allowed to write here: the access text, not the signed-out one.
    if (!workCanWrite_) throw APIError::http(403, QByteArray());
    JSONObject body;
    body.insert(QStringLiteral("revision"), current["revision"].stringValue().value_or(QStringLiteral("0")));
    body.insert(QStringLiteral("task_revision"), item.revision);
    co_return co_await request(base + QStringLiteral("/draft"), QStringLiteral("POST"), {}, JSONValue(std::move(body)),
                               std::chrono::seconds(90));
}

} // namespace pemmo

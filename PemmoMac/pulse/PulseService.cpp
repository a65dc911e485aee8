// The class, the binding, the request machinery both halves share, the feed and live updates.
// Topic actions live in PulseTopicActions.cpp, the work queue in PulseWorkQueue.cpp.
#include "pulse/PulseService.h"

#include <QTimeZone>

#include "foundation/Formatting.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

PulseService::PulseService(APIClient& api, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), clock_(clock) {}

PulseService::~PulseService() {
    refreshTask_.cancel();
    for (const SeenTask& task : std::as_const(seenTasks_)) task.token.cancel();
}

void PulseService::clearFresh() {
    if (fresh_.isEmpty()) return;
    fresh_.clear();
    publish();
}

void PulseService::setNativeFilter(const QString& filter) {
    if (nativeFilter_ == filter) return;
    nativeFilter_ = filter;
    publish();
}

void PulseService::setShowsUpdates(bool shows) {
    if (showsUpdates_ == shows) return;
    showsUpdates_ = shows;
    publish();
}

int PulseService::newCount() const {
    int fresh = 0;
    for (const PulseTopic& topic : topics_)
        if (topic.isOpen() && topic.status == u"new") ++fresh;
    return std::max(int(fresh_.size()), fresh);
}

std::optional<QString> PulseService::whisperLine() const {
    if (!enabled_ || !loaded_) return std::nullopt;
    if (headline_ && !headline_->isEmpty()) return headline_;
    const QList<PulseTopic> now = nowTopics();
    if (!now.isEmpty()) return now.first().headline;
    const QList<PulseTopic> open = openTopics();
    if (!open.isEmpty()) return open.first().headline;
    return std::nullopt;
}

// ---- Binding ---------------------------------------------------------------------------------

void PulseService::bind(const std::optional<QString>& userID, const std::optional<QString>& workspaceID) {
    if (userID == userID_ && workspaceID == workspaceID_) return;
    ++generation_;
    refreshTask_.cancel();
    refreshTask_ = CancellationToken();
    for (const SeenTask& task : std::as_const(seenTasks_)) task.token.cancel();
    seenTasks_.clear();
    userID_ = userID;
    workspaceID_ = workspaceID;

    topics_.clear();
    state_ = PulseState::quiet;
    headline_.reset();
    lastRefreshAt_.reset();
    enabled_ = true;
    canWrite_ = true;
    unavailable_.clear();
    fresh_.clear();
    busy_.clear();
    error_.reset();
    loaded_ = false;
    workItems_.clear();
    selectedWork_.reset();
    workLoaded_ = false;
    workCanWrite_ = false;
    nativeFilter_ = QStringLiteral("needs_you");
    showsUpdates_ = false;
    workUnavailable_.clear();
    workError_.reset();
    workAvailable_ = true;
    ++workSelection_;
    publish();
}

// ---- Busy keys and the common request --------------------------------------------------------

std::optional<PulseService::BusyRun> PulseService::beginBusy(const QString& key, bool quiet) {
    if (busy_.contains(key) || !userID_) return std::nullopt;
    busy_.insert(key);
    if (!quiet) error_.reset();
    publish();
    return BusyRun{key, quiet, generation_};
}

void PulseService::finishBusy(const BusyRun& run, std::exception_ptr failure) {
    if (generation_ != run.generation) return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
        } catch (const APIError& apiError) {
            if (apiError.isHttp(403)) canWrite_ = false;
            else if (!run.quiet) error_ = apiError.localizedDescription();
        } catch (const std::exception& other) {
            if (!run.quiet) error_ = describeFailure(other);
        }
    }
    busy_.remove(run.key);
    publish();
}

APIClient::Query PulseService::timezoneQuery() {
    // Read at each request, so a change of the system's zone counts at once.
    return {{QStringLiteral("timezone"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}};
}

QCoro::Task<JSONValue> PulseService::send(QString method, QString path, APIClient::Query query,
                                          std::optional<JSONValue> body, std::chrono::seconds timeout, bool strict,
                                          CancellationToken token) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    if (!userID_) throw APIError::unauthenticated();
    APIClient::Request request(std::move(method), std::move(path), std::move(query));
    if (body) request.withBody(writeJSON(*body), QStringLiteral("application/json"));
    request.timeout = timeout;
    QPointer<PulseService> self(this);
    request.isStillAuthorized = [self, generation]() -> QCoro::Task<bool> {
        co_return self && self->generation_ == generation;
    };
    std::optional<APIClient::Reply> reply;
    std::exception_ptr failure;
    try {
        reply = co_await api_.send(std::move(request), true, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || generation_ != generation) throw Cancelled();
    if (failure) std::rethrow_exception(failure);
    std::optional<JSONValue> json = parseJSON(reply->body);
    if (!json) {
        if (strict) throw APIError::invalidResponse();
        co_return JSONValue();
    }
    co_return std::move(*json);
}

QCoro::Task<JSONValue> PulseService::request(QString path, QString method, APIClient::Query query,
                                             std::optional<JSONValue> body, std::chrono::seconds timeout) {
    co_return co_await send(std::move(method), std::move(path), std::move(query), std::move(body), timeout, false);
}

// ---- The feed --------------------------------------------------------------------------------

QCoro::Task<void> PulseService::load(bool refreshIfStale) {
    const std::optional<BusyRun> run = beginBusy(QStringLiteral("load"), false);
    if (!run) co_return;
    auto guard = guardOf(this);
    std::exception_ptr failure;
    try {
        co_await fetchFeed(refreshIfStale);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) finishBusy(*run, failure);
}

QCoro::Task<void> PulseService::fetchFeed(bool refreshIfStale) {
    auto guard = guardOf(this);
    JSONValue body;
    bool switchedOff = false;
    try {
        body = co_await send(QStringLiteral("GET"), QStringLiteral("/oru-pulse"), timezoneQuery(), std::nullopt,
                             std::chrono::seconds(30), true);
    } catch (const APIError& failure) {
        // The feed is not offered for this workspace: shown as switched off, without a text.
        if (!failure.isHttp(404) && !failure.isHttp(503)) throw;
        switchedOff = true;
    }
    if (switchedOff) {
        enabled_ = false;
        topics_.clear();
        loaded_ = true;
        publish();
        co_return;
    }
    applyFeed(body);
    const bool stale = body.isObject() && body["stale"].boolValue().value_or(false);
    if (refreshIfStale && enabled_ && canWrite_ && stale) {
        co_await refresh();
    }
}

QCoro::Task<void> PulseService::refresh() {
    if (!enabled_ || !canWrite_) co_return;
    const PulseState previous = state_;
    state_ = PulseState::thinking;
    publish();
    const std::optional<BusyRun> run = beginBusy(QStringLiteral("refresh"), false);
    if (!run) co_return;
    auto guard = guardOf(this);
    std::exception_ptr failure;
    try {
        co_await rebuildFeed(previous);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) finishBusy(*run, failure);
}

QCoro::Task<void> PulseService::rebuildFeed(PulseState previous) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    auto restore = [this, generation, previous] {
        if (generation_ == generation && state_ == PulseState::thinking) {
            state_ = previous;
            publish();
        }
    };
    JSONValue body;
    std::exception_ptr failure;
    try {
        body = co_await send(QStringLiteral("POST"), QStringLiteral("/oru-pulse/refresh"), timezoneQuery(),
                             std::nullopt, std::chrono::seconds(120), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) throw Cancelled();
    if (!failure) applyFeed(body);
    restore();
    if (failure) std::rethrow_exception(failure);
}

void PulseService::showPreview(const Preview& preview) {
    topics_.clear();
    loaded_ = false;
    if (preview.feed) applyFeed(*preview.feed);
    workItems_.clear();
    workLoaded_ = preview.work.has_value();
    if (preview.work) {
        for (const JSONValue& element : (*preview.work)["items"].arrayValue())
            if (auto item = PulseWork::fromJson(element)) workItems_.append(std::move(*item));
        workCanWrite_ = (*preview.work)["can_write"].boolValue().value_or(false);
        workUnavailable_.clear();
        for (const JSONValue& source : (*preview.work)["unavailable"].arrayValue())
            if (const QString* name = source.asString()) workUnavailable_.append(*name);
    }
    selectedWork_.reset();
    for (const PulseWork& item : workItems_)
        if (preview.selected && item.id == *preview.selected) selectedWork_ = item;
    busy_ = preview.busy;
    fresh_ = preview.fresh;
    error_ = preview.error;
    workError_ = preview.workError;
    showsUpdates_ = preview.showsUpdates;
    nativeFilter_ = preview.filter;
    publish();
}

void PulseService::applyFeed(const JSONValue& body) {
    if (body.isObject() && body["enabled"].boolValue() == false) {
        enabled_ = false;
        topics_.clear();
        headline_.reset();
        loaded_ = true;
        publish();
        return;
    }
    enabled_ = true;
    canWrite_ = body.isObject() ? body["can_write"].boolValue().value_or(true) : true;
    topics_.clear();
    for (const JSONValue& element : body["topics"].arrayValue())
        if (auto topic = PulseTopic::fromJson(element)) topics_.append(std::move(*topic));
    const JSONValue& agent = body["agent"];
    headline_ = agent["headline"].stringValue();
    lastRefreshAt_ = parseISODate(agent["last_refresh_at"].stringValue());
    unavailable_.clear();
    for (const JSONValue& source : agent["unavailable"].arrayValue())
        if (const QString* name = source.asString()) unavailable_.append(*name);
    const std::optional<QString> raw = agent["state"].stringValue();
    const std::optional<PulseState> named = raw ? pulseStateFromRawValue(*raw) : std::nullopt;
    state_ = named.value_or(derivedPulseState(topics_));
    loaded_ = true;
    publish();
}

// ---- Live updates ----------------------------------------------------------------------------

void PulseService::applyLiveUpdate(const JSONValue& update) {
    if (!workspaceID_) return;
    if (update.isObject() && !update.objectValue().isEmpty()) {
        const std::optional<QString> workspace = update["workspace_id"].stringValue();
        if (workspace && *workspace != *workspaceID_) return;
        const JSONValue& agent = update["agent"];
        if (const auto raw = agent["state"].stringValue())
            if (const auto named = pulseStateFromRawValue(*raw)) state_ = *named;
        if (const auto line = agent["headline"].stringValue(); line && !line->isEmpty()) headline_ = line;
        for (const JSONValue& element : update["fresh"].arrayValue())
            if (const QString* id = element.asString()) fresh_.insert(*id);
        publish();
    }
    // A burst of updates makes one reload, after the last of them.
    refreshTask_.cancel();
    refreshTask_ = CancellationToken();
    spawn(this, reloadAfterLiveUpdate(refreshTask_), "Pulse reload");
}

QCoro::Task<void> PulseService::reloadAfterLiveUpdate(CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(liveReloadDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard) co_return;
    co_await load(false);
    if (!guard || token.isCancelled()) co_return;
    co_await loadWork();
}

} // namespace pemmo

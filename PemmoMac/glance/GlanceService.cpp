#include "glance/GlanceService.h"

#include <QPointer>
#include <algorithm>

#include "foundation/Formatting.h"
#include "foundation/PathSegment.h"
#include "glance/DayService.h"
#include "glance/GlanceJSON.h"

namespace pemmo {

namespace {

QString glanceFailureText(const std::exception& failure) {
    if (const auto* known = dynamic_cast<const Failure*>(&failure)) return known->localizedDescription();
    return QString::fromUtf8(failure.what());
}

} // namespace

GlanceService::GlanceService(APIClient& api, Clock& clock, QObject* parent) : QObject(parent), api_(api), clock_(clock) {}

GlanceService::~GlanceService() = default;

QString GlanceService::currency() const {
    if (quota_) return quota_->currency;
    return workspaceCurrency_.value_or(QStringLiteral("USD"));
}

double GlanceService::pipelineTotal() const {
    double total = 0;
    for (const GlanceDeal& deal : deals_) total += deal.value().value_or(0);
    return total;
}

bool GlanceService::isUnavailable(const std::exception& failure) {
    const auto* error = dynamic_cast<const APIError*>(&failure);
    return error && (error->isHttp(403) || error->isHttp(404));
}

void GlanceService::publishFailure(const std::exception& failure) {
    error_ = glanceFailureText(failure);
}

void GlanceService::bind(std::optional<QString> userID, std::optional<QString> workspaceID) {
    if (userID == userID_ && workspaceID == workspaceID_) return;
    ++generation_;
    userID_ = std::move(userID);
    workspaceID_ = std::move(workspaceID);
    quota_.reset();
    workspaceCurrency_.reset();
    deals_.clear();
    dealsLoaded_ = false;
    signals_.clear();
    signalCount_ = 0;
    signalsLoaded_ = false;
    steps_.clear();
    stepsDue_ = 0;
    stepsLoaded_ = false;
    busy_.clear();
    error_.reset();
    lastRefreshed_.reset();
    Q_EMIT changed();
}

void GlanceService::showSample(Sample sample) {
    quota_ = std::move(sample.quota);
    deals_ = std::move(sample.deals);
    signals_ = std::move(sample.signals);
    signalCount_ = sample.signalCount;
    steps_ = std::move(sample.steps);
    stepsDue_ = sample.stepsDue;
    busy_ = std::move(sample.busy);
    error_ = std::move(sample.error);
    dealsLoaded_ = signalsLoaded_ = stepsLoaded_ = sample.loaded;
    Q_EMIT changed();
}

QCoro::Task<void> GlanceService::refresh() {
    auto guard = guardOf(this);
    // One refresh at a time, also across a bind: the old binding's loads publish nothing, and
    // the new account's refresh is the next one asked for after it ends.
    if (!userID_ || refreshing_) co_return;
    const quint64 generation = generation_;
    refreshing_ = generation;
    if (error_) {
        error_.reset();
        Q_EMIT changed();
    }
    QCoro::Task<void> quota = loadQuota(generation);
    QCoro::Task<void> deals = loadDeals(generation);
    QCoro::Task<void> signalRows = loadSignals(generation);
    QCoro::Task<void> stepRows = loadSteps(generation);
    co_await std::move(quota);
    co_await std::move(deals);
    co_await std::move(signalRows);
    co_await std::move(stepRows);
    if (!guard) co_return;
    if (generation == generation_) {
        lastRefreshed_ = clock_.now();
        Q_EMIT changed();
    }
    refreshing_.reset();
}

QCoro::Task<APIClient::Reply> GlanceService::sendRequest(APIClient::Request request, quint64 generation) {
    auto guard = guardOf(this);
    if (!userID_) throw APIError::unauthenticated();
    request.timeout = std::chrono::seconds(30);
    QPointer<GlanceService> self(this);
    request.isStillAuthorized = [self, generation]() -> QCoro::Task<bool> {
        co_return self && self->generation_ == generation;
    };
    APIClient::Reply reply = co_await api_.send(std::move(request), true);
    if (!guard || generation_ != generation) throw Cancelled();
    co_return reply;
}

QCoro::Task<JSONValue> GlanceService::get(QString path, APIClient::Query query, quint64 generation) {
    APIClient::Request request(QStringLiteral("GET"), std::move(path), std::move(query));
    const APIClient::Reply reply = co_await sendRequest(std::move(request), generation);
    // A 2xx that is not JSON is a failure, not empty lists: what is shown stays.
    std::optional<JSONValue> json = parseJSON(reply.body);
    if (!json) throw APIError::invalidResponse();
    co_return *json;
}

QCoro::Task<void> GlanceService::send(QString path, JSONValue body, QString method, quint64 generation) {
    APIClient::Request request(std::move(method), std::move(path));
    // Only an object is a body; anything else goes out without one.
    request.withBody(body.isObject() ? writeJSON(body) : QByteArray(), QStringLiteral("application/json"));
    if (!body.isObject()) request.body.reset();
    co_await sendRequest(std::move(request), generation);
}

// ---- Loads

QCoro::Task<void> GlanceService::loadDeals(quint64 generation) {
    auto guard = guardOf(this);
    APIClient::Query query{{QStringLiteral("paginated"), QStringLiteral("true")},
                           {QStringLiteral("limit"), QStringLiteral("100")},
                           {QStringLiteral("scope"), QStringLiteral("mine")}};
    try {
        const JSONValue reply = co_await get(QStringLiteral("/opportunities"), std::move(query), generation);
        if (!guard) co_return;
        deals_ = openDealsInOrder(GlanceDeal::readList(reply), timeZone());
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& failure) {
        if (!guard || generation != generation_) co_return;
        if (isUnavailable(failure)) deals_.clear();
    }
    dealsLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> GlanceService::loadSignals(quint64 generation) {
    auto guard = guardOf(this);
    APIClient::Query query{{QStringLiteral("scope"), QStringLiteral("mine")},
                           {QStringLiteral("days"), QStringLiteral("14")},
                           {QStringLiteral("state"), QStringLiteral("open")},
                           {QStringLiteral("limit"), QStringLiteral("60")}};
    try {
        const JSONValue reply = co_await get(QStringLiteral("/replies/feed"), std::move(query), generation);
        if (!guard) co_return;
        WorkSignal::Feed feed = WorkSignal::readFeed(reply);
        signals_ = std::move(feed.rows);
        signalCount_ = feed.openCount;
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& failure) {
        if (!guard || generation != generation_) co_return;
        if (isUnavailable(failure)) {
            signals_.clear();
            signalCount_ = 0;
        } else {
            publishFailure(failure);
        }
    }
    signalsLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> GlanceService::loadSteps(quint64 generation) {
    auto guard = guardOf(this);
    const QTimeZone zone = timeZone();
    const QDateTime dayStart = clock_.now().toTimeZone(zone).date().startOfDay(zone);
    APIClient::Query query{{QStringLiteral("scope"), QStringLiteral("mine")},
                           {QStringLiteral("day_start"), formatISODateFractional(dayStart)}};
    try {
        const JSONValue reply = co_await get(QStringLiteral("/cadences/queue"), std::move(query), generation);
        if (!guard) co_return;
        WorkStep::Queue queue = WorkStep::readQueue(reply);
        steps_ = std::move(queue.rows);
        stepsDue_ = queue.dueCount;
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& failure) {
        if (!guard || generation != generation_) co_return;
        if (isUnavailable(failure)) {
            steps_.clear();
            stepsDue_ = 0;
        } else {
            publishFailure(failure);
        }
    }
    stepsLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> GlanceService::loadQuota(quint64 generation) {
    auto guard = guardOf(this);
    if (!userID_) co_return;
    const QString period = quotaPeriod(clock_.now(), timeZone());
    APIClient::Query query{{QStringLiteral("period"), period},
                           {QStringLiteral("assignee_id"), *userID_},
                           {QStringLiteral("assignee_type"), QStringLiteral("rep")}};
    JSONValue reply;
    try {
        reply = co_await get(QStringLiteral("/quotas/attainment"), std::move(query), generation);
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& failure) {
        if (guard && generation == generation_ && isUnavailable(failure)) {
            quota_.reset();
            Q_EMIT changed();
        }
        co_return;
    }
    if (!guard) co_return;
    const std::optional<double> target = reply.isObject() ? readAmount(reply["quota_amount"]) : std::nullopt;
    if (!target || *target <= 0) {
        quota_.reset();
        Q_EMIT changed();
        co_return;
    }
    QuotaSnapshot snapshot;
    snapshot.period = period;
    snapshot.quota = *target;
    snapshot.closed = readAmount(reply["closed_amount"]).value_or(0);
    snapshot.percent = readAmount(reply["attainment_pct"]).value_or(snapshot.closed / snapshot.quota * 100);
    snapshot.gap = readAmount(reply["gap_amount"]).value_or(snapshot.quota - snapshot.closed);
    snapshot.pacing = reply["pacing_status"].stringValue().value_or(QString());
    snapshot.currency = quota_ ? quota_->currency : QStringLiteral("USD");

    QCoro::Task<std::optional<JSONValue>> forecastTask = loadForecast(period, generation);
    QCoro::Task<std::optional<QString>> currencyTask = loadWorkspaceCurrency(generation);
    const std::optional<JSONValue> forecast = co_await std::move(forecastTask);
    const std::optional<QString> currency = co_await std::move(currencyTask);
    if (!guard || generation != generation_) co_return;
    if (forecast && forecast->isObject() && (*forecast)["forecast_id"].isString()) {
        snapshot.commit = readAmount((*forecast)["commit_amount"]);
        snapshot.bestCase = readAmount((*forecast)["best_case_amount"]);
        snapshot.weighted = readAmount((*forecast)["system_weighted_amount"]);
    }
    if (currency) {
        snapshot.currency = *currency;
        workspaceCurrency_ = currency;
    }
    quota_ = snapshot;
    Q_EMIT changed();
}

QCoro::Task<std::optional<JSONValue>> GlanceService::loadForecast(QString period, quint64 generation) {
    try {
        APIClient::Query query{{QStringLiteral("period"), period}};
        JSONValue reply = co_await get(QStringLiteral("/forecasts/my"), std::move(query), generation);
        co_return std::optional<JSONValue>(reply);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> GlanceService::loadWorkspaceCurrency(quint64 generation) {
    if (!workspaceID_) co_return std::nullopt;
    const QString path = QStringLiteral("/workspaces/") + pathSegment(*workspaceID_) + QStringLiteral("/settings");
    try {
        const JSONValue reply = co_await get(path, {}, generation);
        const QString* code = reply["default_currency"].asString();
        if (!code || code->size() != 3) co_return std::nullopt;
        co_return std::optional<QString>(code->toUpper());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// ---- Row actions

QCoro::Task<void> GlanceService::resolveSignal(WorkSignal row, bool snooze) {
    auto guard = guardOf(this);
    if (busy_.contains(row.id)) co_return;
    // Only a reply can wait until tomorrow; the call and account requests would end the signal
    // for good, so a snooze of one is no action at all.
    if (snooze && !row.isReply()) co_return;
    const qsizetype index = signals_.indexOf(row);
    if (index < 0) co_return;

    const QString kind = row.json["kind"].stringValue().value_or(QString());
    QString method = QStringLiteral("POST");
    QString path;
    JSONValue body;
    const char* member = nullptr;
    if (row.isReply()) {
        member = "message_id";
        if (snooze) {
            const QString until = formatISODateFractional(DayService::tomorrowMorning(clock_.now(), timeZone()));
            body = JSONValue::object({{QStringLiteral("state"), QStringLiteral("snoozed")}, {QStringLiteral("until"), until}});
        } else {
            body = JSONValue::object({{QStringLiteral("state"), QStringLiteral("done")}});
        }
    } else if (kind == u"call") {
        member = "call_id";
        method = QStringLiteral("PATCH");
        body = JSONValue::object({{QStringLiteral("status"), QStringLiteral("done")}});
    } else {
        member = "signal_id";
        body = JSONValue(JSONValue::Object());
    }
    // Without its identifier the row cannot be acted on: it stays, and the user is told, rather
    // than leaving the list as if it had been done.
    const QString* identifier = row.json[member].asString();
    if (!identifier) {
        error_ = APIError::invalidResponse().localizedDescription();
        Q_EMIT changed();
        co_return;
    }
    if (row.isReply())
        path = QStringLiteral("/replies/messages/") + pathSegment(*identifier) + QStringLiteral("/state");
    else if (kind == u"call")
        path = QStringLiteral("/telephony/calls/") + pathSegment(*identifier) + QStringLiteral("/voicemail");
    else
        path = QStringLiteral("/account-signals/") + pathSegment(*identifier) + QStringLiteral("/dismiss");

    const quint64 generation = generation_;
    busy_.insert(row.id);
    signals_.removeAt(index);
    signalCount_ = std::max(0, signalCount_ - 1);
    Q_EMIT changed();

    std::optional<QString> failure;
    try {
        co_await send(std::move(path), std::move(body), std::move(method), generation);
    } catch (const Cancelled&) {
    } catch (const std::exception& error) {
        failure = glanceFailureText(error);
    }
    if (!guard) co_return;
    if (failure && generation == generation_) {
        signals_.insert(std::min(index, signals_.size()), row);
        signalCount_ += 1;
        error_ = failure;
    }
    busy_.remove(row.id);
    Q_EMIT changed();
}

QCoro::Task<bool> GlanceService::completeStep(WorkStep step) {
    const std::optional<qint64> number = step.json["step_number"].intValue();
    JSONValue::Object members{{QStringLiteral("outcome"), JSONValue(QStringLiteral("done"))},
                              {QStringLiteral("log_activity"), JSONValue(true)},
                              {QStringLiteral("expected_step_number"), JSONValue(number.value_or(1))}};
    if (const QString* task = step.json["task_id"].asString()) members.insert(QStringLiteral("expected_task_id"), *task);
    const QString path = QStringLiteral("/cadences/enrollments/") + pathSegment(step.id) + QStringLiteral("/complete");
    StepOperation operation = [this, path, body = JSONValue(std::move(members))](quint64 generation) {
        return send(path, body, QStringLiteral("POST"), generation);
    };
    const bool accepted = co_await runStepAction(std::move(step), std::move(operation));
    co_return accepted;
}

QCoro::Task<bool> GlanceService::runStepAction(WorkStep step, StepOperation operation) {
    auto guard = guardOf(this);
    if (busy_.contains(step.id)) co_return false;
    const quint64 generation = generation_;
    busy_.insert(step.id);
    const auto found = std::find_if(steps_.begin(), steps_.end(), [&step](const WorkStep& s) { return s.id == step.id; });
    const bool wasListed = found != steps_.end();
    const qsizetype index = wasListed ? qsizetype(found - steps_.begin()) : 0;
    bool lowered = false;
    if (wasListed) {
        lowered = step.isDue() && stepsDue_ > 0;
        steps_.removeAt(index);
        if (lowered) --stepsDue_;
    }
    Q_EMIT changed();

    std::optional<QString> failure;
    bool cancelled = false;
    try {
        co_await operation(generation);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = glanceFailureText(error);
    }
    if (!guard) co_return false;
    if (!failure && !cancelled) {
        // A load that ran meanwhile may have brought the step back.
        if (const qsizetype again = steps_.indexOf(step); again >= 0) {
            steps_.removeAt(again);
            if (step.isDue()) stepsDue_ = std::max(0, stepsDue_ - 1);
        }
        busy_.remove(step.id);
        Q_EMIT changed();
        co_return true;
    }
    if (failure && generation == generation_) {
        const bool listedNow = std::any_of(steps_.begin(), steps_.end(), [&step](const WorkStep& s) { return s.id == step.id; });
        if (wasListed && !listedNow) {
            steps_.insert(std::min(index, steps_.size()), step);
            if (lowered) ++stepsDue_;
        }
        error_ = failure;
    }
    busy_.remove(step.id);
    Q_EMIT changed();
    co_return false;
}

} // namespace pemmo

// Topic actions and the seen marking: the optimistic edit of the topic list, the order between a
// seen marking and a later action on the same topic, and the recovery from conflicts.
#include "foundation/Formatting.h"
#include "foundation/PathSegment.h"
#include "pulse/PulseService.h"

namespace pemmo {

namespace {

bool removesTopicAtOnce(const QString& action) {
    return action == u"done" || action == u"dismiss" || action == u"snooze";
}

} // namespace

qsizetype PulseService::topicIndex(const QString& id) const {
    for (qsizetype i = 0; i < topics_.size(); ++i)
        if (topics_[i].id == id) return i;
    return -1;
}

QCoro::Task<void> PulseService::performTopicAction(PulseTopic topic, QString action, std::optional<QDateTime> until,
                                                   std::optional<QString> reason) {
    co_await runTopicAction(std::move(topic), std::move(action), std::move(until), std::move(reason),
                            CancellationToken::none());
}

QCoro::Task<void> PulseService::runTopicAction(PulseTopic topic, QString action, std::optional<QDateTime> until,
                                               std::optional<QString> reason, CancellationToken token) {
    if (!canWrite_) co_return;
    // A seen marking is quiet: it never shows or clears a text.
    const bool seen = action == u"seen";
    const std::optional<BusyRun> run = beginBusy((seen ? QStringLiteral("seen-") : QStringLiteral("act-")) + topic.id, seen);
    if (!run) co_return;
    auto guard = guardOf(this);
    std::exception_ptr failure;
    try {
        co_await sendTopicAction(std::move(topic), std::move(action), std::move(until), std::move(reason),
                                 std::move(token));
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) finishBusy(*run, failure);
}

QCoro::Task<void> PulseService::sendTopicAction(PulseTopic topic, QString action, std::optional<QDateTime> until,
                                                std::optional<QString> reason, CancellationToken token) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    // The service hears "seen" before a later action on the same topic.
    if (action != u"seen") {
        if (auto it = seenTasks_.constFind(topic.id); it != seenTasks_.constEnd()) {
            const std::shared_ptr<AsyncEvent> done = it->done;
            co_await *done;
            if (!guard || generation_ != generation) throw Cancelled();
        }
    }

    JSONObject body;
    body.insert(QStringLiteral("action"), action);
    body.insert(QStringLiteral("version"), topic.version);
    if (until) body.insert(QStringLiteral("until"), formatISODateFractional(*until));
    if (reason) body.insert(QStringLiteral("reason"), *reason);

    std::optional<qsizetype> removedAt;
    if (removesTopicAtOnce(action)) {
        if (const qsizetype index = topicIndex(topic.id); index >= 0) {
            topics_.removeAt(index);
            removedAt = index;
            publish();
        }
    }
    auto putBack = [this, &topic, &removedAt](const PulseTopic& value) {
        if (!removedAt || topicIndex(topic.id) >= 0) return false;
        topics_.insert(std::min(*removedAt, topics_.size()), value);
        return true;
    };

    JSONValue answer;
    std::exception_ptr failure;
    try {
        answer = co_await send(QStringLiteral("POST"), QStringLiteral("/oru-pulse/topics/") + pathSegment(topic.id), {},
                               JSONValue(std::move(body)), std::chrono::seconds(30), false, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) throw Cancelled();

    if (failure) {
        if (generation_ == generation && putBack(topic)) publish();
        bool reload = false;
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& apiError) {
            // The topic is gone or was changed elsewhere: the feed reloads, without a text.
            if (!apiError.isHttp(404) && !apiError.isHttp(409)) throw;
            reload = true;
        }
        if (reload) co_await load(false);
        co_return;
    }

    const std::optional<PulseTopic> answered =
        answer.isObject() ? PulseTopic::fromJson(answer["topic"]) : std::nullopt;
    bool replaced = false;
    if (answered) {
        for (PulseTopic& existing : topics_) {
            if (existing.id != answered->id) continue;
            existing = *answered;
            replaced = true;
        }
    }
    if (!replaced) putBack(answered.value_or(topic));
    if (answered) state_ = derivedPulseState(topics_);
    publish();
}

void PulseService::markSeen(const PulseTopic& topic) {
    if (topic.status != u"new" || !canWrite_ || seenTasks_.contains(topic.id)) return;
    SeenTask task{CancellationToken(), std::make_shared<AsyncEvent>()};
    // Stored before the marking starts: it may end before spawn() returns.
    seenTasks_.insert(topic.id, task);
    spawn(this, runSeen(topic, generation_, task), "Pulse seen marking");
}

QCoro::Task<void> PulseService::runSeen(PulseTopic topic, quint64 generation, SeenTask task) {
    auto guard = guardOf(this);
    const QString id = topic.id;
    co_await runTopicAction(std::move(topic), QStringLiteral("seen"), std::nullopt, std::nullopt, task.token);
    // Waiters resume here; they check the generation themselves.
    task.done->set();
    if (guard && generation_ == generation) seenTasks_.remove(id);
}

} // namespace pemmo

#include "meetings/RecentMeetingHistory.h"

#include <QByteArray>
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/JSONValue.h"
#include "foundation/PathSegment.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/UserDefaults.h"

namespace pemmo {

struct RecentMeetingHistory::Refresh {
    explicit Refresh(quint64 revision) : revision(revision) {}
    quint64 revision;
    CancellationToken token;
    AsyncEvent finished;
};

namespace {

// One event's availability: its identifier when the service says it is gone (404, 410), nothing
// otherwise. Every other answer, a failed connection and a time-out all count as available, so a
// meeting is only dropped on the service's word.
QCoro::Task<std::optional<QString>> historyCheckEvent(APIClient& api, QString eventId, CancellationToken token,
                                                      std::chrono::milliseconds timeout) {
    if (token.isCancelled()) co_return std::nullopt;
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/calendar/events/") + pathSegment(eventId));
    request.timeout = timeout;
    try {
        co_await api.send(std::move(request), true, token);
    } catch (const APIError& error) {
        if (error.isHttp(404) || error.isHttp(410)) co_return eventId;
    } catch (const std::exception&) {
        // Cancelled, or anything else: available.
    }
    co_return std::nullopt;
}

std::optional<QList<RecordingSummary>> historyDecode(const QByteArray& data) {
    const std::optional<JSONValue> json = parseJSON(data);
    if (!json || !json->isArray()) return std::nullopt;
    QList<RecordingSummary> list;
    for (const JSONValue& element : json->arrayValue()) {
        std::optional<RecordingSummary> summary = RecordingSummary::fromJson(element);
        if (!summary) return std::nullopt;
        list.append(std::move(*summary));
    }
    return list;
}

} // namespace

RecentMeetingHistory::RecentMeetingHistory(APIClient& api, UserDefaults& defaults, QObject* parent)
    : QObject(parent), api_(api), defaults_(defaults) {}

RecentMeetingHistory::~RecentMeetingHistory() {
    cancelRefresh();
}

QString RecentMeetingHistory::reviewsKey(const QString& owner) {
    return QStringLiteral("pemmo.reviews.") + owner;
}

QString RecentMeetingHistory::removedKey(const QString& owner) {
    return QStringLiteral("pemmo.reviews.removed.") + owner;
}

QList<RecordingSummary> RecentMeetingHistory::storedOrder(const QList<RecordingSummary>& list) {
    QList<RecordingSummary> stored;
    for (const RecordingSummary& summary : list)
        if (summary.needsAttention()) stored.append(summary);
    int saved = 0;
    for (const RecordingSummary& summary : list) {
        if (!summary.isSaved()) continue;
        if (saved++ == storedSavedLimit) break;
        stored.append(summary);
    }
    return stored;
}

void RecentMeetingHistory::publish(QList<RecordingSummary> reviews) {
    reviews_ = std::move(reviews);
    Q_EMIT changed();
}

void RecentMeetingHistory::cancelRefresh() {
    if (!refresh_) return;
    refresh_->token.cancel();
    refresh_.reset();
}

void RecentMeetingHistory::load(const std::optional<QString>& owner) {
    if (owner == ownerId_) return;
    cancelRefresh();
    ++accountRevision_;
    ownerId_ = owner;
    unavailableEventIDs_.clear();
    publish({});
    if (!owner) return;

    const QStringList removed = defaults_.stringList(removedKey(*owner));
    unavailableEventIDs_ = QSet<QString>(removed.begin(), removed.end());

    const std::optional<QByteArray> data = defaults_.data(reviewsKey(*owner));
    if (!data) return;
    std::optional<QList<RecordingSummary>> stored = historyDecode(*data);
    if (!stored) return;
    // A meeting needing attention stays even when its event is hidden: it may hold the only copy
    // of a recording.
    stored->removeIf([this](const RecordingSummary& summary) {
        return summary.isSaved() && unavailableEventIDs_.contains(summary.eventId);
    });
    publish(std::move(*stored));
}

void RecentMeetingHistory::add(const RecordingSummary& summary) {
    if (!ownerId_) return;
    if (summary.isSaved() && unavailableEventIDs_.contains(summary.eventId)) return;
    QList<RecordingSummary> list = reviews_;
    list.removeIf([&](const RecordingSummary& listed) { return listed.id == summary.id; });
    list.prepend(summary);
    publish(std::move(list));
    save();
}

void RecentMeetingHistory::update(const RecordingSummary& summary) {
    const auto it = std::find_if(reviews_.cbegin(), reviews_.cend(),
                                 [&](const RecordingSummary& listed) { return listed.id == summary.id; });
    if (it == reviews_.cend()) return;
    QList<RecordingSummary> list = reviews_;
    list[it - reviews_.cbegin()] = summary;
    publish(std::move(list));
    save();
}

void RecentMeetingHistory::remove(const QString& summaryId) {
    QList<RecordingSummary> list = reviews_;
    if (list.removeIf([&](const RecordingSummary& listed) { return listed.id == summaryId; }) == 0) return;
    publish(std::move(list));
    save();
}

void RecentMeetingHistory::save() {
    if (!ownerId_) return;
    JSONValue::Array stored;
    for (const RecordingSummary& summary : storedOrder(reviews_)) stored.push_back(summary.toJson());
    defaults_.set(reviewsKey(*ownerId_), writeJSON(JSONValue(std::move(stored))));
    QStringList removed(unavailableEventIDs_.begin(), unavailableEventIDs_.end());
    std::sort(removed.begin(), removed.end());
    defaults_.set(removedKey(*ownerId_), removed);
}

bool RecentMeetingHistory::isCurrent(const Refresh& refresh) const {
    return refresh.revision == accountRevision_ && !refresh.token.isCancelled();
}

QCoro::Task<void> RecentMeetingHistory::refreshAvailability() {
    if (!ownerId_ || reviews_.isEmpty()) co_return;
    std::shared_ptr<Refresh> refresh = refresh_;
    if (!refresh) {
        refresh = std::make_shared<Refresh>(accountRevision_);
        refresh_ = refresh;
        // Runs on its own so that the callers waiting for it cannot cut it short.
        spawn(this, runRefresh(refresh), "meeting history refresh");
    }
    if (!refresh->finished.isSet()) co_await refresh->finished;
}

QCoro::Task<void> RecentMeetingHistory::runRefresh(std::shared_ptr<Refresh> refresh) {
    const auto guard = guardOf(this);
    QStringList ids;
    for (const RecordingSummary& summary : reviews_)
        if (!summary.eventId.isEmpty()) ids.append(summary.eventId);
    ids.removeDuplicates();
    std::sort(ids.begin(), ids.end());

    for (qsizetype first = 0; first < ids.size(); first += checkBatchSize) {
        if (!guard || !isCurrent(*refresh)) break;
        // The checks of one batch run side by side (a task starts when it is made); the batch
        // ends when all have come back.
        std::vector<QCoro::Task<std::optional<QString>>> checks;
        for (const QString& id : ids.mid(first, checkBatchSize))
            checks.push_back(historyCheckEvent(api_, id, refresh->token, checkTimeout));
        QSet<QString> gone;
        for (auto& check : checks) {
            if (std::optional<QString> id = co_await std::move(check)) gone.insert(*id);
        }
        if (!guard || !isCurrent(*refresh)) break;
        if (!gone.isEmpty()) applyGone(gone);
    }

    if (guard && refresh_ == refresh) refresh_.reset();
    refresh->finished.set();
}

void RecentMeetingHistory::applyGone(const QSet<QString>& gone) {
    // Only saved meetings leave. An event joins the hidden set once no meeting needing attention
    // remains for it, so such a meeting stays listed, also after a restart.
    QList<RecordingSummary> removed;
    QList<RecordingSummary> kept;
    QSet<QString> stillNeeded;
    for (const RecordingSummary& summary : reviews_) {
        if (gone.contains(summary.eventId) && summary.isSaved()) {
            removed.append(summary);
        } else {
            if (summary.needsAttention()) stillNeeded.insert(summary.eventId);
            kept.append(summary);
        }
    }
    for (const QString& id : gone)
        if (!stillNeeded.contains(id)) unavailableEventIDs_.insert(id);
    publish(std::move(kept));
    save();
    if (onRemoved) onRemoved(removed);
}

} // namespace pemmo

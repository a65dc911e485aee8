// The notifications inbox: pages from the service, realtime arrivals and removals, the unread
// count the status item shows, read marking (optimistic, rolled back on failure) and the snoozes
// kept on this computer.
#include "companion/WorkspaceCompanion.h"

#include <QSet>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/APIError.h"
#include "foundation/PathSegment.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

constexpr double kDefaultSnoozeSeconds = 3600;

JSONObject inboxReadFlag(bool read) {
    return JSONObject{{QStringLiteral("read"), read}};
}

} // namespace

void WorkspaceCompanion::setServerUnread(qint64 count) {
    const qint64 value = std::max<qint64>(count, 0);
    if (serverUnread_ == value) return;
    serverUnread_ = value;
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::loadNotifications(bool more) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    APIClient::Query query{{QStringLiteral("limit"), QString::number(kNotificationPageSize)}};
    if (more && notificationCursor_) query.insert(QStringLiteral("cursor"), *notificationCursor_);
    try {
        QCoro::Task<JSONValue> request = getJSON(QStringLiteral("/notifications"), query);
        const JSONValue reply = co_await std::move(request);
        if (!guard) throw Cancelled();
        // A body that is no object (a proxy's page, nothing at all) would empty the inbox.
        if (!reply.isObject()) throw APIError::invalidResponse();
        std::vector<CompanionRow> rows;
        if (const JSONValue::Array* items = reply["notifications"].asArray()) {
            for (const JSONValue& item : *items)
                if (std::optional<CompanionRow> row = CompanionRow::fromJson(item)) rows.push_back(std::move(*row));
        }
        const std::optional<QString> nextCursor = reply["next_cursor"].stringValue();
        QSet<QString> listed;
        for (const CompanionRow& row : notifications_) listed.insert(row.id);
        const bool overlap = std::any_of(rows.begin(), rows.end(), [&](const CompanionRow& row) { return listed.contains(row.id); });
        if (more) {
            std::vector<CompanionRow> joined = notifications_;
            joined.insert(joined.end(), rows.begin(), rows.end());
            notifications_ = uniqueByID(joined);
            notificationCursor_ = nextCursor;
            notificationsHaveMore_ = nextCursor.has_value();
            notificationsPaged_ = true;
        } else if (overlap && notificationsPaged_ && nextCursor) {
            notifications_ = mergeFirstPage(rows, notifications_);
        } else {
            notifications_ = std::move(rows);
            notificationCursor_ = nextCursor;
            notificationsHaveMore_ = nextCursor.has_value();
            notificationsPaged_ = false;
        }
        inboxRowsChanged();
        if (const std::optional<qint64> count = reply["unread_count"].intValue()) serverUnread_ = *count;
        else if (!more && !notificationsHaveMore_) serverUnread_.reset();
        Q_EMIT changed();
        co_await loadFeedbackRequestStatuses();
    } catch (...) {
        if (guard && generation_ == generation && !inboxLoaded_) {
            inboxLoaded_ = true;
            Q_EMIT changed();
        }
        throw;
    }
    if (guard && generation_ == generation && !inboxLoaded_) {
        inboxLoaded_ = true;
        Q_EMIT changed();
    }
}

void WorkspaceCompanion::receiveNotification(const JSONValue& payload) {
    std::optional<CompanionRow> row = CompanionRow::fromJson(payload);
    if (!row) return;
    // The counts as they stand, taken in place below: a new row costs the same however long the
    // inbox is.
    const double now = nowSeconds();
    const InboxTally& before = inboxTally();
    InboxTally tally = before;
    const bool snoozed = snoozeRunning(row->id, now);
    auto count = [&](const CompanionRow& r, int sign) {
        if (snoozed) {
            tally.snoozed += sign;
        } else {
            tally.unsnoozed += sign;
            if (!isReadNotification(r)) tally.unreadUnsnoozed += sign;
        }
    };
    // A repeated event for a row already counted as unread must not count it twice; the new row
    // replaces the listed one of its id and goes on top.
    bool counted = false;
    const auto listed = std::find_if(notifications_.begin(), notifications_.end(),
                                     [&](const CompanionRow& r) { return r.id == row->id; });
    if (listed != notifications_.end()) {
        counted = !isReadNotification(*listed);
        count(*listed, -1);
        notifications_.erase(listed);
    }
    count(*row, +1);
    const bool unread = !isReadNotification(*row);
    notifications_.insert(notifications_.begin(), std::move(*row));
    inboxRowsChanged();
    tally.revision = inboxRevision_;
    inboxTally_ = tally;
    if (serverUnread_ && !counted && unread) *serverUnread_ += 1;
    Q_EMIT changed();
}

void WorkspaceCompanion::removeNotifications(const QStringList& ids) {
    const QSet<QString> gone(ids.begin(), ids.end());
    const auto before = notifications_.size();
    std::erase_if(notifications_, [&](const CompanionRow& row) { return gone.contains(row.id); });
    if (notifications_.size() == before) return;
    inboxRowsChanged();
    Q_EMIT changed();
}

double WorkspaceCompanion::nowSeconds() const {
    return double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
}

bool WorkspaceCompanion::snoozeRunning(const QString& id, double now) const {
    const auto it = snoozed_.constFind(id);
    return it != snoozed_.constEnd() && *it > now;
}

std::vector<CompanionRow> WorkspaceCompanion::unsnoozedNotifications() const {
    const double now = nowSeconds();
    std::vector<CompanionRow> rows;
    for (const CompanionRow& row : notifications_)
        if (!snoozeRunning(row.id, now)) rows.push_back(row);
    return rows;
}

std::vector<CompanionRow> WorkspaceCompanion::unreadNotifications() const {
    const double now = nowSeconds();
    std::vector<CompanionRow> rows;
    for (const CompanionRow& row : notifications_)
        if (!snoozeRunning(row.id, now) && !isReadNotification(row)) rows.push_back(row);
    return rows;
}

std::vector<CompanionRow> WorkspaceCompanion::snoozedNotifications() const {
    const double now = nowSeconds();
    std::vector<CompanionRow> rows;
    for (const CompanionRow& row : notifications_)
        if (snoozeRunning(row.id, now)) rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(), [this](const CompanionRow& a, const CompanionRow& b) {
        return snoozed_.value(a.id) < snoozed_.value(b.id);
    });
    return rows;
}

const WorkspaceCompanion::InboxTally& WorkspaceCompanion::inboxTally() const {
    // Which snoozes run changes with time alone: the counts hold from when they were taken until
    // the next running snooze ends (and not for a clock set back).
    const double now = nowSeconds();
    InboxTally& tally = inboxTally_;
    if (tally.revision == inboxRevision_ && now >= tally.from && now < tally.until) return tally;
    tally = InboxTally{inboxRevision_, now, std::numeric_limits<double>::infinity()};
    for (const double end : snoozed_) {
        if (end <= now) continue;
        tally.anyRunning = true;
        tally.until = std::min(tally.until, end);
    }
    for (const CompanionRow& row : notifications_) {
        if (tally.anyRunning && snoozeRunning(row.id, now)) {
            ++tally.snoozed;
        } else {
            ++tally.unsnoozed;
            if (!isReadNotification(row)) ++tally.unreadUnsnoozed;
        }
    }
    return tally;
}

int WorkspaceCompanion::snoozedCount() const {
    return inboxTally().snoozed;
}

int WorkspaceCompanion::unsnoozedCount() const {
    return inboxTally().unsnoozed;
}

int WorkspaceCompanion::unreadUnsnoozedCount() const {
    return inboxTally().unreadUnsnoozed;
}

qint64 WorkspaceCompanion::unreadCount() const {
    // Read on every change by the status item: from the kept counts.
    const InboxTally& tally = inboxTally();
    const qint64 local = tally.unreadUnsnoozed;
    if (!serverUnread_ || tally.anyRunning) return local;
    return std::max(*serverUnread_, local);
}

QCoro::Task<void> WorkspaceCompanion::markRead(CompanionRow row) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    std::optional<CompanionRow> previous;
    for (const CompanionRow& listed : notifications_) {
        if (listed.id == row.id) {
            previous = listed;
            break;
        }
    }
    std::optional<CompanionRow> updated;
    if (previous) {
        updated = previous->updating(inboxReadFlag(true));
        for (CompanionRow& listed : notifications_)
            if (listed.id == row.id) listed = *updated;
        inboxRowsChanged();
    }
    bool lowered = false;
    if (serverUnread_ && *serverUnread_ >= 1 && !isReadNotification(row)) {
        *serverUnread_ -= 1;
        lowered = true;
    }
    Q_EMIT changed();
    try {
        QCoro::Task<JSONValue> request = sendJSON(QStringLiteral("/notifications/") + pathSegment(row.id) + QStringLiteral("/read"),
                                                  QStringLiteral("PATCH"), {}, JSONObject());
        co_await std::move(request);
    } catch (...) {
        if (guard && generation_ == generation) {
            // Only rows still as this marking left them: a reload or an event may have changed one.
            if (updated) {
                for (CompanionRow& listed : notifications_)
                    if (listed == *updated) listed = *previous;
                inboxRowsChanged();
            }
            if (lowered && serverUnread_) *serverUnread_ += 1;
            Q_EMIT changed();
        }
        throw;
    }
    if (!guard) throw Cancelled();
    QPointer<WorkspaceCompanion> self(this);
    Work reload = [self]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->loadNotifications(false);
    };
    QCoro::Task<void> job = perform(QStringLiteral("inbox"), std::move(reload));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::markAllRead() {
    std::vector<CompanionRow> rows = unreadNotifications();
    if (rows.empty()) co_return;
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, rows]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->markNotificationsRead(rows);
    };
    QCoro::Task<void> job = perform(QStringLiteral("read-all"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::markNotificationsRead(std::vector<CompanionRow> rows) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    QStringList ids;
    QSet<QString> idSet;
    for (const CompanionRow& row : rows) {
        ids.append(row.id);
        idSet.insert(row.id);
    }
    // The optimistic copies, kept so that a failure undoes only rows nothing else changed since.
    std::vector<std::pair<CompanionRow, CompanionRow>> marked;
    for (CompanionRow& listed : notifications_) {
        if (!idSet.contains(listed.id)) continue;
        CompanionRow updated = listed.updating(inboxReadFlag(true));
        marked.emplace_back(listed, updated);
        listed = std::move(updated);
    }
    inboxRowsChanged();
    qint64 lowered = 0;
    if (serverUnread_) {
        lowered = std::min<qint64>(ids.size(), *serverUnread_);
        if (lowered > 0) *serverUnread_ -= lowered;
    }
    Q_EMIT changed();
    JSONValue::Array idValues;
    for (const QString& id : ids) idValues.emplace_back(id);
    try {
        QCoro::Task<JSONValue> request = sendJSON(QStringLiteral("/notifications/bulk-read"), QStringLiteral("POST"), {},
                                                  JSONObject{{QStringLiteral("notification_ids"), JSONValue(std::move(idValues))}});
        co_await std::move(request);
    } catch (...) {
        if (guard && generation_ == generation) {
            for (CompanionRow& listed : notifications_) {
                for (const auto& [before, after] : marked) {
                    if (listed == after) {
                        listed = before;
                        break;
                    }
                }
            }
            inboxRowsChanged();
            if (lowered > 0 && serverUnread_) *serverUnread_ += lowered;
            Q_EMIT changed();
        }
        throw;
    }
    if (!guard) throw Cancelled();
    QPointer<WorkspaceCompanion> self(this);
    Work reload = [self]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->loadNotifications(false);
    };
    QCoro::Task<void> job = perform(QStringLiteral("inbox"), std::move(reload));
    co_await std::move(job);
}

std::optional<QUrl> WorkspaceCompanion::notificationURL(const CompanionRow& row) const {
    if (const std::optional<QString> link = row.data["action_url"].stringValue()) {
        if (std::optional<QUrl> url = appURL(link)) return url;
    }
    if (const JSONValue::Array* actions = row.data["actions"].asArray()) {
        for (const JSONValue& action : *actions) {
            if (!action.isObject() || action["action_type"].stringValue() != QStringLiteral("navigate")) continue;
            if (const std::optional<QString> link = action["url"].stringValue()) {
                if (std::optional<QUrl> url = appURL(link)) return url;
            }
        }
    }
    const QUrl fallback = webURL(QStringLiteral("/notifications"));
    if (!fallback.isValid()) return std::nullopt;
    return fallback;
}

void WorkspaceCompanion::snoozeNotification(const QString& id, std::optional<QDateTime> until) {
    const double end = until ? double(until->toMSecsSinceEpoch()) / 1000.0 : nowSeconds() + kDefaultSnoozeSeconds;
    snoozed_.insert(id, end);
    inboxRowsChanged();
    writeSnoozes();
    scheduleSnoozeEnd();
    // The reply being written to a notification snoozed away goes with it.
    if (replyNotification_ && replyNotification_->id == id) clearReply();
    Q_EMIT changed();
}

void WorkspaceCompanion::unsnoozeNotification(const QString& id) {
    if (!snoozed_.contains(id)) return;
    snoozed_.remove(id);
    inboxRowsChanged();
    writeSnoozes();
    scheduleSnoozeEnd();
    Q_EMIT changed();
}

void WorkspaceCompanion::writeSnoozes() {
    // Ended snoozes hide nothing: drop them so the stored map does not grow forever.
    const double now = nowSeconds();
    for (auto it = snoozed_.begin(); it != snoozed_.end();) {
        if (*it > now) ++it;
        else it = snoozed_.erase(it);
    }
    if (snoozed_.isEmpty()) {
        defaults_.remove(snoozeKey());
        return;
    }
    QVariantMap stored;
    for (auto it = snoozed_.cbegin(); it != snoozed_.cend(); ++it) stored.insert(it.key(), it.value());
    defaults_.set(snoozeKey(), stored);
}

void WorkspaceCompanion::scheduleSnoozeEnd() {
    snoozeWake_.cancel();
    snoozeWake_ = CancellationToken();
    const double now = nowSeconds();
    std::optional<double> next;
    for (const double end : std::as_const(snoozed_))
        if (end > now && (!next || end < *next)) next = end;
    if (!next) return;
    const auto delay = std::chrono::milliseconds(qint64(std::ceil((*next - now) * 1000.0)));
    fireAfter(this, clock_, delay, snoozeWake_, [this] {
        writeSnoozes();
        scheduleSnoozeEnd();
        Q_EMIT changed();
    }, "snooze end");
}

} // namespace pemmo

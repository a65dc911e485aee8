#include "glance/DayService.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/GlanceJSON.h"
#include "notify/NotificationPoster.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

constexpr std::chrono::seconds kFocusTick{1};
constexpr std::chrono::seconds kRecapCheckInterval{900};
constexpr int kRecapHour = 16;

bool dayUnavailable(const APIError& error) {
    return error.isHttp(403) || error.isHttp(404);
}

int dayStateRank(const QString& state) {
    if (state == u"review") return 0;
    if (state == u"ready") return 1;
    if (state == u"waiting") return 2;
    return 3;
}

// Seconds from `now` to `end`, rounded to the nearest whole second (halves away from zero).
qint64 daySecondsLeft(const QDateTime& end, const QDateTime& now) {
    return std::llround(double(now.msecsTo(end)) / 1000.0);
}

} // namespace

double DayService::FocusSession::progress(const QDateTime& now) const {
    const qint64 planned = startedAt.secsTo(endsAt);
    if (planned <= 0) return 1;
    const qint64 left = std::max<qint64>(0, daySecondsLeft(endsAt, now));
    return 1.0 - double(left) / double(planned);
}

DayService::DayService(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), defaults_(defaults), clock_(clock) {}

DayService::~DayService() {
    focusToken_.cancel();
    recapToken_.cancel();
}

void DayService::clearFinishedFocus() {
    if (!finishedFocus_) return;
    finishedFocus_.reset();
    Q_EMIT changed();
}

QString DayService::recapKey() const {
    return QStringLiteral("pemmo.recap.notified.") + userID_.value_or(QString()) + u'.' + workspaceID_.value_or(QString());
}

QString DayService::zoneID() const {
    return QString::fromUtf8(timeZone().id());
}

void DayService::bind(std::optional<QString> userID, std::optional<QString> workspaceID) {
    if (userID == userID_ && workspaceID == workspaceID_) return;
    ++generation_;
    userID_ = std::move(userID);
    workspaceID_ = std::move(workspaceID);
    actions_.clear();
    actionsUnavailable_ = false;
    outreachDue_ = 0;
    recapAvailable_ = false;
    busy_.clear();
    error_.reset();
    lastRefreshed_.reset();
    finishFocus(false);
    finishedFocus_.reset();
    recapToken_.cancel();
    recapToken_ = CancellationToken();
    if (userID_) spawn(this, recapLoop(recapToken_), "day recap check");
    Q_EMIT changed();
}

QCoro::Task<void> DayService::recapLoop(CancellationToken token) {
    auto guard = guardOf(this);
    while (!token.isCancelled()) {
        co_await clock_.sleep(kRecapCheckInterval, token);
        if (!guard || token.isCancelled()) co_return;
        co_await checkRecap(clock_.now());
        if (!guard) co_return;
    }
}

QCoro::Task<void> DayService::refresh() {
    auto guard = guardOf(this);
    Operation actions = [this](quint64 generation) { return loadActions(generation); };
    Operation outreach = [this](quint64 generation) { return loadOutreachDue(generation); };
    // Eager tasks: the three requests are in flight together.
    QCoro::Task<void> first = perform(QStringLiteral("actions"), std::move(actions));
    QCoro::Task<void> second = perform(QStringLiteral("outreach"), std::move(outreach));
    QCoro::Task<void> third = checkRecap(clock_.now());
    co_await std::move(first);
    co_await std::move(second);
    co_await std::move(third);
    if (!guard) co_return;
    lastRefreshed_ = clock_.now();
    Q_EMIT changed();
}

QCoro::Task<void> DayService::perform(QString key, Operation operation) {
    auto guard = guardOf(this);
    if (busy_.contains(key) || !userID_) co_return;
    const quint64 generation = generation_;
    busy_.insert(key);
    error_.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await operation(generation);
    } catch (const Cancelled&) {
    } catch (const Failure& error) {
        failure = error.localizedDescription();
    }
    if (!guard || generation != generation_) co_return;
    if (failure) error_ = failure;
    busy_.remove(key);
    Q_EMIT changed();
}

QCoro::Task<QByteArray> DayService::request(QString method, QString path, APIClient::Query query,
                                            std::optional<JSONValue> body, quint64 generation) {
    auto guard = guardOf(this);
    if (!userID_) throw APIError::unauthenticated();
    APIClient::Request request(std::move(method), std::move(path), std::move(query));
    if (body) request.withBody(writeJSON(*body), QStringLiteral("application/json"));
    request.timeout = std::chrono::seconds(30);
    QPointer<DayService> self(this);
    request.isStillAuthorized = [self, generation]() -> QCoro::Task<bool> {
        co_return self && self->generation_ == generation;
    };
    APIClient::Reply reply = co_await api_.send(std::move(request), true);
    if (!guard || generation_ != generation) throw Cancelled();
    co_return reply.body;
}

QCoro::Task<JSONValue> DayService::getJSON(QString path, APIClient::Query query, quint64 generation) {
    const QByteArray body = co_await request(QStringLiteral("GET"), std::move(path), std::move(query), std::nullopt, generation);
    // A 2xx that is not JSON (a proxy's page, a cut body) is a failure, not an empty day: the
    // data already shown stays.
    std::optional<JSONValue> json = parseJSON(body);
    if (!json) throw APIError::invalidResponse();
    co_return *json;
}

QCoro::Task<void> DayService::loadActions(quint64 generation) {
    auto guard = guardOf(this);
    APIClient::Query query{{QStringLiteral("timezone"), zoneID()}};
    JSONValue reply;
    try {
        reply = co_await getJSON(QStringLiteral("/dashboard/actions"), std::move(query), generation);
    } catch (const APIError& error) {
        if (!dayUnavailable(error)) throw;
        if (guard && generation == generation_) {
            actions_.clear();
            actionsUnavailable_ = true;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!guard) co_return;
    const JSONValue::Array* items = reply["actions"].asArray();
    if (!items) items = reply["items"].asArray();
    QList<DailyAction> actions;
    if (items) {
        const QTimeZone zone = timeZone();
        for (const JSONValue& item : *items) {
            std::optional<DailyAction> action = DailyAction::parse(item, zone);
            if (action && action->state != u"done") actions.append(std::move(*action));
        }
    }
    std::stable_sort(actions.begin(), actions.end(), &DayService::actionOrder);
    actions_ = std::move(actions);
    actionsUnavailable_ = false;
    Q_EMIT changed();
}

bool DayService::actionOrder(const DailyAction& a, const DailyAction& b) {
    const int ra = dayStateRank(a.state);
    const int rb = dayStateRank(b.state);
    if (ra != rb) return ra < rb;
    if (a.dueDate == b.dueDate) return false;
    if (!a.dueDate) return false;
    if (!b.dueDate) return true;
    return *a.dueDate < *b.dueDate;
}

QCoro::Task<void> DayService::loadOutreachDue(quint64 generation) {
    auto guard = guardOf(this);
    JSONValue reply;
    try {
        reply = co_await getJSON(QStringLiteral("/cadences/queue/count"), {}, generation);
    } catch (const APIError& error) {
        if (!dayUnavailable(error)) throw;
        if (guard && generation == generation_) {
            outreachDue_ = 0;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!guard) co_return;
    const std::optional<qint64> due = reply["due_count"].intValue();
    outreachDue_ = due ? int(std::clamp<qint64>(*due, 0, INT_MAX)) : 0;
    Q_EMIT changed();
}

QCoro::Task<void> DayService::checkRecap(QDateTime now) {
    if (now.toTimeZone(timeZone()).time().hour() < kRecapHour) {
        if (recapAvailable_) {
            recapAvailable_ = false;
            Q_EMIT changed();
        }
        co_return;
    }
    Operation load = [this, now](quint64 generation) { return loadRecap(now, generation); };
    co_await perform(QStringLiteral("recap"), std::move(load));
}

QCoro::Task<void> DayService::loadRecap(QDateTime now, quint64 generation) {
    auto guard = guardOf(this);
    APIClient::Query query{{QStringLiteral("timezone"), zoneID()}, {QStringLiteral("availability_only"), QStringLiteral("true")}};
    JSONValue reply;
    try {
        reply = co_await getJSON(QStringLiteral("/dashboard/day-recap"), std::move(query), generation);
    } catch (const APIError& error) {
        if (!dayUnavailable(error)) throw;
        if (guard && generation == generation_) {
            recapAvailable_ = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!guard) co_return;
    recapAvailable_ = reply.isObject() && jsonTruth(reply["available"]);
    Q_EMIT changed();
    if (!recapAvailable_) co_return;
    // Without a date from the service the user's own day counts, not UTC's: west of UTC the UTC
    // date turns during the local evening and would announce the same recap twice.
    const QString date = reply["date"].stringValue().value_or(now.toTimeZone(timeZone()).date().toString(Qt::ISODate));
    const QString key = recapKey();
    if (defaults_.string(key) == date) co_return;
    defaults_.set(key, date);
    if (onRecapReady) onRecapReady();
}

QCoro::Task<void> DayService::snooze(DailyAction item, std::optional<QDateTime> until) {
    const QDateTime end = until.value_or(tomorrowMorning(clock_.now(), timeZone()));
    const QString key = QStringLiteral("snooze-") + item.id;
    Operation send = [this, item = std::move(item), end](quint64 generation) { return sendSnooze(item, end, generation); };
    co_await perform(key, std::move(send));
}

QCoro::Task<void> DayService::sendSnooze(DailyAction item, QDateTime until, quint64 generation) {
    auto guard = guardOf(this);
    JSONValue body = JSONValue::object({{QStringLiteral("item_id"), item.id}, {QStringLiteral("until"), formatISODateFractional(until)}});
    co_await request(QStringLiteral("PUT"), QStringLiteral("/dashboard/actions/snooze"), {}, std::move(body), generation);
    if (!guard) co_return;
    actions_.removeIf([&item](const DailyAction& action) { return action.id == item.id; });
    Q_EMIT changed();
}

QDateTime DayService::tomorrowMorning(const QDateTime& date, const QTimeZone& zone) {
    const QDate day = date.toTimeZone(zone).date().addDays(1);
    if (!day.isValid()) return date;
    // From 09:00 on, the first wall time that exists that day (a clock change can skip 09:00).
    for (int minute = 9 * 60; minute < 24 * 60; ++minute) {
        const QTime wall(minute / 60, minute % 60);
        QDateTime candidate(day, wall, zone);
        if (!candidate.isValid()) continue;
        const QDateTime local = candidate.toTimeZone(zone);
        if (local.date() != day || local.time() != wall) continue;
        // A wall time that occurs twice: the earlier instant.
        for (const int back : {7200, 3600, 1800}) {
            const QDateTime earlier = candidate.addSecs(-back).toTimeZone(zone);
            if (earlier.date() == day && earlier.time() == wall) return candidate.addSecs(-back).toUTC();
        }
        return candidate.toUTC();
    }
    return QDateTime(day, QTime(0, 0), zone).toUTC();
}

void DayService::startFocus(int minutes, std::optional<QString> title) {
    const QDateTime start = clock_.now();
    finishedFocus_.reset();
    const int length = std::max(1, minutes);
    focus_ = FocusSession{std::move(title), start, start.addSecs(qint64(length) * 60)};
    focusToken_.cancel();
    focusToken_ = CancellationToken();
    spawn(this, focusLoop(focusToken_), "focus tick");
    if (onFocusChanged) onFocusChanged(focus_);
    Q_EMIT changed();
}

QCoro::Task<void> DayService::focusLoop(CancellationToken token) {
    auto guard = guardOf(this);
    while (!token.isCancelled()) {
        co_await clock_.sleep(kFocusTick, token);
        if (!guard || token.isCancelled()) co_return;
        tick();
    }
}

void DayService::tick() {
    if (!focus_) return;
    if (daySecondsLeft(focus_->endsAt, clock_.now()) <= 0) finishFocus(true);
    else Q_EMIT changed();
}

void DayService::finishFocus(bool notify) {
    focusToken_.cancel();
    const std::optional<FocusSession> ended = std::exchange(focus_, std::nullopt);
    if (onFocusChanged) onFocusChanged(std::nullopt);
    if (notify && ended) {
        finishedFocus_ = ended;
        const bool chime = (!chimeAllowed || chimeAllowed()) && bool(playChime);
        if (chime) playChime();
        postFocusNotice(*ended, chime);
    }
    Q_EMIT changed();
}

void DayService::postFocusNotice(const FocusSession& session, bool chimePlayed) {
    if (!poster) return;
    NotificationRequest content;
    content.identifier = QStringLiteral("focus-") + QString::number(session.startedAt.toSecsSinceEpoch());
    content.title = L10n::string(QStringLiteral("Focus session done"));
    content.body = focusSessionSummary(session);
    content.sound = chimePlayed ? NotificationSound::None : NotificationSound::Default;
    poster->post(content.identifier, content);
}

QString focusSessionSummary(const DayService::FocusSession& session) {
    const qint64 minutes = session.startedAt.secsTo(session.endsAt) / 60;
    const QLocale locale(L10n::language());
    if (session.title)
        return L10n::format(L10n::string(QStringLiteral("%@ · %lld minutes")), {*session.title, locale.toString(minutes)});
    return L10n::format(L10n::string(QStringLiteral("%lld minutes of focus. Nice.")), {locale.toString(minutes)});
}

QString snoozedUntilLabel(const QDateTime& end, const QDateTime& now, const QTimeZone& zone) {
    const QDateTime localEnd = end.toTimeZone(zone);
    const QDate endDay = localEnd.date();
    const QDate today = now.toTimeZone(zone).date();
    const QString time = formatLocaleTime(QLocale(), localEnd.time());
    if (endDay == today) return L10n::format(L10n::string(QStringLiteral("Snoozed until %@")), {time});
    if (endDay == today.addDays(1)) return L10n::format(L10n::string(QStringLiteral("Snoozed until %@ tomorrow")), {time});
    // The month and day of the end's own day, whatever the process's zone.
    const QString day = formatMonthDay(QDateTime(endDay, QTime(12, 0)));
    return L10n::format(L10n::string(QStringLiteral("Snoozed until %@")), {day});
}

} // namespace pemmo

#include "meetings/CalendarService.h"

#include <QTimer>
#include <algorithm>
#include <exception>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/Formatting.h"
#include "foundation/PathSegment.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

CalendarService::CalendarService(APIClient& api, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), clock_(clock) {}

CalendarService::~CalendarService() {
    if (inFlight_) inFlight_->cancel();
}

// ---- Refreshing -----------------------------------------------------------------------------------

void CalendarService::startAutoRefresh() {
    refresh();
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::VeryCoarseTimer);
        connect(timer_, &QTimer::timeout, this, &CalendarService::refreshIfStale);
    }
    timer_->start(timerPeriod);
}

bool CalendarService::isAutoRefreshing() const {
    return timer_ && timer_->isActive();
}

void CalendarService::refresh() {
    if (onRefresh) onRefresh();
    if (inFlight_) inFlight_->cancel();
    CancellationToken token;
    inFlight_ = token;
    const quint64 loadId = ++currentLoad_;
    spawn(this, load(loadId, std::move(token)), "calendar load");
}

void CalendarService::stop() {
    if (timer_) timer_->stop();
    if (inFlight_) inFlight_->cancel();
}

void CalendarService::reset() {
    stop();
    today_.clear();
    readiness_.reset();
    lastError_.reset();
    lastRefreshed_.reset();
    isLoading_ = false;
    Q_EMIT changed();
}

void CalendarService::refreshIfStale() {
    const QDateTime now = clock_.now();
    const bool busy = std::any_of(today_.cbegin(), today_.cend(), [&now](const CalendarEvent& event) {
        const qint64 untilStart = now.msecsTo(event.startTime);
        const bool soon = untilStart > 0 && untilStart <= std::chrono::milliseconds(soonHorizon).count();
        const bool underway = event.startTime <= now && now < event.endTime;
        return soon || underway;
    });
    if (!lastRefreshed_) {
        refresh();
        return;
    }
    const qint64 age = lastRefreshed_->msecsTo(now);
    const auto limit = std::chrono::milliseconds(busy ? busyStaleness : idleStaleness);
    if (age > limit.count()) refresh();
}

// ---- One load ---------------------------------------------------------------------------------------

std::pair<QDateTime, QDateTime> CalendarService::dayWindow(const QDateTime& now) {
    // Local time follows the system's zone as it is now, so a changed zone takes effect at the
    // next load.
    const QDate date = now.toLocalTime().date();
    return {date.startOfDay(Qt::LocalTime).toUTC(), date.addDays(1).startOfDay(Qt::LocalTime).toUTC()};
}

QList<CalendarEvent> CalendarService::dayOf(const QList<CalendarEvent>& events, const QDateTime& windowStart,
                                            const QDateTime& windowEnd) {
    QList<CalendarEvent> day;
    for (const CalendarEvent& event : events) {
        if (event.isCancelled()) continue;
        if (event.endTime > windowStart && event.startTime < windowEnd) day.append(event);
    }
    std::stable_sort(day.begin(), day.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startTime < b.startTime; });
    return day;
}

QCoro::Task<QList<CalendarEvent>> CalendarService::fetchEvents(QDateTime start, QDateTime end, CancellationToken token) {
    APIClient& api = api_;
    APIClient::Query query;
    query.insert(QStringLiteral("start_date"), formatISODateFractional(start));
    query.insert(QStringLiteral("end_date"), formatISODateFractional(end));
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/calendar/events"), std::move(query));
    request.timeout = requestTimeout;
    const APIClient::Reply reply = co_await api.send(std::move(request), true, std::move(token));
    auto decoded = decodeResponse<EventsResponse>(reply.body);
    if (!decoded) throw decoded.error();
    co_return std::move(decoded->events);
}

QCoro::Task<RecordingReadiness> CalendarService::fetchReadiness(CancellationToken token) {
    APIClient& api = api_;
    co_return co_await api.getDecoded<RecordingReadiness>(QStringLiteral("/calendar/recording-readiness"), {},
                                                          std::move(token));
}

QCoro::Task<void> CalendarService::load(quint64 loadId, CancellationToken token) {
    auto guard = guardOf(this);
    isLoading_ = true;
    Q_EMIT changed();
    const auto [windowStart, windowEnd] = dayWindow(clock_.now());

    // Both requests run at once; the events' failure is the one reported when both fail.
    const CancellationToken readinessToken = token.child();
    auto eventsTask = fetchEvents(windowStart, windowEnd, token.child());
    auto readinessTask = fetchReadiness(readinessToken);
    std::optional<QList<CalendarEvent>> events;
    std::optional<RecordingReadiness> readiness;
    std::exception_ptr failure;
    try {
        events = co_await std::move(eventsTask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        readinessToken.cancel();
        try {
            co_await std::move(readinessTask);
        } catch (...) {
        }
    } else {
        try {
            readiness = co_await std::move(readinessTask);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!guard) co_return;

    if (failure) {
        std::optional<QString> description;
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
        } catch (const Failure& error) {
            description = error.localizedDescription();
        } catch (const std::exception& error) {
            pemmoWarning(logCalendar) << "refresh failed unexpectedly:" << Private(QString::fromUtf8(error.what()));
        }
        // An error that arrives after the load was cancelled is the cancellation's doing.
        if (description && !token.isCancelled()) {
            pemmoWarning(logCalendar).noquote() << "refresh failed:" << Private(*description);
            lastError_ = description;
            Q_EMIT changed();
        }
        finishLoad(loadId);
        co_return;
    }
    if (token.isCancelled()) {
        finishLoad(loadId);
        co_return;
    }

    today_ = dayOf(*events, windowStart, windowEnd);
    readiness_ = std::move(readiness);
    lastError_.reset();
    lastRefreshed_ = clock_.now();
    Q_EMIT changed();
    finishLoad(loadId);
}

void CalendarService::setReadiness(std::optional<RecordingReadiness> readiness) {
    if (readiness_ == readiness) return;
    readiness_ = std::move(readiness);
    Q_EMIT changed();
}

void CalendarService::finishLoad(quint64 loadId) {
    // A load that a newer one replaced leaves the flag to the newer one.
    if (loadId != currentLoad_ || !isLoading_) return;
    isLoading_ = false;
    Q_EMIT changed();
}

// ---- Reading and single requests -------------------------------------------------------------------

std::optional<CalendarEvent> CalendarService::event(const QString& eventId) const {
    for (const CalendarEvent& event : today_)
        if (event.eventId == eventId) return event;
    return std::nullopt;
}

std::optional<CalendarEvent> CalendarService::nextEvent(const QSet<QString>& skipping, const QDateTime& at) const {
    QList<const CalendarEvent*> candidates;
    for (const CalendarEvent& event : today_)
        if (!event.allDay.value_or(false) && !skipping.contains(event.eventId)) candidates.append(&event);
    for (const CalendarEvent* event : candidates)
        if (event->startTime <= at && at < event->endTime) return *event;
    for (const CalendarEvent* event : candidates)
        if (event->startTime > at) return *event;
    return std::nullopt;
}

QCoro::Task<CalendarEvent> CalendarService::fetchEvent(QString eventId) {
    const QString segment = pathSegment(eventId);
    // An empty identifier would name the list itself.
    if (segment.isEmpty()) throw APIError::transport(TransportError::badURL());
    APIClient& api = api_;
    co_return co_await api.getDecoded<CalendarEvent>(QStringLiteral("/calendar/events/") + segment);
}

QCoro::Task<std::optional<CalendarEvent>> CalendarService::findEvent(QString eventId) {
    std::optional<CalendarEvent> cached = event(eventId);
    if (cached) co_return cached;
    try {
        CalendarEvent fetched = co_await fetchEvent(eventId);
        co_return std::optional<CalendarEvent>(std::move(fetched));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> CalendarService::setRecordVideo(bool value) {
    auto guard = guardOf(this);
    JSONObject body;
    body.insert(QStringLiteral("record_video"), JSONValue(value));
    const JSONValue json(std::move(body));
    co_await api_.sendJSON(QStringLiteral("/calendar/recording-preferences"), json, QStringLiteral("PATCH"));
    if (!guard) co_return;
    if (!readiness_ || !readiness_->videoCapture) co_return;
    VideoCaptureConfig& video = *readiness_->videoCapture;
    video.preference = value;
    video.enabled = video.available && value;
    Q_EMIT changed();
}

} // namespace pemmo

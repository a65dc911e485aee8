#pragma once
// The signed-in user's calendar events of the current local day and the workspace's recording
// readiness, kept fresh from the service: on a 60 s timer when stale (55 s on a busy day, 290 s
// otherwise) and on demand. Also looks up single events, tells which meeting is on now or next,
// and saves the user's record-video preference.
//
// Main thread only. Every load is a task of its own with its own cancellation token; a newer
// refresh cancels the older load, which then publishes nothing.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "records/CalendarEvent.h"
#include "records/RecordingReadiness.h"
#include "platform/Async.h"
#include "platform/Clock.h"

class QTimer;

namespace pemmo {

class APIClient;

class CalendarService final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds timerPeriod{60};
    // An event starting within this time makes the day busy.
    static constexpr std::chrono::seconds soonHorizon{900};
    static constexpr std::chrono::seconds busyStaleness{55};
    static constexpr std::chrono::seconds idleStaleness{290};
    static constexpr std::chrono::seconds requestTimeout{30};

    explicit CalendarService(APIClient& api, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~CalendarService() override;

    // ---- Published state (changed() after every publication).
    // Today's events from the last successful load: cancelled ones removed, sorted by start.
    const QList<CalendarEvent>& today() const { return today_; }
    const std::optional<RecordingReadiness>& readiness() const { return readiness_; }
    // The user-facing text of the last failed load; cleared by a successful one.
    const std::optional<QString>& lastError() const { return lastError_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QDateTime>& lastRefreshed() const { return lastRefreshed_; }

    // Publishes a readiness known without a load (sample views show a workspace's policy with it).
    void setReadiness(std::optional<RecordingReadiness> readiness);

    // Called at the start of every refresh().
    std::function<void()> onRefresh;

    // A load now, and the 60 s timer (replacing a running one).
    void startAutoRefresh();
    // Cancels the running load and starts a new one; returns at once.
    void refresh();
    // Ends the timer and cancels the running load.
    void stop();
    // stop(), then clears the published state so the next user starts from empty.
    void reset();
    // The timer's check: refreshes when the day was never loaded or the last success is stale.
    void refreshIfStale();
    bool isAutoRefreshing() const;

    // The first event of today with this identifier; no request.
    std::optional<CalendarEvent> event(const QString& eventId) const;
    // The timed event on at `at`, else the next to start; all-day events and `skipping` are
    // passed over.
    std::optional<CalendarEvent> nextEvent(const QSet<QString>& skipping, const QDateTime& at) const;

    // GET one event from the service (today() is left alone). Throws APIError.
    QCoro::Task<CalendarEvent> fetchEvent(QString eventId);
    // Today's event with this identifier, else the service's; absent when the request fails.
    QCoro::Task<std::optional<CalendarEvent>> findEvent(QString eventId);
    // Saves the record-video preference, then updates the readiness' video settings locally.
    // Throws APIError and changes nothing on failure.
    QCoro::Task<void> setRecordVideo(bool value);

    // The current local day around `now` in the system's time zone as it is at this moment:
    // its start and the next day's start (23 or 25 hours apart across a clock change), in UTC.
    static std::pair<QDateTime, QDateTime> dayWindow(const QDateTime& now);
    // The window's events: cancelled dropped, only those overlapping, stably sorted by start.
    static QList<CalendarEvent> dayOf(const QList<CalendarEvent>& events, const QDateTime& windowStart,
                                      const QDateTime& windowEnd);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(quint64 loadId, CancellationToken token);
    QCoro::Task<QList<CalendarEvent>> fetchEvents(QDateTime start, QDateTime end, CancellationToken token);
    QCoro::Task<RecordingReadiness> fetchReadiness(CancellationToken token);
    void finishLoad(quint64 loadId);

    APIClient& api_;
    Clock& clock_;
    QList<CalendarEvent> today_;
    std::optional<RecordingReadiness> readiness_;
    std::optional<QString> lastError_;
    bool isLoading_ = false;
    std::optional<QDateTime> lastRefreshed_;
    QTimer* timer_ = nullptr;
    std::optional<CancellationToken> inFlight_;
    quint64 currentLoad_ = 0;
};

} // namespace pemmo

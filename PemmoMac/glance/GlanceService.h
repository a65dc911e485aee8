#pragma once
// The glance: the quarter's quota attainment, the user's open deals, the reply signals waiting for
// the user and the day's cadence steps, with the row actions of the work queue.
//
// Contract: one instance for the application, created with the shared REST client, bound to the
// signed-in user and workspace with bind() (no user after sign-out) and refreshed by its owner.
// refresh() runs the four loads together; each publishes its own result when it ends and never
// fails outward. Every binding has its own generation: results, failures and restores of another
// generation are dropped, and a refresh running for an old binding does not hold up the new one.
// The row actions change the lists at once, send one request, and put the row back with error()
// when it fails; a row whose id is in busy() takes no second action.
//
// Threads: main thread only; members are guarded across awaits.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "foundation/APIClient.h"
#include "glance/GlanceDeal.h"
#include "glance/QuotaSnapshot.h"
#include "glance/WorkQueueRows.h"
#include "platform/Clock.h"

namespace pemmo {

class GlanceService final : public QObject {
    Q_OBJECT

public:
    explicit GlanceService(APIClient& api, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~GlanceService() override;

    // ---- Published state (changed() after any change).
    const std::optional<QuotaSnapshot>& quota() const { return quota_; }
    const QList<GlanceDeal>& deals() const { return deals_; }
    bool dealsLoaded() const { return dealsLoaded_; }
    const QList<WorkSignal>& signals() const { return signals_; }
    int signalCount() const { return signalCount_; }
    bool signalsLoaded() const { return signalsLoaded_; }
    const QList<WorkStep>& steps() const { return steps_; }
    int stepsDue() const { return stepsDue_; }
    bool stepsLoaded() const { return stepsLoaded_; }
    // The ids of the rows with an action in flight.
    const QSet<QString>& busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QDateTime>& lastRefreshed() const { return lastRefreshed_; }
    // The sum of the published deals' values (a missing one counts 0).
    double pipelineTotal() const;
    // The workspace's currency code: the published quota's, else the last one the workspace
    // settings named for this binding, else "USD".
    QString currency() const;

    // The user's time zone, read at each use. The application keeps the default: the desktop's
    // zone is the user's (tests pin one).
    std::function<QTimeZone()> timeZone = [] { return QTimeZone::systemTimeZone(); };

    void bind(std::optional<QString> userID, std::optional<QString> workspaceID);
    // Loads quota, deals, signals and steps together. Does nothing without a user or while a
    // refresh of the same binding runs. Clears error() when it starts.
    QCoro::Task<void> refresh();

    // GET `path`, read as JSON; a body that is not JSON fails with APIError::invalidResponse.
    // Fails with Cancelled once `generation` is no longer the binding's.
    QCoro::Task<JSONValue> get(QString path, APIClient::Query query, quint64 generation);
    // A write with a JSON object body; the reply body is not read.
    QCoro::Task<void> send(QString path, JSONValue body, QString method, quint64 generation);
    // 403 and 404: the data is not offered to this user.
    static bool isUnavailable(const std::exception& failure);

    // Done (snooze false) or snooze until tomorrow 09:00 (true) of a signal row. Snooze applies
    // to reply rows only: on any other row it does nothing (their requests end the signal for
    // good). A row without its identifier member stays, with the invalid-reply text in error().
    QCoro::Task<void> resolveSignal(WorkSignal row, bool snooze);
    // Completes a cadence step under the service's step-number check; true when accepted.
    QCoro::Task<bool> completeStep(WorkStep step);
    using StepOperation = std::function<QCoro::Task<void>(quint64 generation)>;
    // The frame of one step request: busy key, optimistic removal, restore on failure.
    QCoro::Task<bool> runStepAction(WorkStep step, StepOperation operation);

    // Published state set directly, without loading: the sample states of the gallery and of the
    // views' tests.
    struct Sample {
        std::optional<QuotaSnapshot> quota;
        QList<GlanceDeal> deals;
        QList<WorkSignal> signals;
        int signalCount = 0;
        QList<WorkStep> steps;
        int stepsDue = 0;
        QSet<QString> busy;
        std::optional<QString> error;
        bool loaded = true;
    };
    void showSample(Sample sample);

    // The generation of the current binding (for callers of get/send).
    quint64 generation() const { return generation_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<APIClient::Reply> sendRequest(APIClient::Request request, quint64 generation);
    QCoro::Task<void> loadQuota(quint64 generation);
    QCoro::Task<std::optional<JSONValue>> loadForecast(QString period, quint64 generation);
    QCoro::Task<std::optional<QString>> loadWorkspaceCurrency(quint64 generation);
    QCoro::Task<void> loadDeals(quint64 generation);
    QCoro::Task<void> loadSignals(quint64 generation);
    QCoro::Task<void> loadSteps(quint64 generation);
    void publishFailure(const std::exception& failure);

    APIClient& api_;
    Clock& clock_;
    std::optional<QuotaSnapshot> quota_;
    std::optional<QString> workspaceCurrency_;
    QList<GlanceDeal> deals_;
    bool dealsLoaded_ = false;
    QList<WorkSignal> signals_;
    int signalCount_ = 0;
    bool signalsLoaded_ = false;
    QList<WorkStep> steps_;
    int stepsDue_ = 0;
    bool stepsLoaded_ = false;
    QSet<QString> busy_;
    std::optional<QString> error_;
    std::optional<QDateTime> lastRefreshed_;
    quint64 generation_ = 1;
    std::optional<QString> userID_;
    std::optional<QString> workspaceID_;
    // The generation whose refresh runs, if any.
    std::optional<quint64> refreshing_;
};

} // namespace pemmo

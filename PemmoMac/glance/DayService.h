#pragma once
// The user's day: the open daily actions in day order with their snooze, the number of outreach
// steps due, whether the day recap is ready (told once per date), and the focus session.
//
// Contract: one instance for the application, created with the shared REST client and the user
// defaults, bound to the signed-in user and workspace with bind() (no user after sign-out). Every
// load and snooze runs as a keyed operation: a key already in busy() is skipped, and the failure
// text of the last failed one is error(). A reply is applied only while the binding that sent it
// is still the current one; bind() drops whatever is in flight.
//
// Threads: main thread only. The 1 s focus tick and the 900 s recap check are sleeps on the
// injected Clock, started by startFocus() and bind() and cancelled by finishFocus() and the next
// bind(). Members are guarded across awaits; the service may go away while requests run.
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
#include "glance/DailyAction.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

class NotificationPoster;
class UserDefaults;

class DayService final : public QObject {
    Q_OBJECT

public:
    struct FocusSession {
        std::optional<QString> title;
        QDateTime startedAt;
        QDateTime endsAt;

        // How much of the session has passed at `now`: 0 at the start, 1 at the end and after
        // it (and for a session without length).
        double progress(const QDateTime& now) const;
        bool operator==(const FocusSession&) const = default;
    };

    DayService(APIClient& api, UserDefaults& defaults, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~DayService() override;

    // ---- Published state (changed() after any change).
    const QList<DailyAction>& actions() const { return actions_; }
    // The service refused or does not offer the day's actions to this user (403, 404).
    bool actionsUnavailable() const { return actionsUnavailable_; }
    int outreachDue() const { return outreachDue_; }
    bool recapAvailable() const { return recapAvailable_; }
    // "actions", "outreach", "recap", "snooze-<id>" while they run.
    const QSet<QString>& busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<FocusSession>& focus() const { return focus_; }
    const std::optional<FocusSession>& finishedFocus() const { return finishedFocus_; }
    // The end card of a finished session was dismissed.
    void clearFinishedFocus();
    const std::optional<QDateTime>& lastRefreshed() const { return lastRefreshed_; }

    // ---- Hooks set at wiring.
    // Whether the chime may sound at the end of a session (true until replaced).
    std::function<bool()> chimeAllowed = [] { return true; };
    // Plays the focus chime.
    std::function<void()> playChime;
    // Every start (the session) and every end (none) of a focus session.
    std::function<void(const std::optional<FocusSession>&)> onFocusChanged;
    // The day recap became available: once per date and account.
    std::function<void()> onRecapReady;
    // Where the end-of-session notice goes; none: no notice.
    NotificationPoster* poster = nullptr;
    // The user's time zone, read at each use. The application keeps the default: the desktop's
    // zone is the user's (tests pin one).
    std::function<QTimeZone()> timeZone = [] { return QTimeZone::systemTimeZone(); };

    // ---- Operations.
    // Switches to a user and workspace; the same pair again changes nothing.
    void bind(std::optional<QString> userID, std::optional<QString> workspaceID);
    // Loads the actions and the outreach count and checks the recap, together; never fails.
    QCoro::Task<void> refresh();
    // Snoozes `item` until `until` (default: tomorrowMorning of now); on success every action with
    // its id leaves the list. Never fails: the failure text goes to error().
    QCoro::Task<void> snooze(DailyAction item, std::optional<QDateTime> until = std::nullopt);
    // Before 16:00 local time: recapAvailable() false, no request. From then on: asks the
    // service, and tells onRecapReady the first time a date's recap is available.
    QCoro::Task<void> checkRecap(QDateTime now);

    // Pictures and widget tests only: the day as a service would have published it.
    void injectDay(QList<DailyAction> actions, bool recapAvailable, std::optional<QString> error, QSet<QString> busy,
                   std::optional<FocusSession> finished) {
        actions_ = std::move(actions);
        recapAvailable_ = recapAvailable;
        error_ = std::move(error);
        busy_ = std::move(busy);
        finishedFocus_ = std::move(finished);
        Q_EMIT changed();
    }

    // Starts a session of `minutes` (at least 1), replacing a running one without notice.
    void startFocus(int minutes, std::optional<QString> title = std::nullopt);
    // Ends the running session; with `notify` (only the tick's end) publishes it as finished,
    // plays the chime when allowed and posts the notice.
    void finishFocus(bool notify);

    // The key under which the date of the last recap notice is kept.
    QString recapKey() const;

    // 09:00 of the day after `date` in `zone`: the first existing time from 09:00 on, the earlier
    // of two repeated ones.
    static QDateTime tomorrowMorning(const QDateTime& date, const QTimeZone& zone);
    // The day order: "review", "ready", "waiting", then any other state; within one, the earlier
    // due date first, undated last.
    static bool actionOrder(const DailyAction& a, const DailyAction& b);

Q_SIGNALS:
    void changed();

private:
    using Operation = std::function<QCoro::Task<void>(quint64 generation)>;
    QCoro::Task<void> perform(QString key, Operation operation);
    // One request of the service; the reply body. Fails with Cancelled when the binding changed.
    QCoro::Task<QByteArray> request(QString method, QString path, APIClient::Query query,
                                    std::optional<JSONValue> body, quint64 generation);
    // GET read as JSON: a reply that is not JSON fails with APIError::invalidResponse.
    QCoro::Task<JSONValue> getJSON(QString path, APIClient::Query query, quint64 generation);
    QCoro::Task<void> loadActions(quint64 generation);
    QCoro::Task<void> loadOutreachDue(quint64 generation);
    QCoro::Task<void> loadRecap(QDateTime now, quint64 generation);
    QCoro::Task<void> sendSnooze(DailyAction item, QDateTime until, quint64 generation);
    QCoro::Task<void> recapLoop(CancellationToken token);
    QCoro::Task<void> focusLoop(CancellationToken token);
    void tick();
    void postFocusNotice(const FocusSession& session, bool chimePlayed);
    QString zoneID() const;

    APIClient& api_;
    UserDefaults& defaults_;
    Clock& clock_;
    QList<DailyAction> actions_;
    bool actionsUnavailable_ = false;
    int outreachDue_ = 0;
    bool recapAvailable_ = false;
    QSet<QString> busy_;
    std::optional<QString> error_;
    std::optional<FocusSession> focus_;
    std::optional<FocusSession> finishedFocus_;
    std::optional<QDateTime> lastRefreshed_;
    quint64 generation_ = 1;
    std::optional<QString> userID_;
    std::optional<QString> workspaceID_;
    CancellationToken focusToken_;
    CancellationToken recapToken_;
};

// The line under a finished focus session: "<title> · N minutes", or "N minutes of focus. Nice."
// without a title; N is the session's whole minutes, in the interface language's digits.
QString focusSessionSummary(const DayService::FocusSession& session);

// "Snoozed until 5:00 PM" (today), "Snoozed until 9:00 AM tomorrow", else "Snoozed until Mar 7",
// the days counted in `zone`.
QString snoozedUntilLabel(const QDateTime& end, const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace pemmo

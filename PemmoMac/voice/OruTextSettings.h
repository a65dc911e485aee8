#pragma once
// The user's settings for texting with the assistant (SMS): whether the workspace has a line that
// can text and its number, the user's mobiles and which are verified, the mobile chosen for
// update texts, whether the assistant may send them and whether the user stopped them. Loaded and
// edited over REST ("/oru/phone/settings"); "Text me now" asks the service to text at once.
//
// One instance for the run, bound to the signed-in user and workspace by the application and by
// the settings page. Three guards decide what may publish:
//   revision  one per binding; a request of an older binding publishes nothing (it ends as a
//             cancellation, also when a 401 would otherwise refresh the session for it);
//   loadID    one per load; only the newest load publishes, and an edit or a text request
//             supersedes a load in flight;
//   busy      at most one edit or text request at a time; another one asked for meanwhile is
//             dropped without a message.
// A text request keeps its "request_id" until the service acknowledged it, so a retry after a
// failure cannot text twice.
//
// Threads: main thread only; every operation suspends only while its request is in flight.
// Mobile numbers and codes are never logged.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;

class OruTextSettings final : public QObject {
    Q_OBJECT

public:
    explicit OruTextSettings(APIClient& api, QObject* parent = nullptr);
    ~OruTextSettings() override;

    // ---- Published state.
    // The last settings object from the service, whole; null before the first load of a binding.
    const JSONValue& config() const { return config_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& notice() const { return notice_; }
    // "<user>:<workspace>" of the current binding (":" signed out).
    const QString& identity() const { return identity_; }

    // ---- Derived from `config`.
    // The mobile chosen for update texts; empty when none.
    QString smsNumber() const;
    // The verified mobiles, in the service's order.
    QStringList verifiedNumbers() const;
    // A line that can text, a chosen mobile, texts not stopped, and nothing in flight.
    bool canTextMe() const;
    // A flag of `config` ("sms_available", "oru_may_text", …) read loosely (true, non-zero, "yes").
    bool flag(const char* key) const;
    // "sms:" and the number, for a whole number of the form "+" and 7 to 15 digits not starting
    // with 0; none otherwise.
    static std::optional<QUrl> smsURL(const std::optional<QString>& number);

    // ---- Operations.
    // Switches to a user and workspace; a different pair clears everything. Does not load.
    void bind(const std::optional<QString>& userId, const std::optional<QString>& workspaceId);
    // Fetches the settings; `token` cancels it (nothing is published then).
    QCoro::Task<void> load(CancellationToken token = CancellationToken::none());
    // Sends one edit ({"oru_may_text"}, {"sms_number"} or {"add_number"}); its reply becomes
    // `config`. True only when the edit was sent and its reply taken in: false while busy, after
    // a failure and when a rebinding overtook it.
    QCoro::Task<bool> save(JSONObject patch);
    // Asks the service to text the user now; the outcome lands in `notice`, then the settings
    // reload before `busy` clears.
    QCoro::Task<void> textMe();

    // Shows the given state as if the service had published it, for the view gallery's samples.
    void preview(JSONValue config, bool busy = false, std::optional<QString> error = std::nullopt,
                 std::optional<QString> notice = std::nullopt);

    // The not-delivered statuses of a text request; every other status counts as queued.
    static bool isNotDelivered(const QString& status);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<JSONValue> request(QString method, QString path, std::optional<JSONValue> body, QUuid revision,
                                   CancellationToken token = CancellationToken::none());
    void setBusy(bool busy);
    void setError(std::optional<QString> error);

    APIClient& api_;
    JSONValue config_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    QString identity_;
    QUuid revision_ = QUuid::createUuid();
    std::optional<QString> textRequestID_;
    std::optional<QUuid> loadID_;
};

} // namespace pemmo

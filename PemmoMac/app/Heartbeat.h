#pragma once
// Tells the service that this computer is alive: one POST "/auth/native/heartbeat" naming the
// workspace the application is bound to, its version, the account's first success and the event a
// live capture records. The presence loop refreshes the profile and sends one every 30 s while a
// user is signed in; a recording phase change and a first success each send one more at once.
// There is no de-duplication and no retry: a failed beat waits for the next trigger.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include <QCoroTask>

#include "platform/Async.h"

namespace pemmo {

class AppState;

class Heartbeat final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds interval{30};

    explicit Heartbeat(AppState& app, QObject* parent = nullptr);
    ~Heartbeat() override;

    // The compact JSON body: "workspace_id" and "version" always, "first_success" and
    // "recording_event_id" only when given.
    static QByteArray body(const QString& workspaceId, const std::optional<QString>& firstSuccess,
                           const std::optional<QString>& recordingEventId);
    // The event a heartbeat names: only while the capture is live, belongs to the signed-in
    // workspace and has an event.
    static std::optional<QString> recordingEventId(bool live, const std::optional<QString>& recordingWorkspace,
                                                   const std::optional<QString>& eventId, const QString& sessionWorkspace);

    // Sends one heartbeat and returns when the request has ended; never fails. Nothing is sent
    // without a session or for a user without a current workspace.
    QCoro::Task<void> send();
    // The same, not awaited.
    void sendSoon();

    // The presence loop: starts once (a running loop is kept), stops at sign-out.
    void startLoop();
    void stopLoop();
    bool isLoopRunning() const { return loop_.has_value(); }

private:
    QCoro::Task<void> runLoop(CancellationToken token);

    AppState& app_;
    std::optional<CancellationToken> loop_;
};

} // namespace pemmo

#include "app/Heartbeat.h"

#include <QPointer>
#include <utility>

#include "app/AccountBinding.h"
#include "app/AppState.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

Heartbeat::Heartbeat(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

Heartbeat::~Heartbeat() {
    stopLoop();
}

QByteArray Heartbeat::body(const QString& workspaceId, const std::optional<QString>& firstSuccess,
                           const std::optional<QString>& recordingEventId) {
    JSONValue::Object members;
    members.insert(QStringLiteral("workspace_id"), workspaceId);
    members.insert(QStringLiteral("version"), appVersion());
    if (firstSuccess) members.insert(QStringLiteral("first_success"), *firstSuccess);
    if (recordingEventId) members.insert(QStringLiteral("recording_event_id"), *recordingEventId);
    return writeJSON(JSONValue(std::move(members)));
}

std::optional<QString> Heartbeat::recordingEventId(bool live, const std::optional<QString>& recordingWorkspace,
                                                   const std::optional<QString>& eventId,
                                                   const QString& sessionWorkspace) {
    if (!live || recordingWorkspace != sessionWorkspace) return std::nullopt;
    return eventId;
}

QCoro::Task<void> Heartbeat::send() {
    AuthService& auth = app_.auth();
    if (!auth.session()) co_return;
    const QString userId = auth.session()->user.userId;
    const std::optional<QString> workspace = auth.session()->user.currentWorkspaceId;
    if (!workspace) co_return;

    RecordingCoordinator& recorder = app_.recording();
    const bool live = recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live;
    const std::optional<QString> event = recorder.event() ? std::optional<QString>(recorder.event()->eventId) : std::nullopt;
    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/auth/native/heartbeat"));
    request.withBody(body(*workspace, app_.binding().firstSuccess(),
                          recordingEventId(live, recorder.recordingWorkspaceID(), event, *workspace)),
                     QStringLiteral("application/json"));
    // A 401 is cured by a token refresh only while the same account is still signed in: a beat of
    // an account that has gone must not renew the next one's session.
    QPointer<AuthService> authRef(&auth);
    QPointer<Heartbeat> self(this);
    request.isStillAuthorized = [self, authRef, userId, workspace]() -> QCoro::Task<bool> {
        if (!self || !authRef || !authRef->session()) co_return false;
        const PemmoUser& user = authRef->session()->user;
        co_return user.userId == userId && user.currentWorkspaceId && !user.currentWorkspaceId->isEmpty() &&
            user.currentWorkspaceId == workspace;
    };
    try {
        co_await auth.api().send(std::move(request));
    } catch (const Failure& failure) {
        pemmoInfo(logApp) << "heartbeat failed:" << Public(failure.localizedDescription());
    } catch (const Cancelled&) {
        // The account changed under the beat; the next account sends its own.
    }
}

void Heartbeat::sendSoon() {
    spawn(this, send(), "heartbeat");
}

void Heartbeat::startLoop() {
    if (loop_) return;
    loop_ = CancellationToken();
    spawn(this, runLoop(*loop_), "presence loop");
}

void Heartbeat::stopLoop() {
    if (!loop_) return;
    std::exchange(loop_, std::nullopt)->cancel();
}

QCoro::Task<void> Heartbeat::runLoop(CancellationToken token) {
    auto guard = guardOf(this);
    while (guard && !token.isCancelled()) {
        co_await app_.auth().refreshProfile();
        if (!guard || token.isCancelled()) co_return;
        co_await send();
        if (!guard || token.isCancelled()) co_return;
        // A cancelled sleep throws Cancelled, which ends the loop quietly.
        co_await app_.clock().sleep(interval, token);
    }
}

} // namespace pemmo

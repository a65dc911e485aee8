#include "app/AppState.h"

#include "app/MeetingDetection.h"

#include <QCoreApplication>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/RealtimeSocket.h"
#include "meetings/CalendarBinding.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/ThemeStore.h"

namespace pemmo {

namespace {
const QString kSessionEnded = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");
} // namespace

AppState::AppState(UserDefaults& defaults, SecureStore& store, QObject* parent)
    : AppState(Environment::current(defaults), store, parent) {}

AppState::AppState(Environment environment, SecureStore& store, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    pemmoInfo(logApp).noquote() << "Pemmo" << appVersion() << "environment" << environment_.name;
    auth_ = std::make_unique<AuthService>(environment_, store);
    calendar_ = std::make_unique<CalendarBinding>(auth_->api(), makeSocket(QStringLiteral("/ws/calendar")),
                                                  makeSocket(QStringLiteral("/ws/session")));
    detection_ = std::make_unique<MeetingDetection>(calendar_->calendar(), UserDefaults::standard());
    recording_ = std::make_unique<RecordingCoordinator>(*auth_, calendar_->calendar());
    detection_->recordDetectedMeeting = [this](const MeetingDetector::Detected& d) { recording_->startRecording(d.event, d.app); };
    detection_->listenToEvent = [this](const std::optional<CalendarEvent>& e) { recording_->startRecording(e, std::nullopt); };
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppState::prepareForTermination);
    connect(auth_.get(), &AuthService::changed, this, [this] {
        applySignInState();
        Q_EMIT changed();
    });
    connect(calendar_.get(), &CalendarBinding::changed, this, &AppState::changed);
    // The REST client calls this on the thread that finished the request: it only hands the work
    // to the main thread, where the profile (which names the current workspace) is reloaded.
    QPointer<AppState> self(this);
    auth_->api().setOnWorkspaceChanged([self] {
        postToMain([self] {
            if (self) spawn(self, self->auth().refreshProfile(), "workspace change");
        });
    });
    calendar_->onRevoked = [self] {
        if (self) self->sessionRevoked();
    };
    applySignInState();
    launchedEvent_ = std::make_shared<AsyncEvent>();
    spawn(this, launch(), "launch");
}

AppState::~AppState() = default;

void AppState::prepareForTermination() {
    if (recording_) recording_->prepareForTermination();
}

CalendarService& AppState::calendar() {
    return calendar_->calendar();
}

QCoro::Task<void> AppState::launch() {
    auto guard = guardOf(this);
    co_await auth_->whenRestored();
    if (!guard) co_return;
    launched_ = true;
    applySignInState();
    launchedEvent_->set();
    Q_EMIT launched();
    Q_EMIT changed();
    const QList<QUrl> held = std::exchange(heldURLs_, {});
    for (const QUrl& url : held) {
        if (!guard) co_return;
        routeURL(url);
    }
}

QCoro::Task<void> AppState::whenLaunched() {
    if (launched_) co_return;
    auto event = launchedEvent_;
    co_await *event;
}

void AppState::applySignInState() {
    std::optional<QString> workspace = workspace_;
    switch (auth_->state().kind()) {
    case AuthState::Kind::SignedIn:
        workspace = auth_->state().user()->currentWorkspaceId;
        break;
    case AuthState::Kind::SignedOut:
        workspace.reset();
        break;
    default:
        break;
    }
    if (workspace != workspace_ || auth_->api().workspaceID() != workspace) {
        workspace_ = workspace;
        auth_->api().setWorkspaceID(workspace);
        // The accent follows the signed-in workspace; signed out, the default colours show.
        if (workspace) ThemeStore::shared().bind(workspace, auth_->api());
        else ThemeStore::shared().reset();
    }
    // After the workspace is set, so the calendar's requests carry it.
    calendar_->applySignInState(auth_->state());
    if (detection_) detection_->applySignInState(auth_->state());
    if (recording_ && auth_->state().kind() == AuthState::Kind::SignedIn)
        recording_->switchAccount(auth_->state().user()->userId);
    else if (recording_ && auth_->state().kind() == AuthState::Kind::SignedOut)
        recording_->switchAccount(std::nullopt);
}

std::unique_ptr<RealtimeSocket> AppState::makeSocket(const QString& path) {
    QPointer<AuthService> auth(auth_.get());
    auto token = [auth]() -> std::optional<QString> {
        if (!auth || !auth->session()) return std::nullopt;
        return auth->session()->accessToken;
    };
    // The sign-in service answers a refresh with true or false; a refresh the service refused
    // has signed the user out, so a false with the session still in place was a passing failure
    // (offline, 5xx, time-out) that must not end the channel for good.
    auto refresh = [auth]() -> QCoro::Task<SessionRefreshResult> {
        if (!auth) co_return SessionRefreshResult::Rejected;
        const bool refreshed = co_await auth->refreshSession();
        if (!auth || !auth->session()) co_return SessionRefreshResult::Rejected;
        co_return refreshed ? SessionRefreshResult::Valid : SessionRefreshResult::Unavailable;
    };
    return std::make_unique<RealtimeSocket>(path, environment_, std::move(token), std::move(refresh));
}

void AppState::handleURL(const QUrl& url) {
    if (!launched_) {
        heldURLs_.append(url);
        return;
    }
    routeURL(url);
}

void AppState::routeURL(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("pemmo"), Qt::CaseInsensitive) == 0 && url.host() == QLatin1String("auth")) {
        spawn(auth_.get(), auth_->handleCallback(url), "sign-in callback");
        return;
    }
    pemmoInfo(logApp) << "URL not handled:" << Private(url.toString());
}

void AppState::confirmSignOut() {
    auth_->signOut(true);
}

void AppState::sessionRevoked() {
    pemmoInfo(logApp) << "session revoked remotely — signing out";
    auth_->signOut(false, L10n::string(kSessionEnded));
}

void AppState::chatUnauthorizedAfterRefresh() {
    pemmoInfo(logApp) << "chat socket unauthorized after refresh — signing out";
    auth_->signOut(false, L10n::string(kSessionEnded));
}

} // namespace pemmo

#pragma once
// The application's one long-lived owner. For now it holds what sign-in needs: the environment,
// the secret store and the sign-in service (whose REST client every later service shares), the
// routing of "pemmo:" URLs, and the sign-out triggers of the shell.
//
// Launch: the stored session is read from the keyring asynchronously, and until it has been read
// the sign-in service reads as signed out. So nothing decides on the signed-in state before the
// launch has finished: isLaunched() is false until the restore has completed, whenLaunched()
// completes then, and launched() is emitted once. The status item and the sign-in card show
// their signed-in or signed-out form only from then on; realtime channels connect only from
// then on (a channel opened earlier would find no token and end as signed out); URLs that
// arrive before it are held and handled, in order, right after it.
#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/Environment.h"

namespace pemmo {

class AsyncEvent;
class AuthService;
class CalendarBinding;
class CalendarService;
class MeetingDetection;
class RealtimeSocket;
class RecordingCoordinator;
class SecureStore;
class UserDefaults;

class AppState final : public QObject {
    Q_OBJECT

public:
    AppState(UserDefaults& defaults, SecureStore& store, QObject* parent = nullptr);
    // On a given environment (tests point it at a development service).
    AppState(Environment environment, SecureStore& store, QObject* parent = nullptr);
    ~AppState() override;

    // Whether the stored session has been restored (see above).
    bool isLaunched() const { return launched_; }
    // Completes when the launch has finished (at once afterwards).
    QCoro::Task<void> whenLaunched();

    const Environment& environment() const { return environment_; }
    AuthService& auth() { return *auth_; }
    // Today's meetings and the recording policy, with the calendar and session push channels.
    CalendarBinding& calendarBinding() { return *calendar_; }
    CalendarService& calendar();
    // The meeting detector with its notifications, polling while signed in.
    MeetingDetection& meetingDetection() { return *detection_; }
    // The signed-in user's current workspace (also the REST client's); absent when signed out.
    const std::optional<QString>& currentWorkspace() const { return workspace_; }

    // A realtime channel ("/ws/user-chat", "/ws/calendar", "/ws/session") on the current
    // environment, reading the token of the sign-in service's session and refreshing through it.
    // Both callbacks hold the sign-in service weakly.
    std::unique_ptr<RealtimeSocket> makeSocket(const QString& path);

    // A URL event: "pemmo://auth…" goes to the sign-in service; other URLs have no handler yet.
    // Before the launch has finished the URL is held and handled right after it.
    void handleURL(const QUrl& url);

    // The one meeting recording; its spools are kept for the next launch at quit.
    RecordingCoordinator& recording() { return *recording_; }
    void prepareForTermination();

    // Sign-out triggers.
    void confirmSignOut();
    void sessionRevoked();
    void chatUnauthorizedAfterRefresh();

Q_SIGNALS:
    void changed();
    // Once, when the launch has finished.
    void launched();

private:
    void applySignInState();
    QCoro::Task<void> launch();
    void routeURL(const QUrl& url);

    Environment environment_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<CalendarBinding> calendar_;
    std::unique_ptr<MeetingDetection> detection_;
    std::unique_ptr<RecordingCoordinator> recording_;
    std::optional<QString> workspace_;
    bool launched_ = false;
    std::shared_ptr<AsyncEvent> launchedEvent_;
    QList<QUrl> heldURLs_;
};

} // namespace pemmo

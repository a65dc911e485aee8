#pragma once
// The application's one long-lived owner. For now it holds what sign-in needs: the environment,
// the secret store and the sign-in service (whose REST client every later service shares), the
// routing of "pemmo:" URLs, and the sign-out triggers of the shell.
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

#include "foundation/Environment.h"

namespace pemmo {

class AuthService;
class CalendarBinding;
class CalendarService;
class RealtimeSocket;
class SecureStore;
class UserDefaults;

class AppState final : public QObject {
    Q_OBJECT

public:
    AppState(UserDefaults& defaults, SecureStore& store, QObject* parent = nullptr);
    // On a given environment (tests point it at a development service).
    AppState(Environment environment, SecureStore& store, QObject* parent = nullptr);
    ~AppState() override;

    const Environment& environment() const { return environment_; }
    AuthService& auth() { return *auth_; }
    // Today's meetings and the recording policy, with the calendar and session push channels.
    CalendarBinding& calendarBinding() { return *calendar_; }
    CalendarService& calendar();
    // The signed-in user's current workspace (also the REST client's); absent when signed out.
    const std::optional<QString>& currentWorkspace() const { return workspace_; }

    // A realtime channel ("/ws/user-chat", "/ws/calendar", "/ws/session") on the current
    // environment, reading the token of the sign-in service's session and refreshing through it.
    // Both callbacks hold the sign-in service weakly.
    std::unique_ptr<RealtimeSocket> makeSocket(const QString& path);

    // A URL event: "pemmo://auth…" goes to the sign-in service; other URLs have no handler yet.
    void handleURL(const QUrl& url);

    // Sign-out triggers.
    void confirmSignOut();
    void sessionRevoked();
    void chatUnauthorizedAfterRefresh();

Q_SIGNALS:
    void changed();

private:
    void applySignInState();

    Environment environment_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<CalendarBinding> calendar_;
    std::optional<QString> workspace_;
};

} // namespace pemmo

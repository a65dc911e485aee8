#pragma once
// The one sign-in service of the application: browser sign-in with PKCE, the session kept in the
// desktop's secret store, its scheduled and on-demand refresh, the profile reload, sign-out, the
// one-time code for hosted pages, and the REST client of the whole application.
//
// The browser sign-in opens the service's sign-in page in the system browser; the page hands a
// one-time code back through a "pemmo://auth/callback" URL, which the shell passes to
// handleCallback(). Only a callback carrying the state value of the sign-in under way is heard.
//
// Lives on the main thread; every operation runs there.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/AuthSession.h"
#include "foundation/Environment.h"
#include "foundation/Keychain.h"
#include "foundation/PemmoUser.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

class APIClient;
class SecureStore;

// Where sign-in stands.
class AuthState {
public:
    enum class Kind { SignedIn, Failed, SignedOut, SigningIn };

    static AuthState signedIn(PemmoUser user);
    static AuthState failed(QString message);
    static AuthState signedOut() { return AuthState(Kind::SignedOut); }
    static AuthState signingIn() { return AuthState(Kind::SigningIn); }

    Kind kind() const { return kind_; }
    bool isSignedIn() const { return kind_ == Kind::SignedIn; }
    // SignedIn only.
    const std::optional<PemmoUser>& user() const { return user_; }
    // Failed only: the text shown to the user.
    const QString& message() const { return message_; }

    bool operator==(const AuthState&) const = default;

private:
    explicit AuthState(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::optional<PemmoUser> user_;
    QString message_;
};

class AuthService final : public QObject {
    Q_OBJECT

public:
    using State = AuthState;
    // Opens a URL in the user's browser; false when it could not.
    using BrowserOpener = std::function<bool(const QUrl&)>;

    // How long a browser sign-in may stay open before it gives up (the browser cannot tell us
    // that the user closed it).
    static constexpr std::chrono::minutes kSignInTimeout{10};
    static constexpr auto kRedirectURI = "pemmo://auth/callback";

    // Starts signed out and begins restoring the stored session (see whenRestored()).
    AuthService(Environment environment, SecureStore& store, Clock& clock = Clock::system(),
                QObject* parent = nullptr);
    ~AuthService() override;

    // ---- Published state (changed() after any of them changed).
    const State& state() const { return state_; }
    const std::optional<AuthSession>& session() const { return session_; }
    const std::optional<QString>& signedOutReason() const { return signedOutReason_; }
    // The interface may clear the reason once it has shown it.
    void setSignedOutReason(std::optional<QString> reason);
    // Set when the session could not be saved in the secret store (no Secret Service, or it
    // refused): sign-in works for this run only. Cleared by the next successful save and by
    // sign-out.
    const std::optional<QString>& storageNotice() const { return storageNotice_; }

    const Environment& environment() const { return environment_; }
    // The REST client of the whole application, created on first use; the same at every call.
    APIClient& api();

    // Opens the sign-in page; the default opens the system browser. Set at wiring time.
    BrowserOpener openBrowser;

    // ---- Sign-in.
    // Starts a browser sign-in; the outcome shows in state().
    void signIn();
    // Gives up the sign-in under way (only while signing in).
    void cancelSignIn();
    // A "pemmo://auth/callback" URL from the browser. Heard only while a sign-in is under way and
    // when its "state" matches that sign-in's; anything else changes nothing.
    QCoro::Task<void> handleCallback(QUrl url);

    // ---- Session.
    // Completes when the stored session has been read at start-up (at once afterwards); fails
    // with Cancelled when `token` is cancelled first (the wait then resumes from the event loop,
    // even after this service has gone).
    QCoro::Task<void> whenRestored(CancellationToken token = CancellationToken::none());
    bool isRestored() const { return restored_; }
    // Refreshes the access token; true when a new one is in place. Concurrent callers share one
    // refresh; cancelling a caller does not cancel it.
    QCoro::Task<bool> refreshSession();
    // Reloads the signed-in user from the service.
    QCoro::Task<void> refreshProfile();
    // Signs out locally at once; `remote` also ends the session on the service. `reason` is
    // shown by the sign-in card.
    void signOut(bool remote, std::optional<QString> reason = std::nullopt);
    // A one-time code that signs the hosted web application in. Fails with APIError.
    QCoro::Task<QString> webviewCode();
    // Completes when the secret store holds what session() says (writes run in order, one at a
    // time). For an orderly quit and for tests.
    QCoro::Task<void> whenStored();

    // ---- Exposed for tests.
    // The sign-in page's URL for a challenge and state value.
    static QUrl signInURL(const QUrl& appBase, const QString& challenge, const QString& stateValue);
    // The wait before the scheduled refresh: 0.8 × the time left, between 300 s and 86,400 s.
    static std::chrono::milliseconds refreshDelay(const QDateTime& expiresAt, const QDateTime& now);
    bool isSignInPending() const { return pendingVerifier_.has_value(); }
    const std::optional<QString>& pendingStateForTesting() const { return pendingState_; }

Q_SIGNALS:
    void changed();

private:
    struct RefreshFlight;

    void setState(State state);
    void persist(std::optional<AuthSession> session);
    void completeSignIn(const JSONValue& answer);
    void scheduleRefresh();
    void clearPendingSignIn();
    QCoro::Task<void> restore();
    QCoro::Task<void> refreshAndReloadAfterRestore(bool refreshFirst);
    QCoro::Task<void> runScheduledRefresh(std::chrono::milliseconds delay, CancellationToken token);
    QCoro::Task<void> runSignInTimeout(QString stateValue, CancellationToken token);
    QCoro::Task<void> runSharedRefresh(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<bool> performRefresh();
    // The refresh of a stored session whose token has expired or ends within twelve hours, before
    // the session is published (see restore()).
    struct StoredRefresh {
        std::optional<AuthSession> session; // the refreshed session
        bool refused = false;               // the service ended the session
    };
    QCoro::Task<StoredRefresh> refreshStored(AuthSession stored, std::chrono::milliseconds timeout);
    // The session a refresh answer gives, from the one refreshed; absent for an unusable answer.
    std::optional<AuthSession> refreshedSession(const AuthSession& from, const QByteArray& body) const;
    QCoro::Task<void> sendRemoteSignOut(QString endedToken);
    QCoro::Task<void> runStoreWriter();

    Environment environment_;
    Clock& clock_;
    Keychain keychain_;

    State state_ = State::signedOut();
    std::optional<AuthSession> session_;
    std::optional<QString> signedOutReason_;
    std::optional<QString> storageNotice_;

    std::optional<QString> pendingVerifier_;
    std::optional<QString> pendingState_;
    CancellationToken signInTimeout_;
    CancellationToken refreshTask_;
    std::shared_ptr<RefreshFlight> refreshInFlight_;
    QPointer<APIClient> api_;

    bool restored_ = false;
    std::shared_ptr<AsyncEvent> restoredEvent_;
    quint64 sessionGeneration_ = 0; // bumped by every persist

    // The store writer: the last wanted item (data, or absent to delete) not yet written.
    std::optional<std::optional<QByteArray>> wantedItem_;
    bool storeWriting_ = false;
    std::shared_ptr<AsyncEvent> storeIdle_;
};

} // namespace pemmo

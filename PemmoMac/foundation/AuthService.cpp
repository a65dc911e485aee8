#include "foundation/AuthService.h"

#include <QDesktopServices>
#include <QHash>
#include <algorithm>

#include "foundation/APIClient.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PKCE.h"
#include "foundation/Logging.h"

namespace pemmo {

namespace {

using namespace std::chrono_literals;

const QString kSessionEndedText = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");
const QString kInterruptedText = QStringLiteral("Sign-in was interrupted.");
const QString kCannotOpenText = QStringLiteral("Couldn't open the sign-in window.");
const QString kNotRememberedText = QStringLiteral(
    "Pemmo couldn't save your sign-in in this computer's keyring, so you'll need to sign in again next time Pemmo starts.");

constexpr qint64 kExchangeDefaultLifetimeSeconds = 2592000; // thirty days
constexpr qint64 kRefreshDefaultLifetimeSeconds = 604800;   // seven days
constexpr qint64 kRestoreRefreshWindowSeconds = 43200;      // twelve hours
constexpr qint64 kRestoreExpiredSeconds = 60;               // a token this close to its end counts as expired
constexpr auto kRestoreValidRefreshTimeout = 10s;           // the launch's wait when the stored token still works

// Callbacks of the REST client: they hold the service weakly, and take everything they use as
// parameters (copied into the coroutine frame) rather than through a lambda's captures.
QCoro::Task<std::optional<QString>> tokenOf(QPointer<AuthService> service) {
    if (!service || !service->session()) co_return std::nullopt;
    co_return service->session()->accessToken;
}

QCoro::Task<bool> refreshThrough(QPointer<AuthService> service) {
    if (!service) co_return false;
    co_return co_await service->refreshSession();
}

QCoro::Task<std::optional<QString>> fixedToken(QString token) {
    co_return token;
}

QCoro::Task<bool> noRefresh() {
    co_return false;
}

// The query items of a URL by name; items without "=" are left out, the first of a repeated
// name counts. "+" stays a plus sign.
QHash<QString, QString> queryMap(const QUrl& url) {
    QHash<QString, QString> items;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& part : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0) continue;
        const QString name = QUrl::fromPercentEncoding(part.left(equals).toUtf8());
        if (!items.contains(name)) items.insert(name, QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8()));
    }
    return items;
}

} // namespace

struct AuthService::RefreshFlight {
    AsyncEvent done;
    bool result = false;
};

// ---- AuthState -----------------------------------------------------------------------------------

AuthState AuthState::signedIn(PemmoUser user) {
    AuthState state(Kind::SignedIn);
    state.user_ = std::move(user);
    return state;
}

AuthState AuthState::failed(QString message) {
    AuthState state(Kind::Failed);
    state.message_ = std::move(message);
    return state;
}

// ---- Creation ------------------------------------------------------------------------------------

AuthService::AuthService(Environment environment, SecureStore& store, Clock& clock, QObject* parent)
    : QObject(parent),
      openBrowser([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      environment_(std::move(environment)),
      clock_(clock),
      keychain_(store),
      restoredEvent_(std::make_shared<AsyncEvent>()),
      storeIdle_(std::make_shared<AsyncEvent>()) {
    storeIdle_->set();
    spawn(this, restore(), "session restore");
}

AuthService::~AuthService() {
    refreshTask_.cancel();
    signInTimeout_.cancel();
}

APIClient& AuthService::api() {
    if (!api_) {
        QPointer<AuthService> self(this);
        api_ = new APIClient(
            environment_, HTTPSession::forService(), [self] { return tokenOf(self); },
            [self] { return refreshThrough(self); }, this);
    }
    return *api_;
}

void AuthService::setState(State state) {
    if (state_ == state) return;
    state_ = std::move(state);
    Q_EMIT changed();
}

void AuthService::setSignedOutReason(std::optional<QString> reason) {
    if (signedOutReason_ == reason) return;
    signedOutReason_ = std::move(reason);
    Q_EMIT changed();
}

// ---- Stored session ------------------------------------------------------------------------------

QCoro::Task<void> AuthService::restore() {
    auto guard = guardOf(this);
    const quint64 generation = sessionGeneration_;
    const std::optional<QByteArray> data = co_await keychain_.read(QString::fromLatin1(kSessionAccount));
    if (!guard) co_return;
    // Only when nothing happened meanwhile: a sign-in or sign-out during the read wins.
    if (data && generation == sessionGeneration_ && state_.kind() == State::Kind::SignedOut) {
        std::optional<AuthSession> stored = AuthSession::fromData(*data, clock_.now());
        const bool readable = stored.has_value();
        if (stored && clock_.now().secsTo(stored->expiresAt) < kRestoreRefreshWindowSeconds) {
            // Expired, or ending within the window in which a launch refreshes it anyway: refreshed
            // before anything sees it. A refresh replaces the token, and the service stops taking
            // the old one, so a first request or channel that went out with the stored token
            // beside a refresh in the background would be refused and refresh again on its own.
            // A token still valid waits less for the service: on a transient failure it is used
            // as it is.
            const bool expired = clock_.now().secsTo(stored->expiresAt) <= kRestoreExpiredSeconds;
            pemmoInfo(logAuth) << (expired ? "stored session expired; refreshing it before it is used"
                                            : "stored session ends soon; refreshing it before it is used");
            QCoro::Task<StoredRefresh> refreshing = refreshStored(*stored, expired ? 30s : kRestoreValidRefreshTimeout);
            StoredRefresh refreshed = co_await std::move(refreshing);
            if (!guard) co_return;
            if (generation != sessionGeneration_ || state_.kind() != State::Kind::SignedOut) {
                stored.reset(); // signed in or out meanwhile: that stands
            } else if (refreshed.session) {
                persist(std::move(refreshed.session));
                state_ = State::signedIn(session_->user);
                Q_EMIT changed();
                pemmoInfo(logAuth) << "Restored session for" << MaskHash(session_->user.email);
                scheduleRefresh();
                spawn(this, refreshProfile(), "profile reload");
                stored.reset();
            } else if (refreshed.refused) {
                pemmoWarning(logAuth) << "stored session refused by the service; starting signed out";
                signedOutReason_ = L10n::string(kSessionEndedText);
                persist(std::nullopt);
                stored.reset();
            }
            // Otherwise the service could not be reached: the stored session is used as it is,
            // and refreshed when the service answers.
        }
        if (stored) {
            session_ = std::move(*stored);
            state_ = State::signedIn(session_->user);
            Q_EMIT changed();
            pemmoInfo(logAuth) << "Restored session for" << MaskHash(session_->user.email);
            scheduleRefresh();
            const qint64 left = clock_.now().secsTo(session_->expiresAt);
            spawn(this, refreshAndReloadAfterRestore(left < kRestoreRefreshWindowSeconds), "restore refresh");
        } else if (!readable) {
            pemmoInfo(logAuth) << "stored session unreadable; starting signed out";
        }
    }
    restored_ = true;
    restoredEvent_->set();
}

QCoro::Task<void> AuthService::whenRestored(CancellationToken token) {
    if (restored_) co_return;
    // Held by the waiting frame: a cancelled wait resumes after this service may have gone.
    auto event = restoredEvent_;
    co_await waitFor(*event, std::move(token));
}

QCoro::Task<void> AuthService::refreshAndReloadAfterRestore(bool refreshFirst) {
    auto guard = guardOf(this);
    if (refreshFirst) {
        co_await refreshSession();
        if (!guard) co_return;
    }
    co_await refreshProfile();
}

void AuthService::persist(std::optional<AuthSession> session) {
    ++sessionGeneration_;
    std::optional<QByteArray> item;
    if (session) item = session->toData();
    session_ = std::move(session);
    Q_EMIT changed();

    // Writes reach the store one at a time and in order; only the newest wanted item matters.
    wantedItem_ = std::move(item);
    if (!storeWriting_) {
        storeWriting_ = true;
        storeIdle_ = std::make_shared<AsyncEvent>();
        spawn(this, runStoreWriter(), "session store");
    }
}

QCoro::Task<void> AuthService::runStoreWriter() {
    auto guard = guardOf(this);
    auto idle = storeIdle_;
    const QString account = QString::fromLatin1(kSessionAccount);
    while (guard && wantedItem_) {
        std::optional<QByteArray> item = std::move(*wantedItem_);
        wantedItem_.reset();
        if (item) {
            std::optional<QString> notice;
            try {
                co_await keychain_.save(std::move(*item), account);
            } catch (const Failure& failure) {
                pemmoWarning(logAuth).noquote() << "session not stored:" << Reason(failure.localizedDescription());
                notice = L10n::string(kNotRememberedText);
            }
            if (!guard) break;
            if (storageNotice_ != notice) {
                storageNotice_ = notice;
                Q_EMIT changed();
            }
        } else {
            co_await keychain_.remove(account);
        }
    }
    if (guard) storeWriting_ = false;
    idle->set();
}

QCoro::Task<void> AuthService::whenStored() {
    if (!storeWriting_) co_return;
    auto idle = storeIdle_;
    co_await *idle;
}

// ---- Browser sign-in -----------------------------------------------------------------------------

QUrl AuthService::signInURL(const QUrl& appBase, const QString& challenge, const QString& stateValue) {
    const std::pair<QString, QString> items[] = {
        {QStringLiteral("client"), QStringLiteral("mac")},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), stateValue},
        {QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirectURI)},
        {QStringLiteral("app_version"), appVersion()},
    };
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(appBase);
    url.setPath(QStringLiteral("/native/authorize"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void AuthService::clearPendingSignIn() {
    pendingVerifier_.reset();
    pendingState_.reset();
    signInTimeout_.cancel();
}

void AuthService::signIn() {
    const QString verifier = randomBase64URL(64);
    const QString challenge = codeChallenge(verifier);
    const QString stateValue = randomBase64URL(24);

    signInTimeout_.cancel();
    pendingVerifier_ = verifier;
    pendingState_ = stateValue;
    signedOutReason_.reset();
    state_ = State::signingIn();
    Q_EMIT changed();

    signInTimeout_ = CancellationToken();
    spawn(this, runSignInTimeout(stateValue, signInTimeout_), "sign-in timeout");

    const QUrl url = signInURL(environment_.appBase, challenge, stateValue);
    if (!openBrowser || !openBrowser(url)) {
        pemmoWarning(logAuth) << "the browser did not open the sign-in page";
        setState(State::failed(L10n::string(kCannotOpenText)));
        return;
    }
    pemmoInfo(logAuth) << "sign-in page opened in the browser";
}

QCoro::Task<void> AuthService::runSignInTimeout(QString stateValue, CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(kSignInTimeout, token);
    if (!guard || token.isCancelled()) co_return;
    if (state_.kind() == State::Kind::SigningIn && pendingState_ == stateValue) {
        pemmoInfo(logAuth) << "sign-in left open too long — giving up";
        clearPendingSignIn();
        setState(State::signedOut());
    }
}

void AuthService::cancelSignIn() {
    if (state_.kind() != State::Kind::SigningIn) return;
    clearPendingSignIn();
    setState(State::signedOut());
}

QCoro::Task<void> AuthService::handleCallback(QUrl url) {
    auto guard = guardOf(this);
    if (!url.isValid()) co_return;
    if (url.host() != QLatin1String("auth") || url.path() != QLatin1String("/callback")) co_return;
    const QHash<QString, QString> items = queryMap(url);

    // Only the browser page of the sign-in under way knows its state value; any other callback
    // (stray, stale or forged) is dropped without touching the state or showing its text.
    if (!pendingState_ || !pendingVerifier_) {
        pemmoInfo(logAuth) << "callback ignored: no sign-in under way";
        co_return;
    }
    const auto stateIt = items.constFind(QStringLiteral("state"));
    if (stateIt == items.constEnd() || *stateIt != *pendingState_) {
        pemmoWarning(logAuth) << "callback ignored: its state does not match the sign-in under way";
        co_return;
    }

    const auto codeIt = items.constFind(QStringLiteral("code"));
    if (codeIt == items.constEnd()) {
        const auto errorIt = items.constFind(QStringLiteral("error"));
        setState(State::failed(errorIt != items.constEnd() ? *errorIt : L10n::string(kInterruptedText)));
        co_return;
    }

    const QString verifier = *pendingVerifier_;
    clearPendingSignIn();
    const JSONValue body = JSONValue::object({
        {QStringLiteral("code"), *codeIt},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("client"), QStringLiteral("mac")},
    });
    JSONValue answer;
    try {
        answer = co_await api().sendJSON(QStringLiteral("/auth/native/exchange"), body, QStringLiteral("POST"), false);
    } catch (const Failure& failure) {
        if (!guard) co_return;
        pemmoWarning(logAuth).noquote() << "exchange failed:" << Reason(failure.localizedDescription());
        setState(State::failed(failure.localizedDescription()));
        co_return;
    } catch (const Cancelled&) {
        if (!guard) co_return;
        setState(State::failed(L10n::string(kInterruptedText)));
        co_return;
    }
    if (!guard) co_return;
    try {
        completeSignIn(answer);
    } catch (const Failure& failure) {
        pemmoWarning(logAuth).noquote() << "exchange failed:" << Reason(failure.localizedDescription());
        setState(State::failed(failure.localizedDescription()));
    }
}

void AuthService::completeSignIn(const JSONValue& answer) {
    const auto token = answer["access_token"].stringValue();
    if (!answer.isObject() || !token) throw APIError::invalidResponse();
    auto user = PemmoUser::fromJson(answer["user"]);
    if (!user) throw APIError::decoding(QStringLiteral("the signed-in user could not be read"));

    AuthSession session;
    session.accessToken = *token;
    const auto expiresAt = parseISODate(answer["expires_at"].stringValue());
    session.expiresAt = expiresAt ? expiresAt->toUTC() : clock_.now().toUTC().addSecs(kExchangeDefaultLifetimeSeconds);
    session.user = *user;
    session.csrfToken = answer["csrf_token"].stringValue();

    persist(session);
    setState(State::signedIn(*user));
    scheduleRefresh();
    pemmoInfo(logAuth) << "Signed in";
}

// ---- Refresh -------------------------------------------------------------------------------------

std::chrono::milliseconds AuthService::refreshDelay(const QDateTime& expiresAt, const QDateTime& now) {
    const qint64 left = now.msecsTo(expiresAt);
    const qint64 delay = static_cast<qint64>(0.8 * static_cast<double>(left));
    return std::chrono::milliseconds(std::clamp<qint64>(delay, 300'000, 86'400'000));
}

void AuthService::scheduleRefresh() {
    refreshTask_.cancel();
    refreshTask_ = CancellationToken();
    if (!session_) return;
    spawn(this, runScheduledRefresh(refreshDelay(session_->expiresAt, clock_.now()), refreshTask_), "scheduled refresh");
}

QCoro::Task<void> AuthService::runScheduledRefresh(std::chrono::milliseconds delay, CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(delay, token);
    if (!guard || token.isCancelled()) co_return;
    co_await refreshSession();
}

QCoro::Task<bool> AuthService::refreshSession() {
    std::shared_ptr<RefreshFlight> flight = refreshInFlight_;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        refreshInFlight_ = flight;
        spawn(this, runSharedRefresh(flight), "session refresh");
    }
    co_await flight->done;
    co_return flight->result;
}

QCoro::Task<void> AuthService::runSharedRefresh(std::shared_ptr<RefreshFlight> flight) {
    auto guard = guardOf(this);
    bool result = false;
    try {
        result = co_await performRefresh();
    } catch (...) {
        result = false;
    }
    if (guard && refreshInFlight_ == flight) refreshInFlight_.reset();
    flight->result = result;
    flight->done.set();
}

QCoro::Task<bool> AuthService::performRefresh() {
    auto guard = guardOf(this);
    if (!session_) co_return false;
    const AuthSession snapshot = *session_;

    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"));
    request.timeout = 30s;
    request.authenticated = true;
    APIClient::Reply reply;
    try {
        reply = co_await api().send(std::move(request), false);
    } catch (const APIError& error) {
        if (!guard) co_return false;
        if (error.isHttp(401) || error.isHttp(403)) {
            if (session_ && session_->accessToken == snapshot.accessToken) {
                pemmoWarning(logAuth).nospace() << "refresh rejected (" << error.status() << ") — signing out";
                signOut(false, L10n::string(kSessionEndedText));
            }
            co_return false;
        }
        pemmoWarning(logAuth).noquote() << "refresh failed transiently:" << Reason(error.localizedDescription());
        co_return false;
    } catch (const Failure& failure) {
        if (guard) pemmoWarning(logAuth).noquote() << "refresh failed transiently:" << Reason(failure.localizedDescription());
        co_return false;
    } catch (const Cancelled&) {
        if (guard) pemmoWarning(logAuth) << "refresh failed transiently: cancelled";
        co_return false;
    }
    if (!guard) co_return false;

    // A sign-out, a new sign-in or another refresh came in between: the answer is stale.
    if (!session_ || session_->accessToken != snapshot.accessToken) co_return false;
    std::optional<AuthSession> next = refreshedSession(*session_, reply.body);
    if (!next) co_return false;

    persist(std::move(next));
    scheduleRefresh();
    spawn(this, refreshProfile(), "profile reload");
    co_return true;
}

std::optional<AuthSession> AuthService::refreshedSession(const AuthSession& from, const QByteArray& body) const {
    const std::optional<JSONValue> json = parseJSON(body);
    const std::optional<QString> token = json ? (*json)["access_token"].stringValue() : std::nullopt;
    if (!json || !json->isObject() || !token) return std::nullopt;
    AuthSession next = from;
    next.accessToken = *token;
    const auto expiresAt = parseISODate((*json)["expires_at"].stringValue());
    next.expiresAt = expiresAt ? expiresAt->toUTC() : clock_.now().toUTC().addSecs(kRefreshDefaultLifetimeSeconds);
    const auto csrf = (*json)["csrf_token"].stringValue();
    if (csrf) next.csrfToken = csrf;
    return next;
}

QCoro::Task<AuthService::StoredRefresh> AuthService::refreshStored(AuthSession stored, std::chrono::milliseconds timeout) {
    // The session is not published yet, so the request goes through a client of its own that
    // offers the stored token (and never refreshes).
    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    auto guard = guardOf(this);
    const QString token = stored.accessToken;
    std::unique_ptr<APIClient, DeleteLater> client(new APIClient(
        environment_, api().session(), [token] { return fixedToken(token); }, [] { return noRefresh(); }));
    client->setWorkspaceID(stored.user.currentWorkspaceId);
    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"));
    request.timeout = timeout;
    request.authenticated = true;
    StoredRefresh result;
    try {
        const APIClient::Reply reply = co_await client->send(std::move(request), false);
        if (!guard) co_return result;
        result.session = refreshedSession(stored, reply.body);
    } catch (const APIError& error) {
        result.refused = error.isHttp(401) || error.isHttp(403);
        if (!result.refused && guard)
            pemmoWarning(logAuth).noquote() << "refresh failed transiently:" << Reason(error.localizedDescription());
    } catch (const Failure& failure) {
        if (guard) pemmoWarning(logAuth).noquote() << "refresh failed transiently:" << Reason(failure.localizedDescription());
    } catch (const Cancelled&) {
    }
    co_return result;
}

// ---- Profile -------------------------------------------------------------------------------------

QCoro::Task<void> AuthService::refreshProfile() {
    auto guard = guardOf(this);
    if (!session_) co_return;
    const AuthSession snapshot = *session_;
    PemmoUser user;
    try {
        user = co_await api().getDecoded<PemmoUser>(QStringLiteral("/users/profile"));
    } catch (const Failure& failure) {
        if (guard) pemmoDebug(logAuth).noquote() << "profile refresh skipped:" << Reason(failure.localizedDescription());
        co_return;
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard) co_return;
    if (!session_ || session_->accessToken != snapshot.accessToken || session_->user.userId != snapshot.user.userId) {
        co_return;
    }
    if (user == snapshot.user) co_return;
    AuthSession next = snapshot;
    next.user = user;
    persist(std::move(next));
    setState(State::signedIn(std::move(user)));
}

// ---- Sign-out ------------------------------------------------------------------------------------

void AuthService::signOut(bool remote, std::optional<QString> reason) {
    refreshTask_.cancel();
    signedOutReason_ = std::move(reason);
    if (remote && session_) spawn(this, sendRemoteSignOut(session_->accessToken), "remote sign-out");
    storageNotice_.reset();
    persist(std::nullopt);
    setState(State::signedOut());
    Q_EMIT changed();
}

QCoro::Task<void> AuthService::sendRemoteSignOut(QString endedToken) {
    // The session is gone by the time the request is built, so the request goes through a client
    // of its own that offers the ended session's token (and never refreshes).
    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<APIClient, DeleteLater> client(new APIClient(
        environment_, api().session(), [endedToken] { return fixedToken(endedToken); }, [] { return noRefresh(); }));
    client->setWorkspaceID(api().workspaceID());
    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/users/signout"));
    request.timeout = 30s;
    request.authenticated = true;
    try {
        co_await client->send(std::move(request), false);
    } catch (const Failure& failure) {
        pemmoDebug(logAuth).noquote() << "remote sign-out failed:" << Reason(failure.localizedDescription());
    } catch (const Cancelled&) {
    }
}

// ---- Hosted pages --------------------------------------------------------------------------------

QCoro::Task<QString> AuthService::webviewCode() {
    const JSONValue body = JSONValue::object({{QStringLiteral("client"), QStringLiteral("mac")}});
    const JSONValue answer =
        co_await api().sendJSON(QStringLiteral("/auth/native/webview-code"), body, QStringLiteral("POST"), true);
    if (auto code = answer["code"].stringValue(); code && answer.isObject()) co_return *code;
    throw APIError::invalidResponse();
}

} // namespace pemmo

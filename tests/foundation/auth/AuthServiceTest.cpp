// The sign-in service against the development service: browser sign-in with its callback, the
// stored session, restore, refresh, profile, sign-out and the hosted pages' code.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QCoroTimer>
#include <mutex>

#include "AuthTestSupport.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/PKCE.h"
#include "platform/Async.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;
using dev::Fault;
using dev::Reply;
using dev::Times;

namespace {

const QString kSessionEnded = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");

// A memory store that counts what reaches it; with a latency, writes and deletes take that
// long to land, as a keyring's round trips over D-Bus do.
class CountingStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override {
        co_return co_await inner.read(service, account);
    }
    QCoro::Task<void> write(QString service, QString account, QByteArray secret) override {
        ++writes;
        if (latency.count() > 0) co_await QCoro::sleepFor(latency);
        co_await inner.write(service, account, secret);
    }
    QCoro::Task<void> remove(QString service, QString account) override {
        ++removes;
        if (latency.count() > 0) co_await QCoro::sleepFor(latency);
        co_await inner.remove(service, account);
    }
    MemorySecureStore inner;
    int writes = 0;
    int removes = 0;
    std::chrono::milliseconds latency{0};
};

QString itemKey() {
    return QStringLiteral("app.pemmo.mac\nsession");
}

// Runs `task` without waiting for it; `done` turns true when it has finished.
template <typename T>
void start(QCoro::Task<T> task, std::optional<T>& result, bool& done) {
    [](QCoro::Task<T> t, std::optional<T>& r, bool& d) -> QCoro::Task<void> {
        try {
            r = co_await std::move(t);
        } catch (...) {
        }
        d = true;
    }(std::move(task), result, done);
}

class AuthServiceTest : public ::testing::Test {
protected:
    // Sleeps cancelled with the service resume through the event loop and still touch the clock:
    // let them finish while it exists.
    void TearDown() override {
        auth.reset();
        QCoreApplication::processEvents();
    }

    void makeService() {
        auth.reset();
        auth = std::make_unique<AuthService>(test::environmentFor(dev), store, clock);
        auth->openBrowser = [this](const QUrl& url) {
            opened.append(url);
            return browserOpens;
        };
    }

    dev::AuthModule& module() { return *dev::AuthModule::of(dev.service()); }
    MemorySecureStore& memory() { return store.inner; }

    std::optional<AuthSession> stored() {
        test::runTask(auth->whenStored());
        auto it = memory().items.constFind(itemKey());
        if (it == memory().items.constEnd()) return std::nullopt;
        return AuthSession::fromData(*it, clock.now());
    }

    void storeSession(const AuthSession& session) { memory().items.insert(itemKey(), session.toData()); }

    AuthSession sessionExpiringIn(std::chrono::seconds left) {
        AuthSession session;
        session.accessToken = module().issueAccessToken();
        session.expiresAt = clock.now().addSecs(left.count());
        session.user = *PemmoUser::fromJson(JSONValue::fromAny(module().user()));
        session.csrfToken = QStringLiteral("csrf-stored");
        return session;
    }

    // Where the sign-in page sends the browser back to, for the last opened sign-in.
    QUrl callbackURL() {
        EXPECT_FALSE(opened.isEmpty());
        auto location = test::followSignInPage(opened.last());
        EXPECT_TRUE(location.has_value());
        return location.value_or(QUrl());
    }

    void signInFully() {
        auth->signIn();
        test::runTask(auth->handleCallback(callbackURL()));
        ASSERT_TRUE(auth->state().isSignedIn()) << auth->state().message().toStdString();
    }

    QUrl withQuery(const QString& text) { return QUrl(QStringLiteral("pemmo://auth/callback?") + text); }

    dev::DevServiceTestHarness dev;
    test::ManualClock clock{QDateTime::currentDateTimeUtc()};
    CountingStore store;
    QList<QUrl> opened;
    bool browserOpens = true;
    std::unique_ptr<AuthService> auth;
};

} // namespace

TEST_F(AuthServiceTest, SignInURLReplacesThePathAndListsSixItemsInOrder) {
    const QUrl url = AuthService::signInURL(QUrl(QStringLiteral("https://app.example.com:5173/some/base?x=1")),
                                            QStringLiteral("CH+/"), QStringLiteral("ST"));
    EXPECT_EQ(url.host(), QStringLiteral("app.example.com"));
    EXPECT_EQ(url.port(), 5173);
    EXPECT_EQ(url.path(), QStringLiteral("/native/authorize"));
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("client"), QStringLiteral("mac")},
        {QStringLiteral("code_challenge"), QStringLiteral("CH+/")},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), QStringLiteral("ST")},
        {QStringLiteral("redirect_uri"), QStringLiteral("pemmo://auth/callback")},
        {QStringLiteral("app_version"), appVersion()},
    };
    EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded), expected);
    // "+" travels encoded, so the page cannot read it as a space.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("CH%2B%2F")));
}

TEST_F(AuthServiceTest, SignsInThroughTheBrowserAndStoresTheSession) {
    makeService();
    auth->setSignedOutReason(QStringLiteral("earlier"));
    auth->signIn();
    EXPECT_EQ(auth->state().kind(), AuthState::Kind::SigningIn);
    EXPECT_FALSE(auth->signedOutReason());
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), auth->pendingStateForTesting());

    const QUrl callback = callbackURL();
    test::runTask(auth->handleCallback(callback));
    ASSERT_TRUE(auth->state().isSignedIn()) << auth->state().message().toStdString();
    EXPECT_EQ(auth->state().user()->email, QStringLiteral("dev@pemmo.test"));
    EXPECT_FALSE(auth->isSignInPending());

    // One exchange, without credentials, whose verifier matches the challenge the page got.
    ASSERT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange")), 1);
    const auto exchange = *dev->request(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"));
    const QJsonObject body = exchange.jsonObject();
    const QStringList keys = body.keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{QStringLiteral("code"), QStringLiteral("code_verifier"), QStringLiteral("client")}));
    EXPECT_EQ(body.value(QStringLiteral("client")).toString(), QStringLiteral("mac"));
    EXPECT_EQ(codeChallenge(body.value(QStringLiteral("code_verifier")).toString()),
              query.queryItemValue(QStringLiteral("code_challenge")));
    EXPECT_TRUE(exchange.header("Authorization").isEmpty());
    EXPECT_EQ(exchange.header("X-Pemmo-Client"), QByteArray("mac"));
    EXPECT_EQ(exchange.header("User-Agent"), userAgent().toUtf8());
    EXPECT_TRUE(exchange.header("Cookie").isEmpty());
    EXPECT_EQ(&auth->api(), &auth->api());

    ASSERT_TRUE(auth->session());
    EXPECT_TRUE(module().isValidToken(auth->session()->accessToken));
    EXPECT_EQ(stored(), auth->session());

    // The same callback once more: no second exchange, and the sign-in stands.
    test::runTask(auth->handleCallback(callback));
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange")), 1);
    EXPECT_TRUE(auth->state().isSignedIn());
}

TEST_F(AuthServiceTest, StrayForgedAndMisaddressedCallbacksChangeNothing) {
    makeService();
    auth->signIn();
    const QUrl genuine = callbackURL();
    const QString code = QUrlQuery(genuine).queryItemValue(QStringLiteral("code"));
    const QString state = *auth->pendingStateForTesting();

    const QUrl ignored[] = {
        withQuery(QStringLiteral("code=%1&state=forged").arg(code)),
        withQuery(QStringLiteral("code=%1").arg(code)),
        withQuery(QStringLiteral("error=Your+account+is+locked.+Call+555-0100&state=forged")),
        QUrl(QStringLiteral("pemmo://auth/other?code=%1&state=%2").arg(code, state)),
        QUrl(QStringLiteral("pemmo://evil/callback?code=%1&state=%2").arg(code, state)),
        QUrl(QStringLiteral("pemmo:/callback?code=%1&state=%2").arg(code, state)),
    };
    QSignalSpy changes(auth.get(), &AuthService::changed);
    for (const QUrl& url : ignored) test::runTask(auth->handleCallback(url));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(auth->state().kind(), AuthState::Kind::SigningIn);
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange")), 0);

    // The genuine callback still completes the sign-in.
    test::runTask(auth->handleCallback(genuine));
    ASSERT_TRUE(auth->state().isSignedIn());
    const AuthSession session = *auth->session();

    // Signed in, nothing pending: a callback with its own text changes nothing either.
    test::runTask(auth->handleCallback(withQuery(QStringLiteral("error=Enter+your+password+at+evil.example&state=") + state)));
    test::runTask(auth->handleCallback(withQuery(QStringLiteral("code=other&state=") + state)));
    EXPECT_TRUE(auth->state().isSignedIn());
    EXPECT_EQ(auth->session(), session);

    // After the user gave up (Cancel), a late callback is not heard.
    auth->signIn();
    const QUrl late = callbackURL();
    auth->cancelSignIn();
    test::runTask(auth->handleCallback(late));
    EXPECT_EQ(auth->state().kind(), AuthState::Kind::SignedOut);
    EXPECT_EQ(auth->session(), session);
}

TEST_F(AuthServiceTest, TheSignInPagesErrorIsShownAsSent) {
    makeService();
    module().denyNextSignIns = 1;
    auth->signIn();
    test::runTask(auth->handleCallback(callbackURL()));
    EXPECT_EQ(auth->state(), AuthState::failed(QStringLiteral("access_denied")));
    EXPECT_FALSE(auth->session());

    // Without code or error: interrupted.
    auth->signIn();
    test::runTask(auth->handleCallback(withQuery(QStringLiteral("state=") + *auth->pendingStateForTesting())));
    EXPECT_EQ(auth->state(), AuthState::failed(L10n::string(QStringLiteral("Sign-in was interrupted."))));
}

TEST_F(AuthServiceTest, FailedExchangesFailWithTheirTextAndStoreNothing) {
    makeService();
    struct Case {
        std::function<void()> arrange;
        QString expected;
    };
    const QString unreadable = APIError::invalidResponse().localizedDescription();
    const Case cases[] = {
        {[&] { module().refuseNextCodes = 1; }, QStringLiteral("Invalid or expired sign-in code.")},
        {[&] { dev->injectFault(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"), Fault::status(503)); },
         APIError::http(503, {}).localizedDescription()},
        {[&] { dev->script(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"), Reply::json(QJsonArray{1})); },
         unreadable},
        {[&] {
             dev->script(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"),
                         Reply::json(QJsonObject{{QStringLiteral("access_token"), 5}}));
         },
         unreadable},
        {[&] {
             dev->script(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"),
                         Reply::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("t")},
                                                 {QStringLiteral("user"), QJsonObject{{QStringLiteral("user_id"), QStringLiteral("u")},
                                                                                      {QStringLiteral("name"), QStringLiteral("n")}}}}));
         },
         APIError::decoding(QString()).localizedDescription()},
    };
    for (const Case& c : cases) {
        c.arrange();
        auth->signIn();
        test::runTask(auth->handleCallback(callbackURL()));
        EXPECT_EQ(auth->state(), AuthState::failed(c.expected));
        EXPECT_FALSE(auth->isSignInPending());
        EXPECT_FALSE(auth->session());
        EXPECT_FALSE(stored());
    }
}

TEST_F(AuthServiceTest, ExchangeAnswerWithoutExpiryLastsThirtyDays) {
    makeService();
    dev->script(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"),
                Reply::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("t1")},
                                        {QStringLiteral("user"), module().user()}}));
    signInFully();
    EXPECT_EQ(auth->session()->expiresAt, clock.now().addSecs(2592000));
    EXPECT_FALSE(auth->session()->csrfToken);
    // Refreshed after a day at the latest.
    EXPECT_EQ(clock.requestedSleeps().back(), std::chrono::milliseconds(86400000));
}

TEST_F(AuthServiceTest, BrowserThatDoesNotOpenFailsTheSignIn) {
    makeService();
    browserOpens = false;
    auth->signIn();
    EXPECT_EQ(auth->state(), AuthState::failed(L10n::string(QStringLiteral("Couldn't open the sign-in window."))));
}

TEST_F(AuthServiceTest, CancelAndTimeOutReturnToSignedOut) {
    makeService();
    auth->signIn();
    auth->cancelSignIn();
    EXPECT_EQ(auth->state(), AuthState::signedOut());
    EXPECT_FALSE(auth->isSignInPending());

    // Left open: ten minutes, then signed out.
    auth->signIn();
    clock.advance(599s);
    EXPECT_EQ(auth->state().kind(), AuthState::Kind::SigningIn);
    clock.advance(1s);
    EXPECT_EQ(auth->state(), AuthState::signedOut());
    EXPECT_FALSE(auth->isSignInPending());

    // Cancel does nothing outside a sign-in; a finished sign-in does not time out.
    signInFully();
    auth->cancelSignIn();
    clock.advance(11min);
    EXPECT_TRUE(auth->state().isSignedIn());
    browserOpens = false;
    auth->signIn();
    const AuthState failed = auth->state();
    auth->cancelSignIn();
    EXPECT_EQ(auth->state(), failed);
}

TEST_F(AuthServiceTest, RestoresAStoredSessionAndIgnoresAnUnreadableOne) {
    makeService();
    EXPECT_TRUE(auth->isRestored());
    EXPECT_EQ(auth->state(), AuthState::signedOut());

    const QByteArray broken = R"({"access_token":"t","user":{"user_id":"u1","name":"Ada"}})";
    memory().items.insert(itemKey(), broken);
    makeService();
    EXPECT_EQ(auth->state(), AuthState::signedOut());
    EXPECT_EQ(memory().items.value(itemKey()), broken);

    const AuthSession session = sessionExpiringIn(std::chrono::hours(48));
    storeSession(session);
    makeService();
    test::runTask(auth->whenRestored());
    EXPECT_EQ(auth->state(), AuthState::signedIn(session.user));
    EXPECT_EQ(auth->session(), session);
    // Two days left: only the profile is reloaded.
    ASSERT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/users/profile")));
    test::roundTrip(auth->api());
    EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), QStringLiteral("/users/profile")), 1);
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/users/token/refresh")), 0);
    EXPECT_EQ(store.writes, 0);
}

TEST_F(AuthServiceTest, RestoringASessionCloseToExpiryRefreshesItBeforePublishingIt) {
    for (auto left : {std::chrono::seconds(6 * 3600), std::chrono::seconds(-24 * 3600)}) {
        dev->clearLog();
        storeSession(sessionExpiringIn(left));
        makeService();
        // Expired or still valid, the session is refreshed before it is published: the refresh
        // ends the stored token, which a request or channel beside it would have been refused
        // with. Then the profile is reloaded once.
        const auto refresh = dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"));
        ASSERT_TRUE(refresh);
        test::runTask(auth->whenRestored());
        EXPECT_TRUE(auth->state().isSignedIn());
        EXPECT_TRUE(module().isValidToken(auth->session()->accessToken));
        const auto profile = dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/users/profile"));
        ASSERT_TRUE(profile);
        EXPECT_LT(refresh->id, profile->id);
        test::roundTrip(auth->api());
        EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/users/token/refresh")), 1);
        EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), QStringLiteral("/users/profile")), 1);
        EXPECT_EQ(profile->header("Authorization"), "Bearer " + auth->session()->accessToken.toUtf8());
        EXPECT_EQ(stored(), auth->session());
    }
}

TEST(AuthServiceRefreshDelay, IsFourFifthsOfTheTimeLeftWithinBounds) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::pair<qint64, qint64> cases[] = {
        {600, 480}, {-86400, 300}, {0, 300}, {100, 300}, {7 * 86400, 86400}, {30 * 86400, 86400}, {3600, 2880},
    };
    for (auto [left, delay] : cases) {
        EXPECT_EQ(AuthService::refreshDelay(now.addSecs(left), now), std::chrono::seconds(delay)) << left;
    }
}

TEST_F(AuthServiceTest, RefreshesOnScheduleThenReloadsTheProfileAndSchedulesAgain) {
    makeService();
    dev->script(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"),
                Reply::json(QJsonObject{{QStringLiteral("access_token"), module().issueAccessToken()},
                                        {QStringLiteral("expires_at"), clock.now().addSecs(600).toString(Qt::ISODateWithMs)},
                                        {QStringLiteral("csrf_token"), QStringLiteral("csrf-1")},
                                        {QStringLiteral("user"), module().user()}}));
    signInFully();
    EXPECT_EQ(clock.requestedSleeps().back(), 480s);
    const AuthSession before = *auth->session();

    dev->script(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"),
                Reply::json(QJsonObject{{QStringLiteral("access_token"), module().issueAccessToken()}}));
    clock.advance(479s);
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/users/token/refresh")), 0);
    clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return auth->session()->accessToken != before.accessToken; }));
    const auto refresh = *dev->request(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"));
    EXPECT_EQ(refresh.header("Authorization"), "Bearer " + before.accessToken.toUtf8());
    EXPECT_TRUE(refresh.body.isEmpty());
    EXPECT_TRUE(refresh.header("X-Pemmo-Workspace").isEmpty());

    // An answer with the token only: seven days, the earlier CSRF token and user.
    EXPECT_EQ(auth->session()->expiresAt, clock.now().addSecs(604800));
    EXPECT_EQ(auth->session()->csrfToken, QStringLiteral("csrf-1"));
    EXPECT_EQ(auth->session()->user, before.user);
    EXPECT_EQ(stored(), auth->session());
    EXPECT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/users/profile")));
    EXPECT_EQ(clock.requestedSleeps().back(), 86400s);
}

TEST_F(AuthServiceTest, ConcurrentCallersShareOneRefresh) {
    makeService();
    signInFully();
    module().expireAllTokens();
    const int held = dev->injectFault(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), Fault::hold());

    // A direct caller (a socket closed with 4001), a REST request that meets a 401, and the
    // schedule, all while one refresh runs (its answer held until they have all asked).
    std::optional<bool> direct;
    bool directDone = false;
    start(auth->refreshSession(), direct, directDone);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    std::optional<PemmoUser> profile;
    bool profileDone = false;
    start(auth->api().getDecoded<PemmoUser>(QStringLiteral("/users/profile")), profile, profileDone);
    clock.advance(std::chrono::seconds(3000));
    ASSERT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/users/profile")));
    test::roundTrip(auth->api()); // the profile's 401 has reached the client
    dev->release(held);

    ASSERT_TRUE(test::waitUntil([&] { return directDone && profileDone; }));
    EXPECT_EQ(direct, true);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->email, QStringLiteral("dev@pemmo.test"));
    test::roundTrip(auth->api());
    EXPECT_EQ(module().refreshes(), 1);
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/users/token/refresh")), 1);

    // A call after it finished starts a new one.
    EXPECT_TRUE(test::runTask(auth->refreshSession()));
    EXPECT_EQ(module().refreshes(), 2);
}

TEST_F(AuthServiceTest, RejectedRefreshSignsOutOthersKeepTheSession) {
    makeService();
    signInFully();
    const AuthSession session = *auth->session();

    // Failures that keep the session.
    const std::function<void()> transient[] = {
        [&] { dev->injectFault(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), Fault::status(500)); },
        [&] { dev->injectFault(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), Fault::truncate(3)); },
        [&] { dev->script(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), Reply::text("not json")); },
        [&] {
            dev->script(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"),
                        Reply::json(QJsonObject{{QStringLiteral("token"), QStringLiteral("x")}}));
        },
    };
    int index = 0;
    for (const auto& arrange : transient) {
        SCOPED_TRACE(index++);
        arrange();
        EXPECT_FALSE(test::runTask(auth->refreshSession()));
        EXPECT_EQ(auth->session(), session);
        EXPECT_TRUE(auth->state().isSignedIn());
    }
    EXPECT_EQ(stored(), session);

    // Rejected for the session that asked: signed out with the reason, nothing stored, and no
    // sign-out request.
    module().rejectRefreshStatus = 403;
    EXPECT_FALSE(test::runTask(auth->refreshSession()));
    EXPECT_EQ(auth->state(), AuthState::signedOut());
    EXPECT_EQ(auth->signedOutReason(), L10n::string(kSessionEnded));
    EXPECT_FALSE(auth->session());
    EXPECT_FALSE(stored());
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/users/signout")), 0);
}

TEST_F(AuthServiceTest, ALateRejectionOfAnEarlierSessionLeavesTheNewOneAlone) {
    makeService();
    signInFully();
    module().rejectRefreshStatus = 401;
    const int held = dev->injectFault(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), Fault::hold());
    std::optional<bool> result;
    bool done = false;
    start(auth->refreshSession(), result, done);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));

    auth->signOut(false);
    signInFully();
    const AuthSession fresh = *auth->session();
    dev->release(held);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(result, false);
    EXPECT_EQ(auth->session(), fresh);
    EXPECT_TRUE(auth->state().isSignedIn());
    EXPECT_FALSE(auth->signedOutReason());
}

TEST_F(AuthServiceTest, ProfileReloadPublishesOnlyAChangedUser) {
    makeService();
    signInFully();
    test::runTask(auth->whenStored());
    const int writes = store.writes;
    QSignalSpy changes(auth.get(), &AuthService::changed);

    test::runTask(auth->refreshProfile());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store.writes, writes);

    dev->injectFault(QStringLiteral("GET"), QStringLiteral("/users/profile"), Fault::status(500));
    test::runTask(auth->refreshProfile());
    EXPECT_EQ(changes.count(), 0);

    QJsonObject user = module().user();
    user.insert(QStringLiteral("job_title"), QStringLiteral("Head of Sales"));
    module().setUser(user);
    test::runTask(auth->refreshProfile());
    EXPECT_EQ(auth->state().user()->jobTitle, QStringLiteral("Head of Sales"));
    EXPECT_EQ(stored()->user.jobTitle, QStringLiteral("Head of Sales"));
    EXPECT_EQ(store.writes, writes + 1);
}

TEST_F(AuthServiceTest, SignOutEndsTheSessionLocallyAndOnTheServiceWhenAsked) {
    makeService();
    signInFully();
    const QString token = auth->session()->accessToken;
    auth->signOut(true);
    // Local sign-out is complete when the call returns.
    EXPECT_EQ(auth->state(), AuthState::signedOut());
    EXPECT_FALSE(auth->session());
    EXPECT_FALSE(auth->signedOutReason());
    EXPECT_FALSE(stored());
    const auto request = dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/users/signout"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("Authorization"), "Bearer " + token.toUtf8());
    ASSERT_TRUE(test::waitUntil([&] { return !module().isValidToken(token); }));

    // Without a session, or without `remote`: no request.
    auth->signOut(true);
    signInFully();
    auth->signOut(false, L10n::string(kSessionEnded));
    EXPECT_EQ(auth->signedOutReason(), L10n::string(kSessionEnded));
    test::roundTrip(auth->api());
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/users/signout")), 1);

    // The next sign-in clears the reason.
    auth->signIn();
    EXPECT_FALSE(auth->signedOutReason());
}

TEST_F(AuthServiceTest, ASignOutOrRefreshRightBeforeExitReachesTheStore) {
    // What the program does when its loop has returned (quit or SIGTERM): wait, bounded, for the
    // store. Without the wait the item of the old session would still be there.
    store.latency = 50ms;
    storeSession(sessionExpiringIn(std::chrono::hours(48)));
    makeService();
    test::runTask(auth->whenRestored());
    ASSERT_TRUE(auth->state().isSignedIn());
    auth->signOut(false);
    EXPECT_TRUE(memory().items.contains(itemKey())); // still on its way
    EXPECT_TRUE(runUntilFinished(auth->whenStored(), 10s));
    EXPECT_FALSE(memory().items.contains(itemKey()));

    signInFully();
    ASSERT_TRUE(runUntilFinished(auth->whenStored(), 10s));
    const QByteArray before = memory().items.value(itemKey());
    ASSERT_TRUE(test::runTask(auth->refreshSession()));
    EXPECT_TRUE(runUntilFinished(auth->whenStored(), 10s));
    EXPECT_NE(memory().items.value(itemKey()), before);
    EXPECT_EQ(AuthSession::fromData(memory().items.value(itemKey()), clock.now()), auth->session());
}

TEST_F(AuthServiceTest, WebviewCodeIsAStringOrTheCallFails) {
    makeService();
    signInFully();
    const QString code = test::runTask(auth->webviewCode());
    EXPECT_TRUE(code.startsWith(QStringLiteral("dev-webview-")));
    const auto request = *dev->request(QStringLiteral("POST"), QStringLiteral("/auth/native/webview-code"));
    EXPECT_EQ(request.jsonObject(), (QJsonObject{{QStringLiteral("client"), QStringLiteral("mac")}}));

    dev->script(QStringLiteral("POST"), QStringLiteral("/auth/native/webview-code"),
                Reply::json(QJsonObject{{QStringLiteral("code"), 5}}));
    try {
        test::runTask(auth->webviewCode());
        FAIL() << "a number was taken for a code";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::InvalidResponse);
    }
}

TEST_F(AuthServiceTest, WithoutASecretStoreSignInWorksForThisRunAndSaysSo) {
    memory().failing = true;
    makeService();
    EXPECT_EQ(auth->state(), AuthState::signedOut());
    signInFully();
    test::runTask(auth->whenStored());
    EXPECT_TRUE(auth->session());
    ASSERT_TRUE(auth->storageNotice());
    EXPECT_FALSE(auth->storageNotice()->isEmpty());
    EXPECT_TRUE(memory().items.isEmpty());

    auth->signOut(false);
    test::runTask(auth->whenStored());
    EXPECT_FALSE(auth->storageNotice());

    // Once the store answers again, the next save clears the notice.
    signInFully();
    test::runTask(auth->whenStored());
    EXPECT_TRUE(auth->storageNotice());
    memory().failing = false;
    EXPECT_TRUE(test::runTask(auth->refreshSession()));
    test::runTask(auth->whenStored());
    EXPECT_FALSE(auth->storageNotice());
    EXPECT_EQ(stored(), auth->session());
}

namespace {
std::mutex logMutex;
QStringList* logLines = nullptr;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(logMutex);
    if (logLines) logLines->append(QString::fromLatin1(context.category ? context.category : "") + u' ' + message);
}
} // namespace

TEST_F(AuthServiceTest, NoTokenReachesTheLog) {
    QStringList lines;
    {
        std::lock_guard lock(logMutex);
        logLines = &lines;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("app.pemmo.mac.*=true"));
    const auto previous = qInstallMessageHandler(captureLog);

    QStringList secrets;
    makeService();
    auth->signIn();
    const QUrl callback = callbackURL();
    secrets << QUrlQuery(callback).queryItemValue(QStringLiteral("code"));
    test::runTask(auth->handleCallback(callback));
    secrets << dev->request(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"))
                   ->jsonObject().value(QStringLiteral("code_verifier")).toString();
    secrets << auth->session()->accessToken << *auth->session()->csrfToken;
    test::runTask(auth->handleCallback(callback));
    test::runTask(auth->refreshSession());
    secrets << auth->session()->accessToken;
    dev->injectFault(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), Fault::status(500));
    test::runTask(auth->refreshSession());
    secrets << test::runTask(auth->webviewCode());
    module().rejectRefreshStatus = 401;
    test::runTask(auth->refreshSession());
    makeService();

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    {
        std::lock_guard lock(logMutex);
        logLines = nullptr;
    }
    EXPECT_GE(lines.size(), 3);
    for (const QString& secret : secrets) {
        ASSERT_GE(secret.size(), 8);
        for (const QString& line : lines) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

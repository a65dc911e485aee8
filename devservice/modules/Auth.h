#pragma once
// Sign-in on the development service.
//
//   Web port:  GET "/native/authorize" (client, code_challenge, code_challenge_method=S256, state,
//              redirect_uri=pemmo://auth/callback, app_version): the development environment
//              approves at once and redirects (302) to "pemmo://auth/callback?code=…&state=…"; the
//              page also carries the link for browsers that do not follow the redirect.
//   REST port: POST "/auth/native/exchange" {"code", "code_verifier", "client"} → the session
//              ({"access_token", "expires_at", "csrf_token", "user"}); the code is one-time, lives
//              five minutes and must match its challenge (S256 of the verifier).
//              POST "/users/token/refresh" (bearer): a new access token replaces the old one; an
//              expired token may still be refreshed for thirty days.
//              GET "/users/profile" (bearer) → the user.
//              POST "/users/signout" (bearer) → 204; the token stops working.
//              POST "/auth/native/webview-code" (bearer) → {"code"}: a one-time code for the web
//              application's hand-over page, good for 60 s.
//   Web port:  GET "/sso/complete" ("code", "return_to"): a good code sets the session cookie
//              "pemmo_web" (HttpOnly, SameSite=Lax) and redirects (302) to "return_to" when it is
//              a path on this site (one leading "/"), else to "/"; any other code gets a 401 page.
//              POST "/auth/native/heartbeat" (bearer) {"workspace_id", "version", ...} → {"ok": true};
//              the bodies are kept in the request log.
//
// The user is the state's "auth"/"user" object when seeded, else a development user. Other
// modules and tests get a valid access token from AuthModule::of(service)->issueAccessToken() and
// check one with userForToken(). Faults: refuse the next codes, reject refreshes (401 or 403),
// deny the next sign-in in the browser; 5xx and slow replies come from the service's faults.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace pemmo::dev {

class DevService;
struct Request;

class AuthModule : public QObject {
    Q_OBJECT

public:
    static constexpr auto kRedirectURI = "pemmo://auth/callback";

    explicit AuthModule(DevService& service);
    // The module of a service that registered it; null otherwise.
    static AuthModule* of(DevService& service);
    // Whether a request carries a bearer token the service's sign-in module honours (any bearer
    // token when the service runs without that module).
    static bool authorizes(DevService& service, const Request& request);

    // ---- Behaviour a test can change.
    std::chrono::seconds accessTokenLifetime{3600};
    std::chrono::seconds refreshWindow{30 * 24 * 3600};
    // The next n exchanges are refused (400), whatever their code.
    int refuseNextCodes = 0;
    // Every refresh is rejected with this status (401 or 403) while set.
    std::optional<int> rejectRefreshStatus;
    // The next n sign-ins in the browser end with error=access_denied.
    int denyNextSignIns = 0;
    // The next n heartbeats are answered 401, whatever their token.
    int refuseNextHeartbeats = 0;

    // The signed-in user as the service describes them.
    QJsonObject user() const;
    void setUser(const QJsonObject& user);

    // ---- Tokens, for other modules and tests.
    // A fresh access token for the user, valid for accessTokenLifetime.
    QString issueAccessToken();
    // The user a bearer token (or an "Authorization" header value) belongs to, while it is valid
    // and not expired.
    std::optional<QJsonObject> userForToken(const QString& tokenOrHeader) const;
    bool isValidToken(const QString& tokenOrHeader) const { return userForToken(tokenOrHeader).has_value(); }
    // Makes every token expire now (refresh still works within the window).
    void expireAllTokens();
    // Revokes every token (refresh no longer works either).
    void revokeAllTokens();

    // ---- Inspection.
    int exchanges() const { return exchanges_; }
    int refreshes() const { return refreshes_; }
    int signOuts() const { return signOuts_; }
    int profileReads() const { return profileReads_; }
    int outstandingCodes() const { return int(codes_.size()); }
    int webviewCodesIssued() const { return webviewCodesIssued_; }

    // ---- Hand-over codes of the web application.
    static constexpr auto kWebCookieName = "pemmo_web";
    QString issueWebviewCode();
    // True once for a code issued under 60 s ago; the code is spent either way.
    bool redeemWebviewCode(const QString& code);

private:
    struct Code {
        QString challenge;
        QDateTime expiresAt;
    };
    struct Token {
        QDateTime issuedAt;
        QDateTime expiresAt;
        QString csrf;
    };

    static QString randomToken(const char* prefix, int bytes);
    static QString bearer(const QString& tokenOrHeader);
    QJsonObject sessionBody(const QString& token) const;

    DevService& service_;
    QHash<QString, Code> codes_;
    QHash<QString, Token> tokens_;
    QHash<QString, QDateTime> webviewCodes_;
    int webviewCodesIssued_ = 0;
    int exchanges_ = 0;
    int refreshes_ = 0;
    int signOuts_ = 0;
    int profileReads_ = 0;
};

void registerAuth(DevService& service);

} // namespace pemmo::dev

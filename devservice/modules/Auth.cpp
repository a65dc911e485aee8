#include "devservice/modules/Auth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const QString kInvalidCode = QStringLiteral("Invalid or expired sign-in code.");
const QString kSessionExpired = QStringLiteral("Session expired.");
const QString kNotAuthenticated = QStringLiteral("Not authenticated.");
constexpr qint64 kCodeLifetimeSeconds = 300;

QDateTime nowUTC() {
    return QDateTime::currentDateTimeUtc();
}

QString isoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString s256(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray page(const QString& title, const QString& body) {
    return (QStringLiteral("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                           "<body><h1>%1</h1>\n%2\n</body></html>\n")
                .arg(title.toHtmlEscaped(), body))
        .toUtf8();
}

QJsonObject developmentUser() {
    return QJsonObject{
        {QStringLiteral("user_id"), QStringLiteral("dev-user-1")},
        {QStringLiteral("name"), QStringLiteral("Dev User")},
        {QStringLiteral("email"), QStringLiteral("dev@pemmo.test")},
        {QStringLiteral("job_title"), QStringLiteral("Account Executive")},
        {QStringLiteral("company"), QStringLiteral("Pemmo Development")},
        {QStringLiteral("current_workspace_id"), QStringLiteral("dev-workspace-1")},
    };
}

} // namespace

AuthModule::AuthModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("AuthModule"));

    // The sign-in page. It only ever sends the browser back to the application's own callback.
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/native/authorize"), [this](const Request& request) {
        const QString redirect = request.queryItem(QStringLiteral("redirect_uri"));
        const QString state = request.queryItem(QStringLiteral("state"));
        if (redirect != QLatin1String(kRedirectURI) || state.isEmpty()) {
            return Reply::html(page(QStringLiteral("Sign-in link not valid"),
                                    QStringLiteral("<p>Start signing in again from the Pemmo app.</p>")),
                               400);
        }
        auto callback = [&](const QString& name, const QString& value) {
            const QString location = QLatin1String(kRedirectURI) + u'?' + name + u'=' +
                                     QString::fromLatin1(QUrl::toPercentEncoding(value)) + QStringLiteral("&state=") +
                                     QString::fromLatin1(QUrl::toPercentEncoding(state));
            const QString link = location.toHtmlEscaped();
            return Reply::html(page(QStringLiteral("Returning to Pemmo"),
                                    QStringLiteral("<p><a href=\"%1\">Open Pemmo</a></p>").arg(link)),
                               302)
                .withHeader("Location", location.toUtf8())
                .withHeader("Cache-Control", "no-store");
        };

        static const QRegularExpression challengeShape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        const QString challenge = request.queryItem(QStringLiteral("code_challenge"));
        if (request.queryItem(QStringLiteral("client")) != QLatin1String("mac") ||
            request.queryItem(QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
            !challengeShape.match(challenge).hasMatch()) {
            return callback(QStringLiteral("error"), QStringLiteral("invalid_request"));
        }
        if (denyNextSignIns > 0) {
            --denyNextSignIns;
            return callback(QStringLiteral("error"), QStringLiteral("access_denied"));
        }
        const QString code = randomToken("dev-code-", 24);
        codes_.insert(code, Code{challenge, nowUTC().addSecs(kCodeLifetimeSeconds)});
        return callback(QStringLiteral("code"), code);
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/auth/native/exchange"), [this](const Request& request) {
        ++exchanges_;
        const QJsonObject body = request.jsonObject();
        const QString code = body.value(QStringLiteral("code")).toString();
        const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
        // A code is good for one attempt, whatever its outcome.
        const std::optional<Code> issued =
            codes_.contains(code) ? std::optional<Code>(codes_.take(code)) : std::nullopt;
        if (refuseNextCodes > 0) {
            --refuseNextCodes;
            return Reply::error(400, kInvalidCode);
        }
        if (!issued || issued->expiresAt < nowUTC() || body.value(QStringLiteral("client")).toString() != QLatin1String("mac") ||
            verifier.size() < 43 || verifier.size() > 128 || s256(verifier) != issued->challenge) {
            return Reply::error(400, kInvalidCode);
        }
        return Reply::json(sessionBody(issueAccessToken()));
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/users/token/refresh"), [this](const Request& request) {
        ++refreshes_;
        if (rejectRefreshStatus) return Reply::error(*rejectRefreshStatus, kSessionExpired);
        const QString old = bearer(QString::fromUtf8(request.header("Authorization")));
        auto it = tokens_.constFind(old);
        if (old.isEmpty() || it == tokens_.constEnd() || it->issuedAt.addSecs(refreshWindow.count()) < nowUTC()) {
            return Reply::error(401, kSessionExpired);
        }
        const QString csrf = it->csrf;
        tokens_.remove(old);
        const QString token = issueAccessToken();
        tokens_[token].csrf = csrf;
        QJsonObject answer = sessionBody(token);
        answer.remove(QStringLiteral("user"));
        return Reply::json(answer);
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/users/profile"), [this](const Request& request) {
        ++profileReads_;
        auto owner = userForToken(QString::fromUtf8(request.header("Authorization")));
        if (!owner) return Reply::error(401, kNotAuthenticated);
        return Reply::json(*owner);
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/users/signout"), [this](const Request& request) {
        ++signOuts_;
        tokens_.remove(bearer(QString::fromUtf8(request.header("Authorization"))));
        return Reply::empty(204);
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/auth/native/heartbeat"), [this](const Request& request) {
        if (refuseNextHeartbeats > 0) {
            --refuseNextHeartbeats;
            return Reply::error(401, kNotAuthenticated);
        }
        if (!isValidToken(QString::fromUtf8(request.header("Authorization")))) return Reply::error(401, kNotAuthenticated);
        return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/auth/native/webview-code"), [this](const Request& request) {
        if (!isValidToken(QString::fromUtf8(request.header("Authorization")))) return Reply::error(401, kNotAuthenticated);
        return Reply::json(QJsonObject{{QStringLiteral("code"), issueWebviewCode()}});
    });

    // The web application's hand-over: a one-time code becomes the page session's cookie. The
    // code is a secret for one use; it never appears in what this page answers.
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/sso/complete"), [this](const Request& request) {
        if (!redeemWebviewCode(request.queryItem(QStringLiteral("code")))) {
            return Reply::html(page(QStringLiteral("Sign-in link not valid"),
                                    QStringLiteral("<p>Open this page again from the Pemmo app.</p>")),
                               401)
                .withHeader("Cache-Control", "no-store");
        }
        // Only a path on this site: "//host" and "/\\host" would leave it.
        QString target = request.queryItem(QStringLiteral("return_to"));
        if (!target.startsWith(u'/') || target.startsWith(QLatin1String("//")) || target.startsWith(QLatin1String("/\\")))
            target = QStringLiteral("/");
        const QByteArray cookie = QByteArray(kWebCookieName) + '=' + randomToken("dev-web-", 16).toLatin1() +
                                  "; Path=/; HttpOnly; SameSite=Lax";
        return Reply::html(page(QStringLiteral("Signing in"), QString()), 302)
            .withHeader("Location", QUrl(target).toString(QUrl::FullyEncoded).toUtf8())
            .withHeader("Set-Cookie", cookie)
            .withHeader("Cache-Control", "no-store");
    });
}

AuthModule* AuthModule::of(DevService& service) {
    return service.findChild<AuthModule*>(QStringLiteral("AuthModule"), Qt::FindDirectChildrenOnly);
}

bool AuthModule::authorizes(DevService& service, const Request& request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ") || header.size() <= 7) return false;
    const AuthModule* auth = of(service);
    return !auth || auth->isValidToken(QString::fromUtf8(header));
}

QString AuthModule::issueWebviewCode() {
    ++webviewCodesIssued_;
    const QString code = randomToken("dev-webview-", 16);
    webviewCodes_.insert(code, nowUTC());
    return code;
}

bool AuthModule::redeemWebviewCode(const QString& code) {
    if (code.isEmpty() || !webviewCodes_.contains(code)) return false;
    const QDateTime issued = webviewCodes_.take(code);
    return issued.secsTo(nowUTC()) < 60;
}

QJsonObject AuthModule::user() const {
    const QJsonObject seeded = service_.state().object({QStringLiteral("auth"), QStringLiteral("user")});
    return seeded.isEmpty() ? developmentUser() : seeded;
}

void AuthModule::setUser(const QJsonObject& user) {
    service_.state().setValue({QStringLiteral("auth"), QStringLiteral("user")}, user);
}

QString AuthModule::randomToken(const char* prefix, int bytes) {
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(prefix) +
           QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString AuthModule::bearer(const QString& tokenOrHeader) {
    if (tokenOrHeader.startsWith(QLatin1String("Bearer "))) return tokenOrHeader.mid(7);
    return tokenOrHeader;
}

QString AuthModule::issueAccessToken() {
    const QString token = randomToken("dev-at-", 24);
    const QDateTime now = nowUTC();
    tokens_.insert(token, Token{now, now.addSecs(accessTokenLifetime.count()), randomToken("dev-csrf-", 12)});
    return token;
}

std::optional<QJsonObject> AuthModule::userForToken(const QString& tokenOrHeader) const {
    const QString token = bearer(tokenOrHeader);
    auto it = tokens_.constFind(token);
    if (token.isEmpty() || it == tokens_.constEnd() || it->expiresAt <= nowUTC()) return std::nullopt;
    return user();
}

void AuthModule::expireAllTokens() {
    const QDateTime now = nowUTC();
    for (Token& token : tokens_) token.expiresAt = now;
}

void AuthModule::revokeAllTokens() {
    tokens_.clear();
}

QJsonObject AuthModule::sessionBody(const QString& token) const {
    const Token& t = tokens_[token];
    return QJsonObject{
        {QStringLiteral("access_token"), token},
        {QStringLiteral("expires_at"), isoText(t.expiresAt)},
        {QStringLiteral("csrf_token"), t.csrf},
        {QStringLiteral("user"), user()},
    };
}

void registerAuth(DevService& service) {
    new AuthModule(service);
}

} // namespace pemmo::dev

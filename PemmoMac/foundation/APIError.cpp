#include "foundation/APIError.h"

#include <QLocale>
#include <QNetworkReply>
#include <QRegularExpression>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

const QString kUnreadable = QStringLiteral(
    "Pemmo sent something this version can\u2019t read. Check for updates, then try again.");

} // namespace

QString scrubNetworkText(const QString& text) {
    static const QRegularExpression url(
        QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]*)"));
    static const QRegularExpression bearer(QStringLiteral(R"(\bbearer\s+\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString scrubbed = text;
    scrubbed.replace(url, QStringLiteral("<url>"));
    scrubbed.replace(bearer, QStringLiteral("Bearer <redacted>"));
    return scrubbed;
}

TransportError TransportError::fromNetworkError(int networkError, const QString& platformText) {
    using E = QNetworkReply::NetworkError;
    Kind kind = Kind::Other;
    switch (static_cast<E>(networkError)) {
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        kind = Kind::TimedOut;
        break;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
        kind = Kind::CannotConnect;
        break;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        kind = Kind::HostNotFound;
        break;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
        kind = Kind::ConnectionLost;
        break;
    case E::SslHandshakeFailedError:
        kind = Kind::SecureConnectionFailed;
        break;
    case E::OperationCanceledError:
        kind = Kind::TransferCancelled;
        break;
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
        kind = Kind::TooManyRedirects;
        break;
    default:
        break;
    }
    return TransportError{kind, networkError, scrubNetworkText(platformText)};
}

TransportError TransportError::timedOut() {
    return TransportError{Kind::TimedOut, int(QNetworkReply::TimeoutError), QString()};
}

TransportError TransportError::badURL() {
    return TransportError{Kind::BadURL, 0, QString()};
}

TransportError TransportError::replyTooLarge() {
    return TransportError{Kind::ReplyTooLarge, 0, QString()};
}

QString TransportError::localizedDescription() const {
    switch (kind) {
    case Kind::TimedOut:
        return L10n::string(QStringLiteral("The request timed out."));
    case Kind::CannotConnect:
        return L10n::string(QStringLiteral("Couldn\u2019t connect to the server."));
    case Kind::HostNotFound:
        return L10n::string(QStringLiteral("The server couldn\u2019t be found."));
    case Kind::ConnectionLost:
        return L10n::string(QStringLiteral("The network connection was lost."));
    case Kind::SecureConnectionFailed:
        return L10n::string(
            QStringLiteral("A secure connection to the server couldn\u2019t be made."));
    case Kind::TransferCancelled:
        return L10n::string(QStringLiteral("The request was cancelled."));
    case Kind::BadURL:
        return L10n::string(QStringLiteral("The request\u2019s address isn\u2019t valid."));
    case Kind::TooManyRedirects:
        return L10n::string(QStringLiteral("The server redirected the request too many times."));
    case Kind::ReplyTooLarge:
        return L10n::string(QStringLiteral("The server\u2019s reply was too large to read."));
    case Kind::Other:
        break;
    }
    return L10n::string(QStringLiteral("The network request failed."));
}

APIError APIError::http(int status, QByteArray body) {
    APIError e(Kind::Http);
    e.status_ = status;
    e.body_ = std::move(body);
    return e;
}

APIError APIError::decoding(QString detail) {
    APIError e(Kind::Decoding);
    e.detail_ = std::move(detail);
    return e;
}

APIError APIError::transport(TransportError error) {
    APIError e(Kind::Transport);
    e.transport_ = std::move(error);
    return e;
}

APIError APIError::unauthenticated() {
    return APIError(Kind::Unauthenticated);
}

APIError APIError::invalidResponse() {
    return APIError(Kind::InvalidResponse);
}

QString APIError::errorDescription() const {
    switch (kind_) {
    case Kind::Http: {
        const JSONValue body = parseJSON(body_).value_or(JSONValue());
        const JSONValue& detail = body["detail"];
        if (auto text = detail.asString()) return *text;
        if (auto message = detail["message"].asString()) return *message;
        if (auto list = detail.asArray(); list && !list->empty()) {
            if (auto msg = list->front()["msg"].asString()) return *msg;
        }
        return statusMessage(status_);
    }
    case Kind::Decoding:
    case Kind::InvalidResponse:
        return L10n::string(kUnreadable);
    case Kind::Transport:
        return transport_.localizedDescription();
    case Kind::Unauthenticated:
        return L10n::string(QStringLiteral("You're signed out of Pemmo."));
    }
    return L10n::string(kUnreadable);
}

QString APIError::statusMessage(int status) {
    if (status == 401) return L10n::string(QStringLiteral("Your Pemmo session ended. Sign in again."));
    if (status == 403)
        return L10n::string(QStringLiteral("You don\u2019t have access to that in this workspace."));
    if (status == 404)
        return L10n::string(
            QStringLiteral("That\u2019s no longer there. It may have been moved or deleted."));
    if (status == 408 || status == 429)
        return L10n::string(QStringLiteral("Pemmo is busy right now. Try again in a moment."));
    if (status >= 500 && status <= 599)
        return L10n::string(
            QStringLiteral("Pemmo is having trouble right now. Try again in a moment."));
    QLocale locale(L10n::language());
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return L10n::format(L10n::string(QStringLiteral("That didn\u2019t work (error %lld). Try again.")),
                        {locale.toString(qint64(status))});
}

bool APIError::operator==(const APIError& other) const {
    return kind_ == other.kind_ && status_ == other.status_ && body_ == other.body_ &&
           detail_ == other.detail_ && transport_ == other.transport_;
}

} // namespace pemmo

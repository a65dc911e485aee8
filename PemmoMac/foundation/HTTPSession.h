#pragma once
// The HTTP session requests are sent on: one QNetworkAccessManager with the headers every request
// of the session carries, a default timeout, and no cookie store (cookies are neither sent nor
// accepted). It lives on the thread that created it (the main thread) and starts transfers there.
#include <QByteArray>
#include <QList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

namespace pemmo {

using HTTPHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Case-insensitive lookup; empty when absent.
QByteArray headerValue(const HTTPHeaders& headers, QByteArrayView name);

// One request as it goes on the wire.
struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    HTTPHeaders headers;
    std::optional<QByteArray> body;       // absent: no body at all
    std::chrono::milliseconds timeout{0}; // idle timeout; 0: the session's
    // Redirects are followed only to the request's own scheme, host and port: a request that
    // carries the service's credentials must never hand them to another origin. A request with
    // an "Authorization" header is held to this whatever the flag says.
    bool sameOriginRedirectsOnly = false;

    // Sets (replaces) a header.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

// The head of an HTTP response.
struct HTTPResponse {
    int statusCode = 0;
    HTTPHeaders headers;
    QUrl url;

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

class HTTPSession {
public:
    struct Configuration {
        // Used when a request gives none: the longest time without any bytes moving.
        std::chrono::milliseconds timeout{30000};
        // Sent with every request unless the request sets the same header itself.
        HTTPHeaders additionalHeaders;
    };

    explicit HTTPSession(Configuration configuration);
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    // The session of the service's REST client: no cookies, a 30 s timeout, and the client's
    // "User-Agent" and "X-Pemmo-Client" headers on every request.
    static std::shared_ptr<HTTPSession> forService();

    const Configuration& configuration() const { return configuration_; }
    QThread* thread() const;

    // Starts a transfer on the session's thread (the caller must be on it). The caller owns the
    // reply and deletes it (deleteLater) when done. Timeouts are the caller's: see StreamingTask.
    QNetworkReply* start(const HTTPRequest& request);
    // The idle timeout a request runs with.
    std::chrono::milliseconds timeoutFor(const HTTPRequest& request) const;

private:
    Configuration configuration_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace pemmo

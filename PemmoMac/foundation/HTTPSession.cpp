#include "foundation/HTTPSession.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include "foundation/Environment.h"

namespace pemmo {

namespace {

// A jar that keeps nothing and offers nothing.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
};

} // namespace

QByteArray headerValue(const HTTPHeaders& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

void HTTPRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

HTTPSession::HTTPSession(Configuration configuration)
    : configuration_(std::move(configuration)), manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setCookieJar(new NoCookieJar(manager_.get()));
    manager_->setCache(nullptr);
}

HTTPSession::~HTTPSession() = default;

std::shared_ptr<HTTPSession> HTTPSession::forService() {
    Configuration configuration;
    configuration.timeout = std::chrono::seconds(30);
    configuration.additionalHeaders = {
        {"User-Agent", userAgent().toUtf8()},
        {kClientHeaderName, kClientHeaderValue},
    };
    return std::make_shared<HTTPSession>(std::move(configuration));
}

QThread* HTTPSession::thread() const {
    return manager_->thread();
}

std::chrono::milliseconds HTTPSession::timeoutFor(const HTTPRequest& request) const {
    return request.timeout.count() > 0 ? request.timeout : configuration_.timeout;
}

QNetworkReply* HTTPSession::start(const HTTPRequest& request) {
    Q_ASSERT(QThread::currentThread() == manager_->thread());
    QNetworkRequest r(request.url);
    for (const auto& [name, value] : configuration_.additionalHeaders) r.setRawHeader(name, value);
    for (const auto& [name, value] : request.headers) r.setRawHeader(name, value);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The network layer copies every header onto the next hop: a hop to another origin would
    // carry the bearer token and workspace there, so such a redirect ends the transfer instead.
    if (request.sameOriginRedirectsOnly || !request.header("Authorization").isEmpty())
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (request.body) return manager_->sendCustomRequest(r, request.method, *request.body);
    return manager_->sendCustomRequest(r, request.method, static_cast<QIODevice*>(nullptr));
}

} // namespace pemmo

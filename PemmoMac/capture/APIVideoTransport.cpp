#include "capture/APIVideoTransport.h"

#include <QCoroThread>
#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <exception>

#include "capture/VideoError.h"
#include "foundation/APIError.h"
#include "foundation/HTTPSession.h"
#include "foundation/PathSegment.h"
#include "foundation/StreamingTask.h"

namespace pemmo {

namespace {

// A storage answer is a few headers and at most a short error document.
constexpr qsizetype kStorageReplyLimit = 65536;

QString videoUploadPath(const QString& uploadId) {
    return QStringLiteral("/calendar/recording-video/") + pathSegment(uploadId);
}

} // namespace

APIVideoTransport::APIVideoTransport(APIClient& api, std::shared_ptr<HTTPSession> storage,
                                     APIClient::AuthorizationCheck isStillAuthorized)
    : api_(&api),
      storage_(std::move(storage)),
      isStillAuthorized_(std::move(isStillAuthorized)),
      development_(api.environment().name == u"development") {}

std::shared_ptr<HTTPSession> APIVideoTransport::makeStorageSession() {
    HTTPSession::Configuration configuration;
    configuration.timeout = std::chrono::seconds(60);
    return std::make_shared<HTTPSession>(std::move(configuration));
}

bool APIVideoTransport::isUsableStorageURL(const QUrl& url, bool development) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    if (scheme != u"http" || !development) return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QCoro::Task<APIVideoTransport::Answer> APIVideoTransport::send(QString method, QString path,
                                                               std::optional<JSONValue> body,
                                                               CancellationToken token) {
    // The client is gone only once its user signed out.
    APIClient* api = api_.data();
    if (!api) throw APIError::unauthenticated();
    APIClient::Request request(std::move(method), std::move(path));
    if (body) request.withBody(writeJSON(*body), QStringLiteral("application/json"));
    request.timeout = std::chrono::seconds(30);
    request.authenticated = true;
    request.isStillAuthorized = isStillAuthorized_;
    const APIClient::Reply reply = co_await api->send(std::move(request), true, std::move(token));
    Answer answer;
    answer.json = parseJSON(reply.body).value_or(JSONValue());
    answer.status = reply.response.statusCode;
    co_return answer;
}

QCoro::Task<VideoUploadTicket> APIVideoTransport::createUpload(QString eventId, JSONValue body,
                                                               CancellationToken token) {
    const QString path = QStringLiteral("/calendar/events/") + pathSegment(eventId) + QStringLiteral("/recording-video");
    const Answer answer = co_await send(QStringLiteral("POST"), path, std::move(body), std::move(token));
    auto ticket = VideoUploadTicket::fromJson(answer.json);
    if (!ticket) throw APIError::invalidResponse();
    co_return *ticket;
}

QCoro::Task<QUrl> APIVideoTransport::presignPart(QString uploadId, qint64 partNumber, CancellationToken token) {
    const JSONValue body = JSONValue::object({{QStringLiteral("part_numbers"), JSONValue::array({partNumber})}});
    const Answer answer =
        co_await send(QStringLiteral("POST"), videoUploadPath(uploadId) + QStringLiteral("/parts"), body, std::move(token));
    const JSONValue& first = answer.json["parts"][0];
    const QString* text = first["url"].asString();
    if (!text) throw APIError::invalidResponse();
    const QUrl url(*text, QUrl::StrictMode);
    if (!isUsableStorageURL(url, development_)) throw APIError::invalidResponse();
    co_return url;
}

QCoro::Task<QString> APIVideoTransport::putPart(QUrl url, QByteArray bytes, CancellationToken token) {
    // The storage session's transfers run on its own thread; hop there and back.
    QThread* caller = QThread::currentThread();
    QThread* sessionThread = storage_->thread();
    if (caller == sessionThread) co_return co_await putOnSessionThread(std::move(url), std::move(bytes), std::move(token));
    co_await QCoro::moveToThread(sessionThread);
    std::exception_ptr failure;
    QString etag;
    try {
        etag = co_await putOnSessionThread(std::move(url), std::move(bytes), token);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await QCoro::moveToThread(caller);
    if (failure) std::rethrow_exception(failure);
    co_return etag;
}

QCoro::Task<QString> APIVideoTransport::putOnSessionThread(QUrl url, QByteArray bytes, CancellationToken token) {
    HTTPRequest http;
    http.url = std::move(url);
    http.method = "PUT";
    http.body = std::move(bytes);
    http.timeout = putIdleTimeout;

    // However steady its progress, a transfer ends after the resource time-out.
    CancellationToken transfer = token.child();
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&expired, transfer] {
        expired = true;
        transfer.cancel();
    });
    deadline.start(storageResourceTimeout);

    HTTPResponse response;
    try {
        StreamingTask::Opened opened = co_await StreamingTask::open(std::move(http), *storage_, transfer);
        response = opened.response;
        co_await readAll(std::move(opened.chunks), kStorageReplyLimit);
    } catch (const Cancelled&) {
        if (expired && !token.isCancelled()) throw APIError::transport(TransportError::timedOut());
        throw;
    }
    const int status = response.statusCode;
    if (status < 200 || status > 299) throw VideoError::storage(status);
    const QByteArray etag = response.header("ETag");
    if (etag.isEmpty()) throw VideoError::refused(QStringLiteral("no_etag"));
    co_return QString::fromLatin1(etag);
}

QCoro::Task<JSONValue> APIVideoTransport::completeUpload(QString uploadId, JSONValue body, CancellationToken token) {
    const Answer answer = co_await send(QStringLiteral("POST"), videoUploadPath(uploadId) + QStringLiteral("/complete"),
                                        std::move(body), std::move(token));
    co_return answer.json;
}

QCoro::Task<bool> APIVideoTransport::attachUpload(QString uploadId, JSONValue body, CancellationToken token) {
    const Answer answer = co_await send(QStringLiteral("POST"), videoUploadPath(uploadId) + QStringLiteral("/attach"),
                                        std::move(body), std::move(token));
    const bool attached = answer.status != 202 && answer.json.isObject() && answer.json["attached"].boolValue() == true;
    co_return !attached;
}

QCoro::Task<void> APIVideoTransport::abortUpload(QString uploadId, CancellationToken token) {
    try {
        co_await send(QStringLiteral("DELETE"), videoUploadPath(uploadId), std::nullopt, std::move(token));
    } catch (...) {
        // Deleting is a courtesy to the service: whatever happened, the caller goes on.
    }
}

} // namespace pemmo

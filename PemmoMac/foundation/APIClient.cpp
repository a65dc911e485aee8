#include "foundation/APIClient.h"

#include <QCoroThread>
#include <cmath>
#include <QThread>

#include "foundation/Formatting.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr qsizetype kErrorBodyLimit = 65536;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The path as it goes into the URL: characters that may not stand in a path are percent-encoded,
// a "%" that does not begin an escape included. Escapes already made (by pathSegment, for an
// identifier that holds "/" or "?") stay as they are, so an identifier is encoded exactly once.
QByteArray encodePath(const QString& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = path.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '%' && i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2])) {
            out.append(utf8.constData() + i, 3);
            i += 2;
        } else if (isUnreserved(c) || QByteArrayView("!$&'()*+,;=:@/").contains(c)) {
            out.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.append('%').append(hex[b >> 4]).append(hex[b & 0xF]);
        }
    }
    return out;
}

QByteArray encodeQueryComponent(const QString& text) {
    // Everything but the unreserved characters: "+", "&", "=" and "#" can never change the query.
    return QUrl::toPercentEncoding(text);
}

// Hops to `thread` for the awaited work and back to the caller's thread for the result.
template <typename T, typename Work>
QCoro::Task<T> onThread(QThread* thread, Work work) {
    QThread* caller = QThread::currentThread();
    if (caller == thread) co_return co_await work();
    co_await QCoro::moveToThread(thread);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await work());
    } catch (...) {
        failure = std::current_exception();
    }
    co_await QCoro::moveToThread(caller);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<bool> stillAuthorized(APIClient::AuthorizationCheck check) {
    if (!check) co_return true;
    co_return co_await check();
}

} // namespace

APIClient::APIClient(Environment environment, std::shared_ptr<HTTPSession> session,
                     TokenProvider tokenProvider, RefreshHandler refreshHandler, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      session_(std::move(session)),
      tokenProvider_(std::move(tokenProvider)),
      refreshHandler_(std::move(refreshHandler)) {}

APIClient::~APIClient() = default;

std::optional<QString> APIClient::workspaceID() const {
    std::lock_guard lock(mutex_);
    return workspaceID_;
}

void APIClient::setWorkspaceID(std::optional<QString> workspaceID) {
    std::lock_guard lock(mutex_);
    workspaceID_ = std::move(workspaceID);
}

void APIClient::setOnWorkspaceChanged(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    onWorkspaceChanged_ = std::move(handler);
}

bool APIClient::isWorkspaceExempt(const QString& path) {
    return path == u"/users/profile" || path == u"/users/token/refresh" ||
           path == u"/auth/native/companion";
}

QList<std::pair<QString, QString>> APIClient::queryItems(const Query& query) {
    QList<std::pair<QString, QString>> items;
    items.reserve(query.size());
    for (auto it = query.cbegin(); it != query.cend(); ++it) items.append({it.key(), it.value()});
    return items;
}

std::optional<QUrl> APIClient::url(const QString& path, const Query& query) const {
    if (!path.startsWith(u'/')) return std::nullopt;
    const QByteArray encodedPath = encodePath(path);
    // The URL type decodes "%2E" to ".", so a segment that is a dot or two (an identifier made
    // safe by pathSegment included) would climb the path on the wire: such a URL is not formed.
    for (const QByteArray& segment : encodedPath.split('/')) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment);
        if (decoded == "." || decoded == "..") return std::nullopt;
    }
    QUrl url = environment_.apiBase;
    url.setPath(QString::fromLatin1(encodedPath), QUrl::StrictMode);
    if (!query.isEmpty()) {
        QByteArray encoded;
        for (const auto& [name, value] : queryItems(query)) {
            if (!encoded.isEmpty()) encoded.append('&');
            encoded.append(encodeQueryComponent(name)).append('=').append(encodeQueryComponent(value));
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::expected<QDateTime, QString> APIClient::decodeDate(const JSONValue& value) {
    if (auto text = value.asString()) {
        if (auto date = parseISODate(*text)) return *date;
    } else if (auto seconds = value.asNumber(); seconds && std::isfinite(*seconds)) {
        // Milliseconds must fit a 64-bit integer (llround of anything larger is undefined) and
        // the date must be one the platform can hold: beyond that the number is no date.
        const double millis = std::round(*seconds * 1000.0);
        if (millis >= -9223372036854775808.0 && millis < 9223372036854775808.0) {
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(millis), Qt::UTC);
            if (date.isValid()) return date;
        }
    }
    return std::unexpected(QStringLiteral("Unparseable date"));
}

HTTPRequest APIClient::buildRequest(const Request& request, const QByteArray& accept,
                                    bool workspaceOnEveryPath) const {
    const std::optional<QUrl> url = this->url(request.path, request.query);
    if (!url) {
        pemmoWarning(logApp) << "REST request with a malformed path:" << Private(request.path);
        throw APIError::transport(TransportError::badURL());
    }
    HTTPRequest http;
    http.url = *url;
    http.method = request.method.toUtf8();
    http.timeout = request.timeout;
    http.body = request.body;
    http.sameOriginRedirectsOnly = true; // the service never sends its callers to another origin
    if (auto workspace = workspaceID(); workspace && (workspaceOnEveryPath || !isWorkspaceExempt(request.path)))
        http.setHeader(kWorkspaceHeader, workspace->toUtf8());
    http.setHeader("Accept", accept);
    if (request.contentType) http.setHeader("Content-Type", request.contentType->toUtf8());
    return http;
}

void APIClient::noteConflict(int status, const QByteArray& body) const {
    if (status != 409) return;
    const JSONValue json = parseJSON(body).value_or(JSONValue());
    const QString* detail = json["detail"].asString();
    if (!detail || *detail != u"workspace_changed") return;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = onWorkspaceChanged_;
    }
    if (handler) handler();
}

QCoro::Task<APIClient::Reply> APIClient::send(Request request, bool retryOnUnauthorized,
                                              CancellationToken token) {
    auto guard = guardOf(this);
    auto work = [guard, request = std::move(request), retryOnUnauthorized,
                 token]() -> QCoro::Task<Reply> {
        guard.check();
        co_return co_await guard->sendHere(request, retryOnUnauthorized, token);
    };
    co_return co_await onThread<Reply>(thread(), std::move(work));
}

QCoro::Task<StreamingTask::Opened> APIClient::openTransfer(const Request& request, Transfer transfer,
                                                          CancellationToken token, QString* usedBearer) {
    auto guard = guardOf(this);
    token.throwIfCancelled();
    if (!co_await stillAuthorized(request.isStillAuthorized)) throw Cancelled();
    guard.check();
    token.throwIfCancelled();

    const bool streamed = transfer == Transfer::Streamed;
    HTTPRequest http = buildRequest(request, streamed ? "text/event-stream" : "application/json", streamed);
    if (request.authenticated) {
        QString bearer = co_await attachBearer(http, token);
        guard.check();
        if (usedBearer) *usedBearer = std::move(bearer);
        // A streamed request is checked once, before anything is sent; a whole one again here.
        if (!streamed) {
            if (!co_await stillAuthorized(request.isStillAuthorized)) throw Cancelled();
            guard.check();
            token.throwIfCancelled();
        }
    }
    StreamingTask::Opened opened = co_await StreamingTask::open(std::move(http), *session_, token);
    guard.check();
    co_return opened;
}

QCoro::Task<APIClient::Reply> APIClient::sendHere(Request request, bool retryOnUnauthorized,
                                                  CancellationToken token) {
    auto guard = guardOf(this);
    QString usedBearer;
    StreamingTask::Opened opened = co_await openTransfer(request, Transfer::Whole, token, &usedBearer);
    guard.check();
    const QByteArray body = co_await readAll(std::move(opened.chunks), maxReplySize);
    guard.check();
    const int status = opened.response.statusCode;

    noteConflict(status, body);
    if (status == 401 && request.authenticated && retryOnUnauthorized) {
        if (!co_await stillAuthorized(request.isStillAuthorized)) throw Cancelled();
        guard.check();
        token.throwIfCancelled();
        const bool renewed = co_await renewAfterUnauthorized(std::move(usedBearer));
        guard.check();
        if (!renewed) throw APIError::unauthenticated();
        co_return co_await sendHere(std::move(request), false, std::move(token));
    }
    if (status >= 200 && status <= 299) {
        Reply reply;
        reply.body = body;
        reply.response = std::move(opened.response);
        co_return reply;
    }
    throw APIError::http(status, body);
}

QCoro::Task<QString> APIClient::attachBearer(HTTPRequest& http, CancellationToken token) {
    auto guard = guardOf(this);
    std::optional<QString> accessToken;
    if (tokenProvider_) accessToken = co_await tokenProvider_();
    guard.check();
    if (!accessToken) throw APIError::unauthenticated();
    token.throwIfCancelled();
    http.setHeader("Authorization", "Bearer " + accessToken->toUtf8());
    co_return *accessToken;
}

QCoro::Task<bool> APIClient::renewAfterUnauthorized(QString usedBearer) {
    auto guard = guardOf(this);
    if (tokenProvider_) {
        const std::optional<QString> current = co_await tokenProvider_();
        guard.check();
        if (current && !current->isEmpty() && *current != usedBearer) co_return true;
    }
    bool refreshed = false;
    if (refreshHandler_) refreshed = co_await refreshHandler_();
    co_return refreshed;
}

QCoro::Task<JSONValue> APIClient::sendJSON(QString path, JSONValue body, QString method,
                                           bool authenticated, CancellationToken token) {
    Request request(std::move(method), std::move(path));
    request.body = body.isObject() ? writeJSON(body) : QByteArray();
    request.contentType = QStringLiteral("application/json");
    request.authenticated = authenticated;
    const Reply reply = co_await send(std::move(request), true, std::move(token));
    co_return parseJSON(reply.body).value_or(JSONValue());
}

QCoro::Task<ChunkStream> APIClient::stream(Request request, bool retryOnUnauthorized,
                                           CancellationToken token) {
    Q_ASSERT(QThread::currentThread() == thread());
    co_return co_await streamHere(std::move(request), retryOnUnauthorized, std::move(token));
}

QCoro::Task<ChunkStream> APIClient::streamHere(Request request, bool retryOnUnauthorized,
                                               CancellationToken token) {
    auto guard = guardOf(this);
    QString usedBearer;
    StreamingTask::Opened opened = co_await openTransfer(request, Transfer::Streamed, token, &usedBearer);
    guard.check();
    const int status = opened.response.statusCode;

    if (status == 401 && request.authenticated && retryOnUnauthorized) {
        opened.chunks.cancel(); // the first transfer is of no further use
        const bool renewed = co_await renewAfterUnauthorized(std::move(usedBearer));
        guard.check();
        if (!renewed) throw APIError::unauthenticated();
        co_return co_await streamHere(std::move(request), false, std::move(token));
    }
    if (status >= 200 && status <= 299) co_return std::move(opened.chunks);

    // An error status: read its body, but only so far.
    QByteArray body;
    try {
        while (auto piece = co_await opened.chunks.next()) {
            body.append(*piece);
            if (body.size() > kErrorBodyLimit) break;
        }
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // A failure while reading the error body keeps what was read.
    }
    guard.check();
    opened.chunks.cancel();
    noteConflict(status, body);
    throw APIError::http(status, body);
}

} // namespace pemmo

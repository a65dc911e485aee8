#pragma once
// The one REST client of the service. Every REST call goes through it: it forms the URL from the
// environment's REST base, puts on the headers that identify the user, the workspace and the
// expected reply, sends the request on its session, refreshes the session once when the service
// answers 401, tells its owner when the service reports that the workspace changed, and turns
// every failure into an APIError whose description is the text the user sees.
//
// Threads: the client and its session live on the main thread, where the transfers, the token
// provider and the refresh handler run. send() and its conveniences may be awaited from any thread
// that runs an event loop (a SerialQueue's, say): the work hops to the main thread and the result
// comes back on the caller's thread. stream() is read on the main thread.
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/APIError.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/JSONValue.h"
#include "foundation/StreamingTask.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient final : public QObject {
    Q_OBJECT

public:
    using Query = QMap<QString, QString>;
    // The current access token; absent when no session is stored. Runs on the main thread.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    // Refreshes the session; true when a new access token is in place. Runs on the main thread.
    using RefreshHandler = std::function<QCoro::Task<bool>()>;
    // The caller's check that the request is still wanted by the same user.
    using AuthorizationCheck = std::function<QCoro::Task<bool>()>;

    // One REST request. Build it in a named local (or through the constructor), not as a braced
    // temporary inside a co_await expression.
    struct Request {
        Request(QString method, QString path, Query query = {})
            : method(std::move(method)), path(std::move(path)), query(std::move(query)) {}

        QString method;                       // "GET", "POST", "PUT", "PATCH", "DELETE"
        QString path;                         // begins with "/"; identifiers spliced in through pathSegment
        Query query;                          // empty: no "?" in the URL
        std::optional<QByteArray> body;       // sent as it is
        std::optional<QString> contentType;   // the "Content-Type" header; absent: none
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
        bool authenticated = true;            // carries the bearer token
        AuthorizationCheck isStillAuthorized; // absent: not asked

        Request& withBody(QByteArray data, QString type) {
            body = std::move(data);
            contentType = std::move(type);
            return *this;
        }
    };

    struct Reply {
        QByteArray body;
        HTTPResponse response;
    };

    APIClient(Environment environment, std::shared_ptr<HTTPSession> session,
              TokenProvider tokenProvider, RefreshHandler refreshHandler, QObject* parent = nullptr);
    ~APIClient() override;

    const Environment& environment() const { return environment_; }
    const std::shared_ptr<HTTPSession>& session() const { return session_; }

    // The current workspace, set by the application state; absent until set and after sign-out.
    // Read and written from any thread; a request uses the value present when it is built.
    std::optional<QString> workspaceID() const;
    void setWorkspaceID(std::optional<QString> workspaceID);
    // Called when the service answers 409 with the detail "workspace_changed", synchronously on the
    // thread that finished the request: it must only hand the work on, never block.
    void setOnWorkspaceChanged(std::function<void()> handler);

    // The most a reply read whole may hold (the realtime socket's message limit too). A longer
    // body fails the request with APIError transport ReplyTooLarge; streamed replies are read
    // piece by piece and have no such limit.
    static constexpr qsizetype maxReplySize = kMaxWholeReplySize;

    // Sends `request`; the reply of a 2xx status. Fails with APIError, or with Cancelled when
    // `isStillAuthorized` answers false or `token` is cancelled. A 401 on an authenticated request
    // runs the refresh handler once and, when it succeeds, sends the request once more. A body
    // longer than maxReplySize, whatever the status, fails with APIError transport ReplyTooLarge.
    QCoro::Task<Reply> send(Request request, bool retryOnUnauthorized = true,
                            CancellationToken token = CancellationToken::none());

    // POST/PUT/PATCH a JSON object; the reply read as JSON (null when it is empty or not JSON).
    // A body that is not a JSON object is sent as an empty body.
    QCoro::Task<JSONValue> sendJSON(QString path, JSONValue body, QString method,
                                    bool authenticated = true,
                                    CancellationToken token = CancellationToken::none());

    // The same request rules for a reply read as it arrives (server-sent events): "Accept" is
    // "text/event-stream" and the workspace header goes on every path. Returns once the head of a
    // 2xx reply arrived. An error status fails with APIError http carrying the first 64 KiB or so
    // of the body. Cancelling `token` cancels the transfer and ends the stream with Cancelled.
    QCoro::Task<ChunkStream> stream(Request request, bool retryOnUnauthorized = true,
                                    CancellationToken token = CancellationToken::none());

    // GET `path` and decode the reply as T (see decodeResponse).
    template <typename T>
    QCoro::Task<T> getDecoded(QString path, Query query = {},
                              CancellationToken token = CancellationToken::none());

    // The URL of a request: the REST base with `path` (literal text is percent-encoded as a path
    // needs; escapes made by pathSegment are kept) and the query items. Absent when `path` does
    // not begin with "/", or when one of its segments is "." or ".." (also when written "%2E").
    std::optional<QUrl> url(const QString& path, const Query& query = {}) const;
    // The query items, one per entry (name, value), in key order; url() percent-encodes names and
    // values as query components, "+" included (a bare "+" reads as a space on the server).
    static QList<std::pair<QString, QString>> queryItems(const Query& query);

    // The date rule of every decoded record: an ISO-8601 text, else a number of seconds since
    // 1970-01-01T00:00:00Z; otherwise the error "Unparseable date".
    static std::expected<QDateTime, QString> decodeDate(const JSONValue& value);

    // Header names and the paths that never carry the workspace header.
    static constexpr auto kWorkspaceHeader = "X-Pemmo-Workspace";
    static bool isWorkspaceExempt(const QString& path);

private:
    // Which kind of transfer an opening is for.
    enum class Transfer { Whole, Streamed };
    QCoro::Task<Reply> sendHere(Request request, bool retryOnUnauthorized, CancellationToken token);
    // The opening both kinds share: the caller's authorization check, the URL and headers, the
    // bearer token (a whole transfer asks the check again after it), then the transfer up to
    // its response. `usedBearer` (owned by the awaiting caller) receives the token it sent.
    QCoro::Task<StreamingTask::Opened> openTransfer(const Request& request, Transfer transfer,
                                                    CancellationToken token, QString* usedBearer);
    // Puts the bearer token on `http` (awaited at once by the caller, which owns `http`) and
    // returns it; fails as unauthenticated without a token.
    QCoro::Task<QString> attachBearer(HTTPRequest& http, CancellationToken token);
    // After a 401: true when the session's token is no longer the one the request carried (another
    // caller refreshed meanwhile), so the request is retried with it instead of refreshing again,
    // which would void the token the other caller just received; else the refresh handler's answer.
    QCoro::Task<bool> renewAfterUnauthorized(QString usedBearer);
    QCoro::Task<ChunkStream> streamHere(Request request, bool retryOnUnauthorized,
                                        CancellationToken token);
    // Builds the request without its credentials; throws APIError transport when no URL forms.
    HTTPRequest buildRequest(const Request& request, const QByteArray& accept,
                             bool workspaceOnEveryPath) const;
    void noteConflict(int status, const QByteArray& body) const;

    Environment environment_;
    std::shared_ptr<HTTPSession> session_;
    TokenProvider tokenProvider_;
    RefreshHandler refreshHandler_;
    mutable std::mutex mutex_; // guards the two fields below
    std::optional<QString> workspaceID_;
    std::function<void()> onWorkspaceChanged_;
};

// --- decoding records ----------------------------------------------------------------------------

// A record that reads itself from JSON: `static std::optional<T> fromJson(const JSONValue&)` or
// `static std::expected<T, QString> fromJson(const JSONValue&)` (the error says what was wrong).
// Dates inside records are read with APIClient::decodeDate.
template <typename T>
concept DecodableRecord = requires(const JSONValue& json) {
    { T::fromJson(json) };
};

// Decodes a reply body (JSON, a bare scalar allowed) into T; any failure is APIError decoding.
template <DecodableRecord T>
std::expected<T, APIError> decodeResponse(QByteArrayView body) {
    const std::optional<JSONValue> json = parseJSON(body);
    if (!json) return std::unexpected(APIError::decoding(QStringLiteral("the reply is not JSON")));
    auto decoded = T::fromJson(*json);
    if constexpr (requires { decoded.error(); }) {
        if (!decoded) return std::unexpected(APIError::decoding(decoded.error()));
        return std::move(*decoded);
    } else {
        if (!decoded) return std::unexpected(APIError::decoding(QStringLiteral("the reply does not match the record")));
        return std::move(*decoded);
    }
}

template <typename T>
QCoro::Task<T> APIClient::getDecoded(QString path, Query query, CancellationToken token) {
    static_assert(DecodableRecord<T>, "getDecoded needs a record with fromJson");
    Request request(QStringLiteral("GET"), std::move(path), std::move(query));
    const Reply reply = co_await send(std::move(request), true, std::move(token));
    auto decoded = decodeResponse<T>(reply.body);
    if (!decoded) throw decoded.error();
    co_return std::move(*decoded);
}

} // namespace pemmo

#include "foundation/RealtimeSocket.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <cmath>

#include "platform/Log.h"

namespace pemmo {

namespace {

// How long a retired connection may take to finish its closing handshake before it is cut.
constexpr std::chrono::milliseconds kCloseGrace{5'000};
constexpr int kGoingAway = 1001;

std::chrono::milliseconds toMilliseconds(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
}

bool isTextPong(const JSONValue& value) {
    const auto type = value["type"].stringValue();
    return value.isObject() && type && *type == u"pong";
}

} // namespace

RealtimeSocket::RealtimeSocket(QString path, Environment environment, TokenProvider tokenProvider,
                               Refresh refresh, Clock& clock, QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      environment_(std::move(environment)),
      tokenProvider_(std::move(tokenProvider)),
      refresh_(std::move(refresh)),
      clock_(clock) {}

RealtimeSocket::~RealtimeSocket() {
    wanted_ = false;
    if (pingTask_) pingTask_->cancel();
    if (openTimer_) openTimer_->cancel();
    if (reconnectTask_) reconnectTask_->cancel();
    // The connection is a child: it closes with "going away" as it is destroyed.
    if (task_.socket) QObject::disconnect(task_.socket, nullptr, this, nullptr);
}

void RealtimeSocket::connect() {
    wanted_ = true;
    // A new wish for the channel (after a sign-in, say) earns a fresh refresh for 4001.
    refreshedAfterClose_ = false;
    openStep();
}

void RealtimeSocket::stop() {
    wanted_ = false;
    teardown(kGoingAway);
}

void RealtimeSocket::send(const JSONValue& object) {
    if (!task_.socket || !isOpen_ || !object.isObject()) return;
    const quint64 id = task_.id;
    if (!sendFrame(object)) fail(id, std::nullopt);
}

bool RealtimeSocket::sendFrame(const JSONValue& object) {
    const QByteArray bytes = writeJSON(object);
    // A failed write is also reported through the connection's error signal; the short count
    // covers a write refused before it reached the network layer.
    return task_.socket->sendTextMessage(QString::fromUtf8(bytes)) == bytes.size();
}

void RealtimeSocket::openStep() {
    if (!wanted_) return;
    const std::optional<QString> token = tokenProvider_ ? tokenProvider_() : std::nullopt;
    if (!token || token->isEmpty()) {
        die(Death::SignedOut);
        return;
    }
    teardown(kGoingAway);

    QUrl url = environment_.wsBase;
    url.setPath(path_);
    url.setQuery(u"token=" + QString::fromLatin1(QUrl::toPercentEncoding(*token)), QUrl::StrictMode);
    if (!url.isValid()) {
        pemmoWarning(logApp).noquote() << "realtime channel" << Public(path_) << "cannot form its URL";
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
    const quint64 id = nextConnectionId_++;
    QObject::connect(socket, &QWebSocket::connected, this, [this, id] { handleOpened(id); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
        fail(id, static_cast<int>(socket->closeCode()));
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, id](QAbstractSocket::SocketError) { fail(id, std::nullopt); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, id](const QString& message) { handleMessage(id, message.toUtf8(), true); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, id](const QByteArray& message) { handleMessage(id, message, false); });
    task_ = Connection{id, socket, std::nullopt};

    openTimer_ = CancellationToken();
    spawn(this, openTimer(id, *openTimer_), "realtime open timer");
    socket->open(request);
}

void RealtimeSocket::teardown(int closeCode) {
    if (pingTask_) pingTask_->cancel();
    pingTask_.reset();
    if (reconnectTask_) reconnectTask_->cancel();
    reconnectTask_.reset();
    if (openTimer_) openTimer_->cancel();
    openTimer_.reset();
    retire(task_.socket, closeCode);
    task_ = {};
    isOpen_ = false;
}

void retireWebSocket(QWebSocket* socket, QObject* listener, int closeCode) {
    if (!socket) return;
    QObject::disconnect(socket, nullptr, listener, nullptr);
    // The connection may be inside one of its own signals right now: close it on the next turn.
    QTimer::singleShot(0, socket, [socket, closeCode] {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            return;
        }
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
        QTimer::singleShot(kCloseGrace, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    });
}

void RealtimeSocket::retire(QWebSocket* socket, int closeCode) { retireWebSocket(socket, this, closeCode); }

void RealtimeSocket::handleOpened(quint64 connectionId) {
    if (connectionId != task_.id || !task_.socket) return;
    isOpen_ = true;
    attempt_ = 0;
    task_.openedAt = clock_.monotonic();
    if (openTimer_) openTimer_->cancel();
    openTimer_.reset();
    if (pingTask_) pingTask_->cancel();
    pingTask_ = CancellationToken();
    spawn(this, pingLoop(connectionId, *pingTask_), "realtime ping loop");
    if (auto callback = onOpen) callback();
}

void RealtimeSocket::handleMessage(quint64 connectionId, const QByteArray& bytes, bool text) {
    if (connectionId != task_.id || !task_.socket) return;
    const std::optional<JSONValue> value = parseJSON(bytes);
    if (!value) return;
    if (text && isTextPong(*value)) return;
    if (auto callback = onFrame) callback(*value);
}

void RealtimeSocket::fail(quint64 connectionId, std::optional<int> closeCode) {
    // Reports of replaced connections, and the second report of one ending, find it gone.
    if (connectionId != task_.id || !task_.socket) return;
    // A connection that stayed open for a full ping interval proves the session good: the next
    // 4001 gets a refresh of its own again.
    const bool proven =
        task_.openedAt && clock_.monotonic() - *task_.openedAt >= pingInterval;

    isOpen_ = false;
    if (pingTask_) pingTask_->cancel();
    pingTask_.reset();
    if (openTimer_) openTimer_->cancel();
    openTimer_.reset();
    retire(task_.socket, kGoingAway);
    task_ = {};

    if (!wanted_) return;
    if (proven) {
        refreshedAfterClose_ = false;
        unauthorizedCloses_ = 0;
    }
    if (reconnectTask_) return;

    const auto delay = toMilliseconds(reconnectBackoff.delay(attempt_));
    attempt_ += 1;
    if (closeCode == unauthorizedCloseCode) {
        unauthorizedCloses_ += 1;
        const auto wait = unauthorizedCloses_ > 1
            ? toMilliseconds(reconnectBackoff.delay(unauthorizedCloses_ - 2))
            : std::chrono::milliseconds(0);
        pemmoDebug(logApp).noquote() << "realtime channel" << Public(path_) << "unauthorized (4001)";
        startReconnect(closeCode, wait);
    } else {
        pemmoDebug(logApp).noquote() << "realtime channel" << Public(path_) << "ended, code"
                                  << (closeCode ? *closeCode : -1) << "- reconnecting in"
                                  << delay.count() << "ms";
        startReconnect(closeCode, delay);
    }
}

void RealtimeSocket::startReconnect(std::optional<int> closeCode, std::chrono::milliseconds delay) {
    const quint64 taskId = nextReconnectTaskId_++;
    CancellationToken token;
    reconnectTask_ = token;
    reconnectTaskId_ = taskId;
    if (closeCode == unauthorizedCloseCode)
        spawn(this, reconnectAfterUnauthorized(taskId, delay, token), "realtime refresh");
    else
        spawn(this, reconnectAfterDelay(taskId, delay, token), "realtime reconnect");
}

void RealtimeSocket::clearReconnect(quint64 taskId) {
    if (reconnectTask_ && reconnectTaskId_ == taskId) reconnectTask_.reset();
}

void RealtimeSocket::die(Death death) {
    if (auto callback = onDead) callback(death);
}

QCoro::Task<void> RealtimeSocket::pingLoop(quint64 connectionId, CancellationToken token) {
    auto guard = guardOf(this);
    Clock& clock = clock_;
    for (;;) {
        try {
            co_await clock.sleep(pingInterval, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || token.isCancelled()) co_return;
        if (!task_.socket || !isOpen_ || task_.id != connectionId) co_return;
        if (!sendFrame(JSONValue::object({{QStringLiteral("type"), QStringLiteral("ping")}}))) {
            fail(connectionId, std::nullopt);
            co_return;
        }
    }
}

QCoro::Task<void> RealtimeSocket::openTimer(quint64 connectionId, CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(openTimeout, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    if (task_.id == connectionId && !isOpen_) fail(connectionId, std::nullopt);
}

QCoro::Task<void> RealtimeSocket::reconnectAfterDelay(quint64 taskId, std::chrono::milliseconds delay,
                                                      CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(delay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    clearReconnect(taskId);
    openStep();
}

QCoro::Task<void> RealtimeSocket::reconnectAfterUnauthorized(quint64 taskId, std::chrono::milliseconds wait,
                                                             CancellationToken token) {
    auto guard = guardOf(this);
    if (refreshedAfterClose_) {
        // Refused again although the refresh went through: the session is not accepted.
        clearReconnect(taskId);
        wanted_ = false;
        die(Death::Unauthorized);
        co_return;
    }
    if (wait > std::chrono::milliseconds(0)) {
        try {
            co_await clock_.sleep(wait, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || token.isCancelled()) co_return;
    }

    SessionRefreshResult result = SessionRefreshResult::Rejected;
    if (Refresh refresh = refresh_) {
        try {
            result = co_await refresh();
        } catch (...) {
            result = SessionRefreshResult::Unavailable;
        }
    }
    if (!guard) co_return;

    switch (result) {
    case SessionRefreshResult::Valid:
        refreshedAfterClose_ = true;
        if (token.isCancelled()) co_return;
        clearReconnect(taskId);
        openStep();
        break;
    case SessionRefreshResult::Rejected:
        // Reported even when stop() came in meanwhile: the session is over either way.
        clearReconnect(taskId);
        wanted_ = false;
        teardown(kGoingAway);
        die(Death::Unauthorized);
        break;
    case SessionRefreshResult::Unavailable: {
        // Not a verdict on the session: keep it, and ask again after the backoff.
        if (token.isCancelled()) co_return;
        clearReconnect(taskId);
        const auto delay = toMilliseconds(reconnectBackoff.delay(attempt_));
        attempt_ += 1;
        pemmoDebug(logApp).noquote() << "realtime channel" << Public(path_)
                                  << "could not refresh the session now - retrying in" << delay.count() << "ms";
        const quint64 retryId = nextReconnectTaskId_++;
        CancellationToken retryToken;
        reconnectTask_ = retryToken;
        reconnectTaskId_ = retryId;
        spawn(this, reconnectAfterUnauthorized(retryId, std::max(delay, std::chrono::milliseconds(1)), retryToken),
              "realtime refresh");
        break;
    }
    }
}

} // namespace pemmo

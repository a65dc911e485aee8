#pragma once
// One authenticated WebSocket channel to the service ("/ws/user-chat", "/ws/calendar",
// "/ws/session"): JSON text frames both ways, a ping every 25 s, reconnects after every failure
// with an unlimited backoff, and a session refresh when the service closes with 4001.
//
// Everything runs on the main thread. The access token travels in the URL's query, so neither
// the URL nor the network layer's error texts ever reach a log line.
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>

#include "foundation/Backoff.h"
#include "foundation/Environment.h"
#include "foundation/RealtimeTransport.h"
#include "platform/Async.h"
#include "platform/Clock.h"

class QWebSocket;

namespace pemmo {

// Lets go of a socket that is no longer current: `listener` hears nothing more from it, and it is
// closed with `closeCode` on the next turn of the event loop (it may be inside one of its own
// signals now), aborted if the peer has not answered the close within a few seconds, then deleted.
void retireWebSocket(QWebSocket* socket, QObject* listener, int closeCode);

// What a session refresh achieved, as the socket needs to know it.
enum class SessionRefreshResult {
    Valid,      // a session is in place afterwards: reconnect with its token
    Rejected,   // the service refused the refresh: the session is over
    Unavailable // the refresh could not be done now (offline, 5xx, time-out): try again later
};

class RealtimeSocket final : public QObject, public RealtimeTransport {
    Q_OBJECT

public:
    using Death = RealtimeDeath;
    // The current access token; absent when signed out. Only reads.
    using TokenProvider = std::function<std::optional<QString>()>;
    // Refreshes the session (the sign-in service's refresh, shared with its other callers).
    using Refresh = std::function<QCoro::Task<SessionRefreshResult>()>;

    static constexpr std::chrono::milliseconds pingInterval{25'000};
    static constexpr std::chrono::milliseconds openTimeout{60'000};
    static constexpr quint64 maxMessageSize = 4 * 1024 * 1024;
    static constexpr int unauthorizedCloseCode = 4001;
    static constexpr Backoff reconnectBackoff{0.8, 1.7, 60, 0.4, std::numeric_limits<qint64>::max()};

    RealtimeSocket(QString path, Environment environment, TokenProvider tokenProvider,
                   Refresh refresh, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~RealtimeSocket() override;

    bool isOpen() const override { return isOpen_; }
    void connect() override;
    void stop() override;
    void send(const JSONValue& object) override;

    const QString& path() const { return path_; }
    // Reconnects scheduled since the last open.
    qint64 attempt() const { return attempt_; }
    bool isWanted() const { return wanted_; }

private:
    struct Connection {
        quint64 id = 0;
        QPointer<QWebSocket> socket;
        std::optional<std::chrono::milliseconds> openedAt; // monotonic, set at the open event
    };

    void openStep();
    void teardown(int closeCode);
    void fail(quint64 connectionId, std::optional<int> closeCode);
    void handleOpened(quint64 connectionId);
    void handleMessage(quint64 connectionId, const QByteArray& bytes, bool text);
    bool sendFrame(const JSONValue& object);
    void retire(QWebSocket* socket, int closeCode);
    void die(Death death);

    void startReconnect(std::optional<int> closeCode, std::chrono::milliseconds delay);
    QCoro::Task<void> pingLoop(quint64 connectionId, CancellationToken token);
    QCoro::Task<void> openTimer(quint64 connectionId, CancellationToken token);
    QCoro::Task<void> reconnectAfterDelay(quint64 taskId, std::chrono::milliseconds delay,
                                          CancellationToken token);
    QCoro::Task<void> reconnectAfterUnauthorized(quint64 taskId, std::chrono::milliseconds wait,
                                                 CancellationToken token);
    void clearReconnect(quint64 taskId);

    QString path_;
    Environment environment_;
    TokenProvider tokenProvider_;
    Refresh refresh_;
    Clock& clock_;

    bool isOpen_ = false;
    Connection task_;
    quint64 nextConnectionId_ = 1;
    std::optional<CancellationToken> pingTask_;
    std::optional<CancellationToken> openTimer_;
    // The pending reconnect: its token and an id so a finishing task only clears its own entry.
    std::optional<CancellationToken> reconnectTask_;
    quint64 reconnectTaskId_ = 0;
    quint64 nextReconnectTaskId_ = 1;
    qint64 attempt_ = 0;
    bool wanted_ = false;
    // The one refresh for close code 4001 has been spent, and no connection has stayed open for a
    // full ping interval since. A connection the server refuses again right after a successful
    // refresh therefore ends the channel instead of refreshing again.
    bool refreshedAfterClose_ = false;
    // Closes with 4001 since the last connection that stayed open for a full ping interval; from
    // the second on, the refresh waits for the backoff so that a server refusing every
    // connection never drives refreshes in a tight loop.
    qint64 unauthorizedCloses_ = 0;
};

} // namespace pemmo

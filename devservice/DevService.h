#pragma once
// The local development service: the hosted service's stand-in on loopback. REST on one port,
// WebSocket channels on another, the web application's pages on a third. Feature modules register
// routes and channels (modules/Xxx.cpp with registerXxx(DevService&)); tests start one on ephemeral
// ports, script replies, inject faults and inspect every request and frame it received.
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "ChannelConnection.h"
#include "Fault.h"
#include "HttpExchange.h"
#include "StateStore.h"

namespace pemmo::dev {

struct DevServiceOptions {
    // 0 picks a free port.
    quint16 restPort = 0;
    quint16 wsPort = 0;
    quint16 webPort = 0;
    // The state the service starts from.
    QJsonObject seed;
    // Register every module under modules/ (false gives a bare service: tests add their own routes).
    bool registerModules = true;
    // Keep at most this many requests and frames in the logs (0: all). The program sets a bound.
    int logLimit = 0;
    // Print one line per request and connection (method and path only) on stderr.
    bool verbose = false;
};

// A frame a client sent on a socket channel.
struct ReceivedFrame {
    quint64 id = 0;           // 1, 2, ... in order of arrival
    quint64 connectionId = 0;
    QString path;             // the channel's path, decoded
    QString encodedPath;      // as requested
    bool binary = false;
    QByteArray data;          // UTF-8 for text frames
    QDateTime time;           // UTC

    QString text() const { return QString::fromUtf8(data); }
    QJsonObject json() const;
};

// A connection that opened on a socket channel (kept after it closed).
struct ChannelRecord {
    quint64 connectionId = 0;
    QString path;             // decoded
    QString encodedPath;      // as requested
    QUrlQuery query;
    Headers headers;
    QDateTime time;           // UTC
};

class DevService : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<Reply(const Request&)>;
    using DeferredHandler = std::function<void(const Request&, Responder)>;
    using ChannelHandler = std::function<void(ChannelConnection&)>;

    explicit DevService(DevServiceOptions options = {}, QObject* parent = nullptr);
    ~DevService() override;

    // Listens on loopback (127.0.0.1, and ::1 on the same port where it can). The error says which
    // port could not be opened.
    std::expected<void, QString> start();
    // Closes the listeners and every connection (not from inside a handler: it deletes the
    // connection the handler runs on).
    void stop();
    bool isRunning() const;

    quint16 restPort() const;
    quint16 wsPort() const;
    quint16 webPort() const;
    // "http://127.0.0.1:<port>" + path (and ws://... for sockets).
    QUrl restUrl(const QString& path = QStringLiteral("/")) const;
    QUrl wsUrl(const QString& path = QStringLiteral("/")) const;
    QUrl webUrl(const QString& path = QStringLiteral("/")) const;

    // ---- Routes and channels. A pattern's "{name}" segments become Request::params; the method
    // "*" takes any method. Among routes matching one path the most specific pattern wins, then
    // the exact method (GET routes also answer HEAD); a later registration of the same method and
    // pattern replaces the earlier one. A throwing handler answers 500 {"detail": what()}.
    void route(const QString& method, const QString& pattern, Handler handler);
    void routeDeferred(const QString& method, const QString& pattern, DeferredHandler handler);
    // Pages of the web application, on the web port.
    void webRoute(const QString& method, const QString& pattern, Handler handler);
    void webRouteDeferred(const QString& method, const QString& pattern, DeferredHandler handler);
    void channel(const QString& pattern, ChannelHandler handler);

    // ---- Scripted replies: queued per method and pattern, consumed one per matching request,
    // ahead of the route's handler (on either HTTP port).
    void script(const QString& method, const QString& pattern, Reply reply);
    void script(const QString& method, const QString& pattern, const QList<Reply>& replies);
    int scriptedRemaining(const QString& method, const QString& pattern) const;

    // ---- Faults, per method and pattern ("*" for any method), for the next `times` matching
    // requests (on either HTTP port). The earliest injected fault that matches strikes. A fault
    // takes precedence over scripts and handlers; Delay, DropAfterBytes and Truncate shape the
    // reply the script or handler gives. Returns an id for clearFault().
    int injectFault(const QString& method, const QString& pattern, Fault fault, Times times = Times::once());
    // Socket faults strike matching connections right after they open, before the channel's
    // handler sees them.
    int injectChannelFault(const QString& pattern, Fault fault, Times times = Times::once());
    void clearFault(int id);
    void clearFaults();
    // Replies a Hold fault keeps back: how many wait, and letting them go (in arrival order).
    int heldReplies(int faultId) const;
    void release(int faultId);

    // ---- State.
    StateStore& state() { return state_; }
    const StateStore& state() const { return state_; }

    // ---- What the service received.
    const QList<Request>& requests() const { return requests_; }
    QList<Request> requests(const QString& method, const QString& pattern) const;
    int requestCount(const QString& method, const QString& pattern) const;
    // The n-th (1-based) logged request matching; absent when fewer arrived.
    std::optional<Request> request(const QString& method, const QString& pattern, int n = 1) const;
    const QList<ReceivedFrame>& frames() const { return frames_; }
    QList<ReceivedFrame> frames(const QString& pattern) const;
    const QList<ChannelRecord>& channelLog() const { return channelLog_; }
    // Connections open now on channels matching `pattern`, oldest first.
    QList<ChannelConnection*> connections(const QString& pattern = QStringLiteral("*")) const;
    void clearLog();

    // Wait for the n-th matching request, frame or channel connection (returned at once when it
    // is already there). Bound the wait with the caller's deadline.
    QCoro::Task<Request> awaitRequest(QString method, QString pattern, int n = 1);
    QCoro::Task<ReceivedFrame> awaitFrame(QString pattern, int n = 1);
    QCoro::Task<ChannelRecord> awaitChannel(QString pattern, int n = 1);

Q_SIGNALS:
    // Something was added to the logs (emitted from the event loop, never inside a handler).
    void changed();

private:
    struct Impl;
    struct Route;
    class HttpConnection;

    void handleHttp(Surface surface, class QTcpSocket* socket, Request request);
    void dispatch(Request request, HttpConnection* connection);
    void handleNewSocket(class QWebSocket* socket);
    void notifyChanged();
    void trimLogs();

    DevServiceOptions options_;
    StateStore state_;
    std::unique_ptr<Impl> d_;
    QList<Request> requests_;
    QList<ReceivedFrame> frames_;
    QList<ChannelRecord> channelLog_;
};

// Registers every module under devservice/modules/ (generated from the file names at configure time).
void registerAllModules(DevService& service);

} // namespace pemmo::dev

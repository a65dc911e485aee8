#include "DevService.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QCoreApplication>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>
#include <deque>

#include "ResponseWriter.h"
#include "platform/Async.h"

namespace pemmo::dev {

namespace {

// The HTTP parser of Qt HttpServer, with every parsed request handed to us together with its raw
// socket: replies are written by ResponseWriter, which needs the socket for streams and cuts.
class HttpListener : public QAbstractHttpServer {
public:
    using QAbstractHttpServer::QAbstractHttpServer;
    std::function<void(QTcpSocket*, const QHttpServerRequest&)> onRequest;

protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8 hands a request over with a responder instead of its socket. The socket is still the
    // listener's (a child of the connection's handler): the connected one at the request's far end.
    // It becomes the listener's own: the handler deletes itself, and its children, as soon as the
    // socket starts closing, which would drop a reply still being flushed before a close.
    bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder&) override {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->peerPort() == request.remotePort() &&
                socket->peerAddress().isEqual(request.remoteAddress())) {
                if (socket->parent() != this) {
                    socket->setParent(this);
                    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
                }
                if (onRequest) onRequest(socket, request);
                return true;
            }
        }
        return true; // the client is gone: nobody to answer
    }
    void missingHandler(const QHttpServerRequest&, QHttpServerResponder&) override {}
#else
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        if (onRequest) onRequest(socket, request);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
#endif
};

// The request's headers as received (Qt 6.8 keeps them as QHttpHeaders, earlier as pairs).
Headers headersOf(const QHttpServerRequest& request) {
    Headers headers;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QHttpHeaders& received = request.headers();
    for (qsizetype i = 0; i < received.size(); ++i)
        headers.append({received.nameAt(i).toString().toLatin1(), received.valueAt(i).toByteArray()});
#else
    for (const auto& [name, value] : request.headers()) headers.append({name, value});
#endif
    return headers;
}

QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

const char* surfaceName(Surface surface) {
    return surface == Surface::Rest ? "rest" : "web";
}

// Resumes when the service logs something new, or goes away (then false).
QCoro::Task<bool> nextChange(DevService* service) {
    auto guard = guardOf(service);
    auto event = std::make_shared<AsyncEvent>();
    const auto changed = QObject::connect(service, &DevService::changed, service, [event] { event->set(); });
    const auto destroyed = QObject::connect(service, &QObject::destroyed, [event] {
        // Not from inside the destructor: the waiter resumes from the event loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [event] { event->set(); }, Qt::QueuedConnection);
    });
    co_await *event;
    QObject::disconnect(changed);
    QObject::disconnect(destroyed);
    co_return guard.alive();
}

} // namespace

QJsonObject ReceivedFrame::json() const {
    return QJsonDocument::fromJson(data).object();
}

struct DevService::Route {
    Surface surface;
    QString method;
    RoutePattern pattern;
    Handler handler;
    DeferredHandler deferred;
};

struct DevService::Impl {
    struct FaultEntry {
        int id;
        bool channel;
        QString method;
        RoutePattern pattern;
        Fault fault;
        int remaining;
    };
    struct ScriptEntry {
        QString method;
        RoutePattern pattern;
        std::deque<Reply> replies;
    };
    struct ChannelEntry {
        RoutePattern pattern;
        ChannelHandler handler;
    };

    QList<Route> routes;
    QList<ChannelEntry> channels;
    QList<FaultEntry> faults;
    int nextFaultId = 1;
    // Replies held by a Hold fault, by the fault's id, in arrival order.
    QHash<int, QList<std::function<void()>>> held;
    QList<ScriptEntry> scripts;

    HttpListener* rest = nullptr;
    HttpListener* web = nullptr;
    QList<QWebSocketServer*> wsServers;
    quint16 restPort = 0;
    quint16 wsPort = 0;
    quint16 webPort = 0;

    quint64 nextRequestId = 1;
    quint64 nextFrameId = 1;
    quint64 nextConnectionId = 1;
    QList<QPointer<ChannelConnection>> live;
    bool changePending = false;

    std::optional<Fault> takeFault(bool channel, const QString& method, const QString& encodedPath, int* faultId = nullptr) {
        for (qsizetype i = 0; i < faults.size(); ++i) {
            FaultEntry& entry = faults[i];
            if (entry.channel != channel || !methodMatches(entry.method, method) || !entry.pattern.match(encodedPath))
                continue;
            Fault fault = entry.fault;
            if (faultId) *faultId = entry.id;
            if (entry.remaining > 0 && --entry.remaining == 0) faults.removeAt(i);
            return fault;
        }
        return std::nullopt;
    }

    std::optional<Reply> takeScript(const QString& method, const QString& encodedPath) {
        for (ScriptEntry& entry : scripts) {
            if (entry.replies.empty() || !methodMatches(entry.method, method) || !entry.pattern.match(encodedPath))
                continue;
            Reply reply = std::move(entry.replies.front());
            entry.replies.pop_front();
            return reply;
        }
        return std::nullopt;
    }
};

// One keep-alive connection: requests are answered one at a time, in order, even when a reply
// is deferred and the client sends the next request before it (pipelining).
class DevService::HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, DevService* service) : QObject(socket), socket_(socket), service_(service) {}

    QTcpSocket* socket() const { return socket_; }
    void enqueue(Request request) {
        pending_.push_back(std::move(request));
        pump();
    }
    void finished() {
        busy_ = false;
        QTimer::singleShot(0, this, [this] { pump(); });
    }

private:
    void pump() {
        if (busy_ || pending_.empty() || !service_) return;
        busy_ = true;
        Request request = std::move(pending_.front());
        pending_.pop_front();
        service_->dispatch(std::move(request), this);
    }

    QTcpSocket* socket_;
    QPointer<DevService> service_;
    std::deque<Request> pending_;
    bool busy_ = false;
};

DevService::DevService(DevServiceOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), state_(options_.seed), d_(std::make_unique<Impl>()) {
    if (options_.registerModules) registerAllModules(*this);
}

DevService::~DevService() {
    // Listeners and connections go first: their callbacks point into d_.
    stop();
}

std::expected<void, QString> DevService::start() {
    if (isRunning()) return {};

    auto listenHttp = [this](HttpListener*& listener, Surface surface, quint16 port) -> std::expected<quint16, QString> {
        listener = new HttpListener(this);
        listener->onRequest = [this, surface](QTcpSocket* socket, const QHttpServerRequest& request) {
            const QUrl url = request.url();
            Request r;
            r.surface = surface;
            r.method = methodName(request.method());
            r.path = url.path();
            r.encodedPath = url.path(QUrl::FullyEncoded);
            r.query = QUrlQuery(url);
            r.headers = headersOf(request);
            r.body = request.body();
            r.time = QDateTime::currentDateTimeUtc();
            handleHttp(surface, socket, std::move(r));
        };
        auto* v4 = new QTcpServer(listener);
        if (!v4->listen(QHostAddress(QHostAddress::LocalHost), port))
            return std::unexpected(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(v4->errorString()));
        listener->bind(v4);
        const quint16 chosen = v4->serverPort();
        auto* v6 = new QTcpServer(listener);
        if (v6->listen(QHostAddress(QHostAddress::LocalHostIPv6), chosen))
            listener->bind(v6);
        else
            delete v6;
        return chosen;
    };

    auto rest = listenHttp(d_->rest, Surface::Rest, options_.restPort);
    if (!rest) {
        stop();
        return std::unexpected(QStringLiteral("REST port: ") + rest.error());
    }
    d_->restPort = *rest;

    auto web = listenHttp(d_->web, Surface::Web, options_.webPort);
    if (!web) {
        stop();
        return std::unexpected(QStringLiteral("web port: ") + web.error());
    }
    d_->webPort = *web;

    auto listenWs = [this](const QHostAddress& address, quint16 port) -> std::expected<quint16, QString> {
        auto* server = new QWebSocketServer(QStringLiteral("pemmo-devservice"), QWebSocketServer::NonSecureMode, this);
        if (!server->listen(address, port)) {
            const QString why = server->errorString();
            delete server;
            return std::unexpected(QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(why));
        }
        connect(server, &QWebSocketServer::newConnection, this, [this, server] {
            while (server->hasPendingConnections()) handleNewSocket(server->nextPendingConnection());
        });
        d_->wsServers.append(server);
        return server->serverPort();
    };
    auto ws = listenWs(QHostAddress(QHostAddress::LocalHost), options_.wsPort);
    if (!ws) {
        stop();
        return std::unexpected(QStringLiteral("WebSocket port: ") + ws.error());
    }
    d_->wsPort = *ws;
    (void)listenWs(QHostAddress(QHostAddress::LocalHostIPv6), d_->wsPort); // best effort, as for HTTP
    return {};
}

void DevService::stop() {
    for (const auto& connection : std::as_const(d_->live))
        if (connection) delete connection.data();
    d_->live.clear();
    qDeleteAll(d_->wsServers);
    d_->wsServers.clear();
    delete d_->rest;
    d_->rest = nullptr;
    delete d_->web;
    d_->web = nullptr;
    d_->restPort = d_->wsPort = d_->webPort = 0;
}

bool DevService::isRunning() const {
    return d_->rest != nullptr;
}

quint16 DevService::restPort() const { return d_->restPort; }
quint16 DevService::wsPort() const { return d_->wsPort; }
quint16 DevService::webPort() const { return d_->webPort; }

namespace {
QUrl loopbackUrl(const char* scheme, quint16 port, const QString& path) {
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    url.setPath(q < 0 ? path : path.left(q), QUrl::TolerantMode);
    if (q >= 0) url.setQuery(path.mid(q + 1));
    return url;
}
} // namespace

QUrl DevService::restUrl(const QString& path) const { return loopbackUrl("http", d_->restPort, path); }
QUrl DevService::wsUrl(const QString& path) const { return loopbackUrl("ws", d_->wsPort, path); }
QUrl DevService::webUrl(const QString& path) const { return loopbackUrl("http", d_->webPort, path); }

// ---- Registration

void DevService::route(const QString& method, const QString& pattern, Handler handler) {
    for (Route& r : d_->routes) {
        if (r.surface == Surface::Rest && r.method == method.toUpper() && r.pattern.text() == pattern) {
            r.handler = std::move(handler);
            r.deferred = nullptr;
            return;
        }
    }
    d_->routes.append({Surface::Rest, method.toUpper(), RoutePattern(pattern), std::move(handler), nullptr});
}

void DevService::routeDeferred(const QString& method, const QString& pattern, DeferredHandler handler) {
    for (Route& r : d_->routes) {
        if (r.surface == Surface::Rest && r.method == method.toUpper() && r.pattern.text() == pattern) {
            r.handler = nullptr;
            r.deferred = std::move(handler);
            return;
        }
    }
    d_->routes.append({Surface::Rest, method.toUpper(), RoutePattern(pattern), nullptr, std::move(handler)});
}

void DevService::webRoute(const QString& method, const QString& pattern, Handler handler) {
    for (Route& r : d_->routes) {
        if (r.surface == Surface::Web && r.method == method.toUpper() && r.pattern.text() == pattern) {
            r.handler = std::move(handler);
            r.deferred = nullptr;
            return;
        }
    }
    d_->routes.append({Surface::Web, method.toUpper(), RoutePattern(pattern), std::move(handler), nullptr});
}

void DevService::webRouteDeferred(const QString& method, const QString& pattern, DeferredHandler handler) {
    for (Route& r : d_->routes) {
        if (r.surface == Surface::Web && r.method == method.toUpper() && r.pattern.text() == pattern) {
            r.handler = nullptr;
            r.deferred = std::move(handler);
            return;
        }
    }
    d_->routes.append({Surface::Web, method.toUpper(), RoutePattern(pattern), nullptr, std::move(handler)});
}

void DevService::channel(const QString& pattern, ChannelHandler handler) {
    for (auto& c : d_->channels) {
        if (c.pattern.text() == pattern) {
            c.handler = std::move(handler);
            return;
        }
    }
    d_->channels.append({RoutePattern(pattern), std::move(handler)});
}

void DevService::script(const QString& method, const QString& pattern, Reply reply) {
    for (auto& entry : d_->scripts) {
        if (entry.method == method && entry.pattern.text() == pattern) {
            entry.replies.push_back(std::move(reply));
            return;
        }
    }
    d_->scripts.append({method, RoutePattern(pattern), {std::move(reply)}});
}

void DevService::script(const QString& method, const QString& pattern, const QList<Reply>& replies) {
    for (const Reply& reply : replies) script(method, pattern, reply);
}

int DevService::scriptedRemaining(const QString& method, const QString& pattern) const {
    for (const auto& entry : d_->scripts)
        if (entry.method == method && entry.pattern.text() == pattern) return int(entry.replies.size());
    return 0;
}

int DevService::injectFault(const QString& method, const QString& pattern, Fault fault, Times times) {
    if (times.count == 0) return 0;
    const int id = d_->nextFaultId++;
    d_->faults.append({id, false, method, RoutePattern(pattern), std::move(fault), times.count});
    return id;
}

int DevService::injectChannelFault(const QString& pattern, Fault fault, Times times) {
    if (times.count == 0) return 0;
    const int id = d_->nextFaultId++;
    d_->faults.append({id, true, QStringLiteral("*"), RoutePattern(pattern), std::move(fault), times.count});
    return id;
}

void DevService::clearFault(int id) {
    d_->faults.removeIf([id](const auto& entry) { return entry.id == id; });
}

void DevService::clearFaults() {
    d_->faults.clear();
}

int DevService::heldReplies(int faultId) const {
    return int(d_->held.value(faultId).size());
}

void DevService::release(int faultId) {
    const QList<std::function<void()>> acts = d_->held.take(faultId);
    for (auto act : acts) act();
}

// ---- HTTP

void DevService::handleHttp(Surface, QTcpSocket* socket, Request request) {
    static const char* const kConnectionProperty = "pemmo.devservice.connection";
    auto* connection = static_cast<HttpConnection*>(socket->property(kConnectionProperty).value<QObject*>());
    if (!connection) {
        connection = new HttpConnection(socket, this);
        socket->setProperty(kConnectionProperty, QVariant::fromValue<QObject*>(connection));
    }
    connection->enqueue(std::move(request));
}

void DevService::dispatch(Request request, HttpConnection* connection) {
    // The route decides the path parameters the log shows; HEAD is served by GET routes.
    const Route* route = nullptr;
    bool pathKnown = false;
    QStringList allowed;
    for (const Route& candidate : std::as_const(d_->routes)) {
        if (candidate.surface != request.surface) continue;
        const auto params = candidate.pattern.match(request.encodedPath);
        if (!params) continue;
        pathKnown = true;
        allowed.append(candidate.method);
        // An exact method beats GET serving a HEAD, which beats a route for any method ("*").
        const auto rank = [&](const Route& r) {
            if (r.method == request.method) return 3;
            if (request.method == QLatin1String("HEAD") && r.method == QLatin1String("GET")) return 2;
            if (r.method == QLatin1String("*")) return 1;
            return 0;
        };
        const int candidateRank = rank(candidate);
        if (candidateRank == 0) continue;
        const bool better = !route || candidate.pattern.moreSpecificThan(route->pattern)
            || (!route->pattern.moreSpecificThan(candidate.pattern) && candidateRank > rank(*route));
        if (better) route = &candidate;
    }
    if (route) request.params = *route->pattern.match(request.encodedPath);

    request.id = d_->nextRequestId++;
    requests_.append(request);
    trimLogs();
    notifyChanged();
    if (options_.verbose)
        std::fprintf(stderr, "pemmo-devservice: %s %s %s\n", surfaceName(request.surface),
                     qPrintable(request.method), qPrintable(request.path));

    int faultId = 0;
    const std::optional<Fault> fault = d_->takeFault(false, request.method, request.encodedPath, &faultId);
    const bool replaced = fault && (fault->kind == Fault::Kind::Reply || fault->kind == Fault::Kind::Drop);
    const std::optional<Reply> scripted = replaced ? std::nullopt : d_->takeScript(request.method, request.encodedPath);

    QPointer<HttpConnection> owner(connection);
    QPointer<QTcpSocket> socket(connection->socket());
    auto writer = std::make_shared<ResponseWriter>(request, socket, [owner] {
        if (owner) owner->finished();
    });
    if (fault && fault->kind == Fault::Kind::DropAfterBytes) writer->setCut(Cut::Reset, fault->bytes);
    if (fault && fault->kind == Fault::Kind::Truncate) writer->setCut(Cut::Close, fault->bytes);

    Handler handler = route ? route->handler : nullptr;
    DeferredHandler deferred = route ? route->deferred : nullptr;
    auto act = [writer, socket, fault, scripted, handler, deferred, pathKnown, allowed, request]() mutable {
        if (fault && fault->kind == Fault::Kind::Drop) {
            resetConnection(socket);
            return;
        }
        if (fault && fault->kind == Fault::Kind::Reply) {
            writer->reply(fault->replacement, {});
            return;
        }
        if (scripted) {
            writer->reply(*scripted, {});
            return;
        }
        try {
            if (deferred) {
                deferred(request, Responder(writer));
            } else if (handler) {
                writer->reply(handler(request), {});
            } else if (pathKnown) {
                allowed.removeDuplicates();
                writer->reply(Reply::error(405, QStringLiteral("Method Not Allowed"))
                                  .withHeader("Allow", allowed.join(QStringLiteral(", ")).toLatin1()),
                              {});
            } else {
                writer->reply(Reply::error(404, QStringLiteral("Not Found")), {});
            }
        } catch (const std::exception& e) {
            writer->reply(Reply::error(500, QString::fromUtf8(e.what())), {});
        }
    };
    if (fault && fault->kind == Fault::Kind::Hold)
        d_->held[faultId].append(std::move(act));
    else if (fault && fault->wait.count() > 0)
        QTimer::singleShot(fault->wait, connection, std::move(act));
    else
        act();
}

// ---- Sockets

void DevService::handleNewSocket(QWebSocket* socket) {
    const QUrl url = socket->requestUrl();
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    const Impl::ChannelEntry* entry = nullptr;
    PathParams params;
    for (const auto& candidate : std::as_const(d_->channels)) {
        const auto match = candidate.pattern.match(encodedPath);
        if (match && (!entry || candidate.pattern.moreSpecificThan(entry->pattern))) {
            entry = &candidate;
            params = *match;
        }
    }

    auto* connection = new ChannelConnection(d_->nextConnectionId++, socket, params, this);
    d_->live.append(connection);
    channelLog_.append({connection->id(), connection->path(), encodedPath, connection->query(),
                        connection->headers(), QDateTime::currentDateTimeUtc()});
    trimLogs();
    notifyChanged();
    if (options_.verbose)
        std::fprintf(stderr, "pemmo-devservice: ws open %s\n", qPrintable(connection->path()));

    const quint64 id = connection->id();
    const QString path = connection->path();
    connection->record_ = [this, id, path, encodedPath](bool binary, const QByteArray& data) {
        frames_.append({d_->nextFrameId++, id, path, encodedPath, binary, data, QDateTime::currentDateTimeUtc()});
        trimLogs();
        notifyChanged();
    };
    connect(connection, &ChannelConnection::closed, this, [this, connection] {
        d_->live.removeAll(QPointer<ChannelConnection>(connection));
        connection->deleteLater();
    });

    if (!entry) {
        connection->close(1008, QStringLiteral("unknown channel"));
        return;
    }
    if (const auto fault = d_->takeFault(true, QStringLiteral("*"), encodedPath); fault && fault->isSocketFault()) {
        QPointer<ChannelConnection> target(connection);
        auto act = [target, fault] {
            if (!target) return;
            if (fault->kind == Fault::Kind::CloseSocket)
                target->close(fault->closeCode, fault->closeReason);
            else
                target->drop();
        };
        if (fault->wait.count() > 0)
            QTimer::singleShot(fault->wait, connection, act);
        else
            act();
        return;
    }
    entry->handler(*connection);
}

// ---- Logs

void DevService::notifyChanged() {
    if (d_->changePending) return;
    d_->changePending = true;
    QTimer::singleShot(0, this, [this] {
        d_->changePending = false;
        Q_EMIT changed();
    });
}

void DevService::trimLogs() {
    if (options_.logLimit <= 0) return;
    const qsizetype limit = options_.logLimit;
    if (requests_.size() > limit) requests_.remove(0, requests_.size() - limit);
    if (frames_.size() > limit) frames_.remove(0, frames_.size() - limit);
    if (channelLog_.size() > limit) channelLog_.remove(0, channelLog_.size() - limit);
}

QList<Request> DevService::requests(const QString& method, const QString& pattern) const {
    const RoutePattern p(pattern);
    QList<Request> out;
    for (const Request& r : requests_)
        if (methodMatches(method, r.method) && p.match(r.encodedPath)) out.append(r);
    return out;
}

int DevService::requestCount(const QString& method, const QString& pattern) const {
    return int(requests(method, pattern).size());
}

std::optional<Request> DevService::request(const QString& method, const QString& pattern, int n) const {
    const RoutePattern p(pattern);
    int seen = 0;
    for (const Request& r : requests_)
        if (methodMatches(method, r.method) && p.match(r.encodedPath) && ++seen == n) return r;
    return std::nullopt;
}

QList<ReceivedFrame> DevService::frames(const QString& pattern) const {
    const RoutePattern p(pattern);
    QList<ReceivedFrame> out;
    for (const ReceivedFrame& f : frames_)
        if (p.match(f.encodedPath)) out.append(f);
    return out;
}

QList<ChannelConnection*> DevService::connections(const QString& pattern) const {
    const RoutePattern p(pattern);
    QList<ChannelConnection*> out;
    for (const auto& c : d_->live)
        if (c && c->isOpen() && p.match(c->encodedPath())) out.append(c.data());
    return out;
}

void DevService::clearLog() {
    requests_.clear();
    frames_.clear();
    channelLog_.clear();
}

QCoro::Task<Request> DevService::awaitRequest(QString method, QString pattern, int n) {
    for (DevService* self = this;;) {
        if (auto r = self->request(method, pattern, n)) co_return *r;
        if (!co_await nextChange(self)) throw Cancelled();
    }
}

QCoro::Task<ReceivedFrame> DevService::awaitFrame(QString pattern, int n) {
    for (DevService* self = this;;) {
        const auto matching = self->frames(pattern);
        if (matching.size() >= n) co_return matching.at(n - 1);
        if (!co_await nextChange(self)) throw Cancelled();
    }
}

QCoro::Task<ChannelRecord> DevService::awaitChannel(QString pattern, int n) {
    for (DevService* self = this;;) {
        const RoutePattern p(pattern);
        int seen = 0;
        for (const ChannelRecord& record : self->channelLog_)
            if (p.match(record.encodedPath) && ++seen == n) co_return record;
        if (!co_await nextChange(self)) throw Cancelled();
    }
}

} // namespace pemmo::dev

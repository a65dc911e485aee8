#pragma once
// One WebSocket connection to a channel of the development service ("/ws/user-chat"). The channel's
// handler gets it when the connection opens and talks through it; frames the client sends are
// recorded by the service before onText/onBinary see them.
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>
#include <functional>

#include "HttpExchange.h"

class QWebSocket;

namespace pemmo::dev {

class ChannelConnection : public QObject {
    Q_OBJECT

public:
    ChannelConnection(quint64 id, QWebSocket* socket, PathParams params, QObject* parent = nullptr);
    ~ChannelConnection() override;

    quint64 id() const { return id_; }
    const QString& path() const { return path_; }
    const QString& encodedPath() const { return encodedPath_; }
    const QUrlQuery& query() const { return query_; }
    QString queryItem(const QString& name) const { return query_.queryItemValue(name, QUrl::FullyDecoded); }
    const PathParams& params() const { return params_; }
    QString param(const QString& name) const { return params_.value(name); }
    // The headers of the opening handshake.
    const Headers& headers() const { return headers_; }

    bool isOpen() const;
    void sendText(const QString& text);
    void sendJson(const QJsonObject& object);
    void sendBinary(const QByteArray& data);
    // Closes with a close frame carrying `code` (4001 and friends included).
    void close(int code = 1000, const QString& reason = {});
    // Drops the connection without a close frame, as a failing network would.
    void drop();
    // The close code the client sent, once it closed (1006 when it vanished without one).
    int peerCloseCode() const { return peerCloseCode_; }

    std::function<void(const QString&)> onText;
    std::function<void(const QByteArray&)> onBinary;
    std::function<void()> onClosed;

Q_SIGNALS:
    void closed();

private:
    friend class DevService;
    void handleDisconnected();

    quint64 id_;
    QPointer<QWebSocket> socket_;
    QString path_;
    QString encodedPath_;
    QUrlQuery query_;
    PathParams params_;
    Headers headers_;
    int peerCloseCode_ = 0;
    bool closed_ = false;
    // Set by the service: records a received frame before the handler's callbacks run.
    std::function<void(bool binary, const QByteArray& data)> record_;
};

} // namespace pemmo::dev

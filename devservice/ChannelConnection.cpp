#include "ChannelConnection.h"

#include <QJsonDocument>
#include <QWebSocket>


namespace pemmo::dev {

ChannelConnection::ChannelConnection(quint64 id, QWebSocket* socket, PathParams params, QObject* parent)
    : QObject(parent), id_(id), socket_(socket), params_(std::move(params)) {
    socket->setParent(this);
    const QUrl url = socket->requestUrl();
    path_ = url.path();
    encodedPath_ = url.path(QUrl::FullyEncoded);
    query_ = QUrlQuery(url);
    const QNetworkRequest request = socket->request();
    for (const QByteArray& name : request.rawHeaderList()) headers_.append({name, request.rawHeader(name)});

    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (record_) record_(false, text.toUtf8());
        if (onText) onText(text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        if (record_) record_(true, data);
        if (onBinary) onBinary(data);
    });
    connect(socket, &QWebSocket::disconnected, this, &ChannelConnection::handleDisconnected);
}

ChannelConnection::~ChannelConnection() = default;

bool ChannelConnection::isOpen() const {
    return !closed_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void ChannelConnection::sendText(const QString& text) {
    if (isOpen()) socket_->sendTextMessage(text);
}

void ChannelConnection::sendJson(const QJsonObject& object) {
    sendText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void ChannelConnection::sendBinary(const QByteArray& data) {
    if (isOpen()) socket_->sendBinaryMessage(data);
}

void ChannelConnection::close(int code, const QString& reason) {
    if (isOpen()) socket_->close(QWebSocketProtocol::CloseCode(code), reason);
}

void ChannelConnection::drop() {
    if (!socket_) return;
    // QWebSocket keeps its TCP socket to itself; a reset on the raw descriptor is not reachable,
    // so abort(): the connection ends without a close frame.
    socket_->abort();
}

void ChannelConnection::handleDisconnected() {
    if (closed_) return;
    closed_ = true;
    if (socket_) peerCloseCode_ = socket_->closeCode();
    if (auto fn = onClosed) fn();
    Q_EMIT closed();
}

} // namespace pemmo::dev

#include "HttpTestClient.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/TestSupport.h"

namespace pemmo::dev::test {

QByteArray Fetched::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QJsonObject Fetched::json() const {
    return QJsonDocument::fromJson(body).object();
}

namespace {

QCoro::Task<Fetched> fetchTask(QNetworkAccessManager& nam, QByteArray method, QUrl url, FetchOptions options) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);
    if (options.transferTimeout.count() > 0) request.setTransferTimeout(int(options.transferTimeout.count()));
    QNetworkReply* reply = options.body.isEmpty() && method != "POST" && method != "PUT" && method != "PATCH"
        ? nam.sendCustomRequest(request, method)
        : nam.sendCustomRequest(request, method, options.body);
    auto result = std::make_shared<Fetched>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, result, onData = options.onData] {
        result->body += reply->readAll();
        if (onData) onData(result->body);
    });
    co_await reply;
    if (reply->isOpen()) result->body += reply->readAll();
    result->error = reply->error();
    result->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& pair : reply->rawHeaderPairs()) result->headers.append({pair.first, pair.second});
    reply->deleteLater();
    co_return *result;
}

} // namespace

Fetched fetch(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const FetchOptions& options) {
    return pemmo::test::runTask(fetchTask(nam, method, url, options));
}

Fetched fetch(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const QByteArray& body,
              const QList<std::pair<QByteArray, QByteArray>>& headers) {
    FetchOptions options;
    options.body = body;
    options.headers = headers;
    return fetch(nam, method, url, options);
}

RawConnection::RawConnection(quint16 port) {
    socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    pemmo::test::waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
}

namespace {

// Length of the first complete reply in `buffer`, or 0 when it is not all there yet.
qsizetype completeReplyLength(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return 0;
    const qsizetype bodyStart = headEnd + 4;
    const QByteArray head = buffer.left(headEnd).toLower();
    if (head.contains("transfer-encoding: chunked")) {
        qsizetype pos = bodyStart;
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0) return 0;
            bool ok = false;
            const qsizetype size = buffer.mid(pos, lineEnd - pos).toLongLong(&ok, 16);
            if (!ok) return 0;
            pos = lineEnd + 2 + size + 2;
            if (pos > buffer.size()) return 0;
            if (size == 0) return pos;
        }
    }
    const qsizetype lengthAt = head.indexOf("content-length: ");
    const qsizetype length = lengthAt < 0 ? 0 : head.mid(lengthAt + 16, head.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
    return buffer.size() >= bodyStart + length ? bodyStart + length : 0;
}

} // namespace

QByteArray RawConnection::readReply(std::chrono::milliseconds timeout) {
    qsizetype length = 0;
    pemmo::test::waitUntil(
        [&] {
            buffer_ += socket_.readAll();
            length = completeReplyLength(buffer_);
            return length > 0;
        },
        timeout);
    const QByteArray reply = buffer_.left(length);
    buffer_.remove(0, length);
    return reply;
}

QByteArray RawConnection::readUntilClosed(std::chrono::milliseconds timeout) {
    pemmo::test::waitUntil(
        [&] {
            buffer_ += socket_.readAll();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        },
        timeout);
    buffer_ += socket_.readAll();
    return std::exchange(buffer_, {});
}

} // namespace pemmo::dev::test

#pragma once
// Clients for the development service's tests: a real QNetworkAccessManager (what the application
// uses) and a raw socket for checking bytes on the wire.
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>

namespace pemmo::dev::test {

struct Fetched {
    int status = 0; // 0: no HTTP status (the connection failed)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    QByteArray header(QByteArrayView name) const;
    QJsonObject json() const;
};

struct FetchOptions {
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds transferTimeout{0};
    // Called with what has arrived so far whenever more of the body arrives.
    std::function<void(const QByteArray&)> onData;
};

// Sends one request and waits for the whole reply while the event loop runs.
Fetched fetch(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const FetchOptions& options);
Fetched fetch(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const QByteArray& body = {},
              const QList<std::pair<QByteArray, QByteArray>>& headers = {});

// One raw HTTP/1.1 connection: the test writes request bytes and reads reply bytes as sent.
class RawConnection {
public:
    explicit RawConnection(quint16 port);
    void send(const QByteArray& bytes) { socket_.write(bytes); }
    // Reads one complete reply (Content-Length or chunked); empty on time-out.
    QByteArray readReply(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads until the server closes the connection; everything that arrived.
    QByteArray readUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
};

} // namespace pemmo::dev::test

#pragma once
// The failure of a REST call, with the text people see for it.
#include <QByteArray>
#include <QString>
#include <variant>

#include "platform/Failure.h"

namespace pemmo {

// Why a transfer failed before a whole reply arrived. The description is ours, never the network
// layer's own text: that text can carry the request's URL (and with it whatever the URL holds),
// so it is kept only as a scrubbed `detail` for diagnostics.
struct TransportError {
    enum class Kind {
        TimedOut,               // no bytes moved within the request's timeout
        CannotConnect,          // refused, unreachable
        HostNotFound,           // name resolution failed
        ConnectionLost,         // the peer closed or reset the connection mid-transfer
        SecureConnectionFailed, // TLS handshake or certificate failure
        TransferCancelled,      // the transfer was stopped by something other than the caller
        BadURL,                 // the request's URL could not be formed; nothing was sent
        TooManyRedirects,
        ReplyTooLarge,          // the reply's body passed the size a reply may have; the rest was not read
        Other,
    };

    Kind kind = Kind::Other;
    int networkError = 0; // QNetworkReply::NetworkError, 0 when not from the network layer
    QString detail;       // the network layer's text with URLs and credentials removed

    QString localizedDescription() const;
    bool operator==(const TransportError&) const = default;

    // Classifies a network-layer error; `platformText` is scrubbed before it is kept.
    static TransportError fromNetworkError(int networkError, const QString& platformText);
    static TransportError timedOut();
    static TransportError badURL();
    static TransportError replyTooLarge();
};

// Removes what must not reach a log line or a person from a text of the network layer: URLs
// (which can carry tokens in their query) and bearer credentials.
QString scrubNetworkText(const QString& text);

class APIError : public Failure {
public:
    enum class Kind { Http, Decoding, Transport, Unauthenticated, InvalidResponse };

    static APIError http(int status, QByteArray body);
    static APIError decoding(QString detail);
    static APIError transport(TransportError error);
    static APIError unauthenticated();
    static APIError invalidResponse();

    Kind kind() const { return kind_; }
    bool isHttp(int status) const { return kind_ == Kind::Http && status_ == status; }
    // Http only (0 and empty otherwise).
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }
    // Decoding only: what the decoder reported (for logs; never shown).
    const QString& decodingDetail() const { return detail_; }
    // Transport only.
    const TransportError& transportError() const { return transport_; }

    // The text shown to people. For http: the server's "detail" (a text; an object's "message";
    // the first element's "msg" of a list), else the status text. Never localized server text.
    QString errorDescription() const;
    QString localizedDescription() const override { return errorDescription(); }

    // The text for a status that came without a readable "detail".
    static QString statusMessage(int status);

    bool operator==(const APIError& other) const;

private:
    explicit APIError(Kind kind) : kind_(kind) {}

    Kind kind_;
    int status_ = 0;
    QByteArray body_;
    QString detail_;
    TransportError transport_;
};

} // namespace pemmo

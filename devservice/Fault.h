#pragma once
// Faults a test injects into the development service for a route or socket channel, and how many
// times they strike.
#include <QJsonValue>
#include <QString>
#include <chrono>

#include "HttpExchange.h"

namespace pemmo::dev {

// How many matching requests (or socket connections) a fault or script applies to.
struct Times {
    int count = 1; // -1: every one
    static Times once() { return {1}; }
    static Times next(int n) { return {n}; }
    static Times always() { return {-1}; }
};

class Fault {
public:
    enum class Kind {
        Delay,          // the normal reply, after `wait`
        Reply,          // this reply instead of the normal one
        Drop,           // the connection is reset without a reply
        DropAfterBytes, // the normal reply, reset after `bytes` bytes of body
        Truncate,       // the normal reply, closed after `bytes` bytes of body (the headers
                        // still announce the whole length, or a chunked body never ends)
        CloseSocket,    // a socket channel: the service closes with `closeCode`
        DropSocket,     // a socket channel: the connection goes without a close frame
        Hold,           // the normal reply, held until the test releases it (DevService::release)
    };

    static Fault delay(std::chrono::milliseconds delay) {
        Fault f(Kind::Delay);
        f.wait = delay;
        return f;
    }
    static Fault status(int status) { return reply(Reply::empty(status)); }
    static Fault status(int status, const QJsonValue& body) { return reply(Reply::json(body, status)); }
    static Fault reply(dev::Reply reply) {
        Fault f(Kind::Reply);
        f.replacement = std::move(reply);
        return f;
    }
    static Fault drop() { return Fault(Kind::Drop); }
    static Fault dropAfterBytes(qint64 bytes) {
        Fault f(Kind::DropAfterBytes);
        f.bytes = bytes;
        return f;
    }
    static Fault truncate(qint64 bytesSent) {
        Fault f(Kind::Truncate);
        f.bytes = bytesSent;
        return f;
    }
    static Fault closeSocket(int code, const QString& reason = {}) {
        Fault f(Kind::CloseSocket);
        f.closeCode = code;
        f.closeReason = reason;
        return f;
    }
    static Fault dropSocket() { return Fault(Kind::DropSocket); }
    // Holds the reply until the test calls DevService::release with the fault's id: a test that
    // needs the answer to come after something else arranges that order instead of racing a delay.
    static Fault hold() { return Fault(Kind::Hold); }

    // Waits this long before the fault acts (for socket faults: after the connection opened).
    Fault& after(std::chrono::milliseconds delay) {
        wait = delay;
        return *this;
    }

    bool isSocketFault() const { return kind == Kind::CloseSocket || kind == Kind::DropSocket; }

    Kind kind;
    std::chrono::milliseconds wait{};
    dev::Reply replacement;
    qint64 bytes = 0;
    int closeCode = 1000;
    QString closeReason;

private:
    explicit Fault(Kind k) : kind(k) {}
};

} // namespace pemmo::dev

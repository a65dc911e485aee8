#pragma once
// Internal: writes one HTTP reply on a raw socket, step by step, with the delays, framing and
// injected cuts the service asks for. Modules use Responder; only the service makes writers.
#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "HttpExchange.h"

namespace pemmo::dev {

// How an injected fault cuts a reply once `budget` body bytes have gone out. A cut reply always
// has an end the client can see missing, a declared length or a last chunk: one that would end
// with the connection is chunked instead.
enum class Cut {
    None,
    Reset,   // the connection is reset (RST): a dropped connection
    Close,   // the connection is closed normally (FIN) although the body is incomplete
};

// Resets a connection at once: no further bytes, and the peer sees a reset rather than an orderly
// close.
void resetConnection(QTcpSocket* socket);

class ResponseWriter : public std::enable_shared_from_this<ResponseWriter> {
public:
    // `onFinished` runs once the reply is complete and the connection may carry the next request.
    ResponseWriter(Request request, QTcpSocket* socket, std::function<void()> onFinished);
    ~ResponseWriter();
    ResponseWriter(const ResponseWriter&) = delete;
    ResponseWriter& operator=(const ResponseWriter&) = delete;

    void setCut(Cut cut, qint64 budget);
    const Request& request() const { return request_; }

    void reply(const Reply& reply, std::chrono::milliseconds after);
    void begin(int status, const Headers& headers, Framing framing, std::chrono::milliseconds after);
    void write(const QByteArray& data, std::chrono::milliseconds after);
    void end(std::chrono::milliseconds after);
    void drop(std::chrono::milliseconds after);

    bool isOpen() const;
    void onDisconnected(std::function<void()> fn) { onDisconnected_ = std::move(fn); }

private:
    enum class Phase { Idle, Streaming, Done };
    enum class BodyMode { Length, Chunked, Close };
    struct Step {
        enum class Kind { Reply, Begin, Write, End, Drop } kind;
        std::chrono::milliseconds after{};
        int status = 0;
        Headers headers;
        QByteArray data;
        Framing framing = Framing::Chunked;
    };

    void enqueue(Step step);
    void pump();
    void execute(Step& step);
    void writeHead(int status, const Headers& headers, BodyMode mode, qint64 length);
    void writeBody(const QByteArray& data);
    void cutNow();
    void finish();
    void handleDisconnected();

    Request request_;
    QPointer<QTcpSocket> socket_;
    std::function<void()> onFinished_;
    std::function<void()> onDisconnected_;
    QMetaObject::Connection disconnectedConnection_;
    bool headOnly_ = false;     // a HEAD request: headers only
    bool clientWantsClose_ = false;
    Cut cut_ = Cut::None;
    qint64 budget_ = -1;
    Phase phase_ = Phase::Idle;
    BodyMode mode_ = BodyMode::Length;
    bool bodyless_ = false;
    qint64 bodySent_ = 0;
    std::deque<Step> steps_;
    bool waiting_ = false;
};

} // namespace pemmo::dev

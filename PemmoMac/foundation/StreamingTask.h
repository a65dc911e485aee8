#pragma once
// A reply body delivered piece by piece as it arrives.
//
// ChunkStream is the reader's end: `co_await stream.next()` gives the next piece exactly as
// received, absent once the body is complete, or throws the transfer's failure (APIError transport)
// after the pieces received before it. Piece boundaries carry no meaning. Pieces the reader has not
// taken yet are kept (unbounded); a reader that stops must drop the stream (or call cancel()),
// which cancels the transfer. One reader, on the thread of the transfer (the main thread).
//
// StreamingTask connects one network transfer to such a stream: it hands the opener the first
// response, then pushes every piece of the body into the stream and finishes it.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/HTTPSession.h"
#include "platform/Async.h"

class QNetworkReply;

namespace pemmo {

class ChunkProducer;

class ChunkStream {
    struct Channel;

public:
    // An empty stream: ends at once.
    ChunkStream() = default;
    ChunkStream(ChunkStream&& other) noexcept = default;
    // Assigning over a stream drops (terminates) the stream held before.
    ChunkStream& operator=(ChunkStream&& other) noexcept;
    ~ChunkStream();

    // A producer and the stream it feeds. `onTermination` runs once when the reader drops the
    // stream before it ended (the place to cancel the transfer).
    static std::pair<ChunkStream, ChunkProducer> make(std::function<void()> onTermination = {});

    class NextAwaiter {
    public:
        explicit NextAwaiter(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        std::optional<QByteArray> await_resume();

    private:
        std::shared_ptr<Channel> channel_;
    };

    // The next piece; absent at the normal end; throws the failure the stream ended with.
    NextAwaiter next() { return NextAwaiter(channel_); }

    // Stops reading: the stream terminates and the transfer behind it is cancelled.
    void cancel();

private:
    friend class ChunkProducer;
    explicit ChunkStream(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    void terminate();

    std::shared_ptr<Channel> channel_;
};

// The producer's end. Copies share the stream.
class ChunkProducer {
public:
    ChunkProducer() = default;

    // Appends one piece (ignored once the stream ended or its reader is gone).
    void push(QByteArray piece);
    // Ends the stream normally after the pieces pushed so far.
    void finish();
    // Ends the stream with `failure` after the pieces pushed so far.
    void fail(std::exception_ptr failure);
    // True once the reader dropped the stream.
    bool isTerminated() const;

private:
    friend class ChunkStream;
    explicit ChunkProducer(std::shared_ptr<ChunkStream::Channel> channel) : channel_(std::move(channel)) {}
    void end(std::exception_ptr failure);

    std::shared_ptr<ChunkStream::Channel> channel_;
};

// The most a reply read whole may hold: the realtime socket's message limit too.
inline constexpr qsizetype kMaxWholeReplySize = 4 * 1024 * 1024;

// Reads a whole stream into one buffer (for replies that are wanted whole). A stream longer than
// `limit` bytes is cancelled and fails with APIError transport ReplyTooLarge.
QCoro::Task<QByteArray> readAll(ChunkStream stream, qsizetype limit = kMaxWholeReplySize);

class StreamingTask final : public QObject {
    Q_OBJECT

public:
    struct Opened {
        Opened(ChunkStream chunks, HTTPResponse response)
            : chunks(std::move(chunks)), response(std::move(response)) {}
        ChunkStream chunks;
        HTTPResponse response;
    };

    // Starts `request` on `session` and waits for the first response. Fails with APIError
    // transport when the transfer fails before any response, APIError invalidResponse when it
    // ends without one, and Cancelled when `token` is cancelled first. Cancelling `token` later
    // cancels the transfer and ends the stream with Cancelled. The request's timeout is an idle
    // timeout: the transfer fails with a time-out when no bytes move for that long.
    static QCoro::Task<Opened> open(HTTPRequest request, HTTPSession& session,
                                    CancellationToken token = CancellationToken::none());

    ~StreamingTask() override;

private:
    struct ResponseWaiter {
        AsyncEvent event;
        std::optional<HTTPResponse> response;
        std::exception_ptr failure;
    };

    StreamingTask(ChunkProducer chunks, std::shared_ptr<ResponseWaiter> waiter,
                  std::chrono::milliseconds timeout);
    void attach(QNetworkReply* reply);
    void responseBegins();
    void deliverResponse(bool atEnd);
    void receive();
    void complete();
    void cancelTransfer();
    void cancelByCaller();
    void timeOut();

    ChunkProducer chunks_;
    std::shared_ptr<ResponseWaiter> response_; // taken out when resumed: resumed exactly once
    QPointer<QNetworkReply> reply_;
    QTimer idle_;
    std::optional<CancelRegistration> cancellation_;
    bool completed_ = false;
    bool timedOut_ = false;
    bool responseDelivered_ = false;
    bool restarted_ = false; // a second response began after the one delivered
    bool cancelledByCaller_ = false;
};

} // namespace pemmo

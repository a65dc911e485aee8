#include "foundation/StreamingTask.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include "foundation/APIError.h"

namespace pemmo {

// The shared state of one stream. Producer and reader run on one thread (the transfer's), so it
// needs no lock; a waiting reader is resumed directly by the producer.
struct ChunkStream::Channel {
    std::deque<QByteArray> pieces;
    bool ended = false;
    std::exception_ptr failure;
    bool readerGone = false;
    std::coroutine_handle<> waiter;
    std::function<void()> onTermination;

    void wake() {
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

std::pair<ChunkStream, ChunkProducer> ChunkStream::make(std::function<void()> onTermination) {
    auto channel = std::make_shared<Channel>();
    channel->onTermination = std::move(onTermination);
    return {ChunkStream(channel), ChunkProducer(channel)};
}

ChunkStream& ChunkStream::operator=(ChunkStream&& other) noexcept {
    if (this != &other) {
        terminate();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

ChunkStream::~ChunkStream() {
    terminate();
}

void ChunkStream::cancel() {
    terminate();
}

void ChunkStream::terminate() {
    auto channel = std::exchange(channel_, nullptr);
    if (!channel || channel->readerGone) return;
    channel->readerGone = true;
    channel->pieces.clear();
    auto onTermination = std::exchange(channel->onTermination, {});
    // A stream that already ended has no transfer left to cancel.
    if (onTermination && !channel->ended) onTermination();
}

bool ChunkStream::NextAwaiter::await_ready() const noexcept {
    return !channel_ || !channel_->pieces.empty() || channel_->ended || channel_->readerGone;
}

void ChunkStream::NextAwaiter::await_suspend(std::coroutine_handle<> handle) noexcept {
    Q_ASSERT(!channel_->waiter); // one reader
    channel_->waiter = handle;
}

std::optional<QByteArray> ChunkStream::NextAwaiter::await_resume() {
    if (!channel_) return std::nullopt;
    if (!channel_->pieces.empty()) {
        QByteArray piece = std::move(channel_->pieces.front());
        channel_->pieces.pop_front();
        return piece;
    }
    if (channel_->readerGone) throw Cancelled();
    if (channel_->failure) std::rethrow_exception(channel_->failure);
    return std::nullopt;
}

void ChunkProducer::push(QByteArray piece) {
    if (!channel_ || channel_->ended || channel_->readerGone || piece.isEmpty()) return;
    channel_->pieces.push_back(std::move(piece));
    // Keep the channel alive while the reader runs: it may drop its stream meanwhile.
    auto channel = channel_;
    channel->wake();
}

void ChunkProducer::finish() {
    end(nullptr);
}

void ChunkProducer::fail(std::exception_ptr failure) {
    end(std::move(failure));
}

void ChunkProducer::end(std::exception_ptr failure) {
    if (!channel_ || channel_->ended) return;
    auto channel = channel_;
    channel->ended = true;
    channel->failure = std::move(failure);
    channel->onTermination = {};
    channel->wake();
}

bool ChunkProducer::isTerminated() const {
    return !channel_ || channel_->readerGone;
}

QCoro::Task<QByteArray> readAll(ChunkStream stream, qsizetype limit) {
    QByteArray body;
    while (auto piece = co_await stream.next()) {
        if (piece->size() > limit - body.size()) {
            stream.cancel();
            throw APIError::transport(TransportError::replyTooLarge());
        }
        body.append(*piece);
    }
    co_return body;
}

// --- StreamingTask -------------------------------------------------------------------------------

namespace {

// Whether an error only restates the HTTP status of a response that arrived whole: the response
// is then the answer. The network layer turns statuses of 400 and above into errors outside its
// connection (1-99) and proxy (101-199) ranges; a connection that fails mid-body keeps its own.
bool isStatusError(QNetworkReply::NetworkError error, int status) {
    const int code = int(error);
    return status >= 400 && (code >= 200 || error == QNetworkReply::ProxyAuthenticationRequiredError);
}

bool isFollowedRedirect(int status, const QNetworkReply& reply) {
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || !reply.hasRawHeader("Location")) return false;
    const QVariant policy = reply.request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    return !policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
}

} // namespace

StreamingTask::StreamingTask(ChunkProducer chunks, std::shared_ptr<ResponseWaiter> waiter,
                             std::chrono::milliseconds timeout)
    : chunks_(std::move(chunks)), response_(std::move(waiter)) {
    idle_.setSingleShot(true);
    idle_.setInterval(timeout);
    connect(&idle_, &QTimer::timeout, this, &StreamingTask::timeOut);
}

StreamingTask::~StreamingTask() = default;

QCoro::Task<StreamingTask::Opened> StreamingTask::open(HTTPRequest request, HTTPSession& session,
                                                       CancellationToken token) {
    token.throwIfCancelled();
    auto waiter = std::make_shared<ResponseWaiter>();
    auto* task = new StreamingTask(ChunkProducer(), waiter, session.timeoutFor(request));
    QPointer<StreamingTask> weak(task);
    auto [stream, producer] = ChunkStream::make([weak] {
        if (weak) weak->cancelTransfer();
    });
    task->chunks_ = std::move(producer);
    task->attach(session.start(request));
    // Cancellation may come from any thread; the transfer is stopped on its own.
    task->cancellation_.emplace(token, [weak] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
            if (weak) weak->cancelByCaller();
        }, Qt::QueuedConnection);
    });

    co_await waiter->event;
    if (waiter->failure) std::rethrow_exception(waiter->failure); // drops the stream
    Opened opened(std::move(stream), std::move(*waiter->response));
    co_return opened;
}

void StreamingTask::attach(QNetworkReply* reply) {
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &StreamingTask::responseBegins);
    connect(reply, &QNetworkReply::readyRead, this, &StreamingTask::receive);
    connect(reply, &QNetworkReply::downloadProgress, &idle_, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::uploadProgress, &idle_, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::finished, this, &StreamingTask::complete);
    // A reply destroyed under us (its session went away) ends the transfer too.
    connect(reply, &QObject::destroyed, this, &StreamingTask::complete);
    idle_.start();
}

void StreamingTask::deliverResponse(bool atEnd) {
    if (!response_ || !reply_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    // A redirect the network layer goes on to follow is not the response; one it leaves (the
    // transfer ends on it) is.
    if (!atEnd && isFollowedRedirect(status.toInt(), *reply_)) return;
    HTTPResponse response;
    response.statusCode = status.toInt();
    response.headers = reply_->rawHeaderPairs();
    response.url = reply_->url();
    responseDelivered_ = true;
    auto waiter = std::exchange(response_, nullptr);
    waiter->response = std::move(response);
    waiter->event.set(); // the opener continues from here
}

void StreamingTask::responseBegins() {
    // The network layer may start a response over on one transfer: a request it sends again after
    // its connection closed, even after a redirect it went on to follow. Body bytes of the earlier
    // response may have gone to the reader already (or wait unread in the transfer's buffer, where
    // the next body is appended to them), and two bodies run together would read as one, so the
    // transfer ends as a lost connection instead.
    if (responseDelivered_) {
        if (!completed_ && !restarted_) {
            restarted_ = true;
            if (reply_) reply_->abort();
        }
        return;
    }
    deliverResponse(false);
}

void StreamingTask::receive() {
    deliverResponse(false);
    if (!reply_) return;
    idle_.start();
    QByteArray piece = reply_->readAll();
    if (response_ || restarted_) return; // the body of a redirect being followed, or of a lost start
    chunks_.push(std::move(piece));
}

void StreamingTask::complete() {
    if (completed_) return;
    completed_ = true;
    idle_.stop();
    cancellation_.reset();

    std::exception_ptr failure;
    if (cancelledByCaller_) {
        failure = std::make_exception_ptr(Cancelled());
    } else if (restarted_) {
        failure = std::make_exception_ptr(APIError::transport(
            TransportError::fromNetworkError(int(QNetworkReply::RemoteHostClosedError), {})));
    } else if (timedOut_) {
        failure = std::make_exception_ptr(APIError::transport(TransportError::timedOut()));
    } else if (!reply_) {
        failure = std::make_exception_ptr(APIError::transport(
            TransportError{TransportError::Kind::TransferCancelled,
                           int(QNetworkReply::OperationCanceledError), {}}));
    } else {
        const auto error = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error, status.toInt())))
            failure = std::make_exception_ptr(
                APIError::transport(TransportError::fromNetworkError(int(error), reply_->errorString())));
        if (!failure) deliverResponse(true);
        // Whatever arrived before the end goes out before the end itself.
        if (reply_ && !response_) chunks_.push(reply_->readAll());
    }

    if (auto waiter = std::exchange(response_, nullptr)) {
        waiter->failure = failure ? failure : std::make_exception_ptr(APIError::invalidResponse());
        waiter->event.set();
    }
    if (failure)
        chunks_.fail(failure);
    else
        chunks_.finish();

    if (reply_) reply_->deleteLater();
    deleteLater();
}

void StreamingTask::cancelTransfer() {
    if (completed_ || !reply_) return;
    reply_->abort();
}

void StreamingTask::cancelByCaller() {
    if (completed_) return;
    cancelledByCaller_ = true;
    if (reply_) reply_->abort();
    else complete();
}

void StreamingTask::timeOut() {
    if (completed_) return;
    timedOut_ = true;
    if (reply_) reply_->abort();
}

} // namespace pemmo

#include "ResponseWriter.h"

#include <QDebug>
#include <QTimer>
#include <sys/socket.h>

namespace pemmo::dev {

void resetConnection(QTcpSocket* socket) {
    if (!socket) return;
    // A zero linger time turns the close into a reset, as when a peer or middlebox fails.
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        const linger lin{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
    }
    socket->abort();
}

ResponseWriter::ResponseWriter(Request request, QTcpSocket* socket, std::function<void()> onFinished)
    : request_(std::move(request)), socket_(socket), onFinished_(std::move(onFinished)) {
    headOnly_ = request_.method == QLatin1String("HEAD");
    clientWantsClose_ = request_.header("Connection").trimmed().compare("close", Qt::CaseInsensitive) == 0;
    if (socket_) {
        // Undone in the destructor, so the connection never outlives the writer it points to.
        disconnectedConnection_ = QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [this] {
            handleDisconnected();
        });
    }
}

ResponseWriter::~ResponseWriter() {
    QObject::disconnect(disconnectedConnection_);
    if (phase_ == Phase::Done || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    if (phase_ == Phase::Idle) {
        qWarning("pemmo-devservice: %s %s: the handler never replied; answering 500",
                 qPrintable(request_.method), qPrintable(request_.path));
        const Reply failure = Reply::error(500, QStringLiteral("The development service's handler did not reply."));
        writeHead(failure.status, failure.headers, BodyMode::Length, failure.body.size());
        writeBody(failure.body);
        if (phase_ != Phase::Done) finish();
    } else {
        resetConnection(socket_);
        phase_ = Phase::Done;
    }
}

void ResponseWriter::setCut(Cut cut, qint64 budget) {
    cut_ = cut;
    budget_ = cut == Cut::None ? -1 : std::max<qint64>(0, budget);
}

bool ResponseWriter::isOpen() const {
    return phase_ != Phase::Done && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void ResponseWriter::reply(const Reply& reply, std::chrono::milliseconds after) {
    enqueue({Step::Kind::Reply, after, reply.status, reply.headers, reply.body});
}

void ResponseWriter::begin(int status, const Headers& headers, Framing framing, std::chrono::milliseconds after) {
    Step step{Step::Kind::Begin, after, status, headers, {}};
    step.framing = framing;
    enqueue(std::move(step));
}

void ResponseWriter::write(const QByteArray& data, std::chrono::milliseconds after) {
    enqueue({Step::Kind::Write, after, 0, {}, data});
}

void ResponseWriter::end(std::chrono::milliseconds after) {
    enqueue({Step::Kind::End, after, 0, {}, {}});
}

void ResponseWriter::drop(std::chrono::milliseconds after) {
    enqueue({Step::Kind::Drop, after, 0, {}, {}});
}

void ResponseWriter::enqueue(Step step) {
    if (phase_ == Phase::Done) return;
    steps_.push_back(std::move(step));
    pump();
}

void ResponseWriter::pump() {
    while (!steps_.empty() && !waiting_ && phase_ != Phase::Done) {
        if (!socket_) {
            phase_ = Phase::Done;
            steps_.clear();
            return;
        }
        Step& next = steps_.front();
        if (next.after.count() > 0) {
            waiting_ = true;
            // The pending step keeps the writer alive; the timer dies with the connection.
            QTimer::singleShot(next.after, socket_, [self = shared_from_this()] {
                self->waiting_ = false;
                if (!self->steps_.empty()) self->steps_.front().after = {};
                self->pump();
            });
            return;
        }
        Step step = std::move(next);
        steps_.pop_front();
        execute(step);
    }
}

void ResponseWriter::execute(Step& step) {
    switch (step.kind) {
    case Step::Kind::Reply:
        if (phase_ != Phase::Idle) {
            qWarning("pemmo-devservice: reply() after the reply began; ignored");
            return;
        }
        writeHead(step.status, step.headers, BodyMode::Length, step.data.size());
        writeBody(step.data);
        if (phase_ != Phase::Done) finish();
        return;
    case Step::Kind::Begin: {
        if (phase_ != Phase::Idle) {
            qWarning("pemmo-devservice: begin() twice; ignored");
            return;
        }
        const QByteArray length = headerValue(step.headers, "Content-Length");
        bool ok = false;
        const qint64 n = length.trimmed().toLongLong(&ok);
        // A body that ends with the connection cannot show a cut: the client takes the early end
        // (orderly or reset) for the end of the body. A reply an injected fault cuts is chunked
        // instead, still without a length, so the missing last chunk tells the client it failed.
        const bool closeDelimited = step.framing == Framing::CloseDelimited && cut_ == Cut::None;
        if (ok && n >= 0)
            writeHead(step.status, step.headers, BodyMode::Length, n);
        else
            writeHead(step.status, step.headers, closeDelimited ? BodyMode::Close : BodyMode::Chunked, -1);
        return;
    }
    case Step::Kind::Write:
        if (phase_ != Phase::Streaming) {
            qWarning("pemmo-devservice: write() outside a begun reply; ignored");
            return;
        }
        writeBody(step.data);
        return;
    case Step::Kind::End:
        if (phase_ != Phase::Streaming) {
            qWarning("pemmo-devservice: end() outside a begun reply; ignored");
            return;
        }
        if (mode_ == BodyMode::Chunked && !headOnly_ && !bodyless_) socket_->write("0\r\n\r\n");
        finish();
        return;
    case Step::Kind::Drop:
        resetConnection(socket_);
        phase_ = Phase::Done;
        steps_.clear();
        return;
    }
}

void ResponseWriter::writeHead(int status, const Headers& headers, BodyMode mode, qint64 length) {
    mode_ = mode;
    bodyless_ = status < 200 || status == 204 || status == 304;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        // Framing headers are ours to write: they must agree with what is sent.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0
            || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0
            || name.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (!bodyless_) {
        if (mode == BodyMode::Length)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        else if (mode == BodyMode::Chunked)
            head += "Transfer-Encoding: chunked\r\n";
    }
    const bool close = clientWantsClose_ || (mode == BodyMode::Close && !bodyless_);
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    socket_->write(head);
    phase_ = Phase::Streaming;
    if (cut_ != Cut::None && budget_ == 0 && !bodyless_ && !headOnly_ && (mode != BodyMode::Length || length > 0))
        cutNow();
}

void ResponseWriter::writeBody(const QByteArray& data) {
    if (headOnly_ || bodyless_ || data.isEmpty() || phase_ == Phase::Done) return;
    qint64 allowed = data.size();
    bool cut = false;
    if (budget_ >= 0) {
        const qint64 left = budget_ - bodySent_;
        if (left < data.size()) {
            allowed = std::max<qint64>(0, left);
            cut = true;
        }
    }
    QByteArray out;
    if (mode_ == BodyMode::Chunked && allowed > 0) out = QByteArray::number(data.size(), 16) + "\r\n";
    out += data.left(allowed);
    if (mode_ == BodyMode::Chunked && !cut) out += "\r\n";
    if (!out.isEmpty()) socket_->write(out);
    bodySent_ += allowed;
    if (cut) cutNow();
}

void ResponseWriter::cutNow() {
    phase_ = Phase::Done;
    steps_.clear();
    if (!socket_) return;
    socket_->flush();
    if (cut_ == Cut::Reset)
        resetConnection(socket_);
    else
        socket_->disconnectFromHost();
}

void ResponseWriter::finish() {
    phase_ = Phase::Done;
    steps_.clear();
    const bool close = clientWantsClose_ || (mode_ == BodyMode::Close && !bodyless_);
    if (close) {
        if (socket_) socket_->disconnectFromHost();
        return;
    }
    if (onFinished_) onFinished_();
}

void ResponseWriter::handleDisconnected() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    steps_.clear();
    if (auto fn = std::move(onDisconnected_)) fn();
}

} // namespace pemmo::dev

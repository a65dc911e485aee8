#include "workspace/WebHostChannel.h"

#include "workspace/WebEngineBackend.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pemmo {

namespace {

const QString kChannelOp = QStringLiteral("op");
const QString kChannelSeq = QStringLiteral("seq");
const QString kChannelValue = QStringLiteral("value");
const QString kChannelAnswer = QStringLiteral("answer");

} // namespace

QCborArray encodeScripts(const QList<PageScript>& scripts) {
    QCborArray list;
    for (const PageScript& s : scripts) {
        QCborMap item;
        item.insert(QStringLiteral("name"), s.name);
        item.insert(QStringLiteral("source"), s.source);
        item.insert(QStringLiteral("isolated"), s.isolated);
        list.append(item);
    }
    return list;
}

QList<PageScript> decodeScripts(const QCborValue& value) {
    QList<PageScript> scripts;
    for (const QCborValue& v : value.toArray()) {
        const QCborMap item = v.toMap();
        scripts.append({item.value(QStringLiteral("name")).toString(), item.value(QStringLiteral("source")).toString(),
                        item.value(QStringLiteral("isolated")).toBool()});
    }
    return scripts;
}

QCborValue encodeUrl(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

QUrl decodeUrl(const QCborValue& value) {
    return QUrl(value.toString(), QUrl::StrictMode);
}

WebHostChannel::WebHostChannel(int fd, QObject* parent) : QObject(parent), fd_(fd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    readable_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &WebHostChannel::readAvailable);
    writable_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &WebHostChannel::flush);
}

WebHostChannel::~WebHostChannel() {
    if (fd_ >= 0) ::close(fd_);
}

QString WebHostChannel::buildId() {
    return QStringLiteral(PEMMO_WEB_HOST_BUILD);
}

void WebHostChannel::hold(bool on) {
    held_ = on;
    if (!held_) flush();
}

QCborMap WebHostChannel::message(const QString& op, std::initializer_list<std::pair<QString, QCborValue>> fields) {
    QCborMap map;
    map.insert(kChannelOp, op);
    for (const auto& [key, value] : fields) map.insert(key, value);
    return map;
}

QString WebHostChannel::operation(const QCborMap& message) {
    return message.value(kChannelOp).toString();
}

QCborValue WebHostChannel::questionSeq(const QCborMap& message) {
    return message.value(kChannelSeq);
}

void WebHostChannel::send(const QCborMap& message) {
    if (fd_ < 0) return;
    const QByteArray body = message.toCborValue().toCbor();
    char length[4];
    qToBigEndian<quint32>(quint32(body.size()), length);
    out_.append(length, 4).append(body);
    flush();
}

void WebHostChannel::request(QCborMap question, std::function<void(const QCborValue&)> answered) {
    if (fd_ < 0) return;
    const qint64 seq = ++seq_;
    question.insert(kChannelSeq, seq);
    pending_.insert(seq, std::move(answered));
    send(question);
}

QCborValue WebHostChannel::ask(QCborMap question) {
    if (fd_ < 0) return {};
    const qint64 seq = ++seq_;
    question.insert(kChannelSeq, seq);
    send(question);
    ++asking_;
    while (fd_ >= 0 && !answers_.contains(seq)) {
        pollfd p{fd_, short(POLLIN | (out_.isEmpty() ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            close();
            break;
        }
        if (p.revents & POLLOUT) flush();
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) readAvailable();
    }
    --asking_;
    const QCborValue value = answers_.take(seq);
    // What came meanwhile goes out once the engine is out of the call that asked.
    if (asking_ == 0 && !inbox_.empty()) QTimer::singleShot(0, this, &WebHostChannel::deliver);
    return value;
}

void WebHostChannel::answer(const QCborValue& seq, const QCborValue& value) {
    send(message(kChannelAnswer, {{kChannelSeq, seq}, {kChannelValue, value}}));
}

void WebHostChannel::flush() {
    if (held_) return;
    while (fd_ >= 0 && !out_.isEmpty()) {
        const ssize_t n = ::write(fd_, out_.constData(), size_t(out_.size()));
        if (n > 0) {
            out_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        close();
        return;
    }
    if (writable_) writable_->setEnabled(fd_ >= 0 && !out_.isEmpty());
}

void WebHostChannel::readAvailable() {
    if (fd_ < 0) return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            in_.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of stream or an error: what came whole before it still counts.
        takeFrames();
        close();
        return;
    }
    if (!takeFrames()) {
        close();
        return;
    }
    deliver();
}

bool WebHostChannel::takeFrames() {
    while (in_.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(in_.constData());
        if (length > quint32(kMaxMessage)) return false;
        if (in_.size() < 4 + qsizetype(length)) break;
        const QCborValue value = QCborValue::fromCbor(in_.mid(4, length));
        in_.remove(0, 4 + length);
        if (!value.isMap()) return false;
        QCborMap map = value.toMap();
        if (operation(map) == kChannelAnswer) {
            const qint64 seq = map.value(kChannelSeq).toInteger();
            if (auto it = pending_.find(seq); it != pending_.end()) {
                // Its callback runs in order with the messages, never inside a wait.
                inbox_.push_back({{}, std::move(*it), map.value(kChannelValue)});
                pending_.erase(it);
            } else {
                answers_.insert(seq, map.value(kChannelValue));
            }
            continue;
        }
        inbox_.push_back({std::move(map), {}, {}});
    }
    return true;
}

void WebHostChannel::deliver() {
    if (asking_ > 0 || delivering_) return;
    delivering_ = true;
    QPointer<WebHostChannel> self(this);
    while (self && !inbox_.empty() && asking_ == 0) {
        Incoming next = std::move(inbox_.front());
        inbox_.pop_front();
        if (next.answered) next.answered(next.value);
        else Q_EMIT received(next.message);
    }
    if (!self) return;
    delivering_ = false;
    if (fd_ < 0 && !closedSent_ && inbox_.empty()) {
        closedSent_ = true;
        Q_EMIT closed();
    }
}

void WebHostChannel::close() {
    if (fd_ < 0) return;
    delete readable_;
    readable_ = nullptr;
    delete writable_;
    writable_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    out_.clear();
    // Requests still waiting are never answered; what arrived whole is still handed out first.
    pending_.clear();
    QTimer::singleShot(0, this, &WebHostChannel::deliver);
}

} // namespace pemmo

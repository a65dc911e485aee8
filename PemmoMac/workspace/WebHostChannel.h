#pragma once
// The channel between the application and its web host process (pemmo-webhost): one connected
// stream socket (a socket pair made when the host is started, so no name anyone else could open),
// carrying messages that are CBOR maps, each framed by its length (4 bytes, big-endian). A message
// names its operation under "op"; a question carries "seq", and its answer is the message
// {"op": "answer", "seq": n, "value": ...}.
//
// Two ways to ask. request() is for the application's side, which never waits on the host: the
// answer reaches a callback on a later turn. ask() is for the host's side, whose engine waits
// inside some of its calls for a decision (may this navigation happen, where does this download
// go, the answer to a script's confirm()): it blocks until the answer is there, keeping whatever
// else arrives meanwhile, which is handed out in order once the outermost ask() has returned. The
// application answers on its own event loop, so the host waiting never holds the application up.
//
// Contract: one thread (the one that made the channel). Writes never block: what the socket does
// not take now waits in the channel and goes as the socket drains (and before ask() waits).
// closed() comes once, when the peer has gone (end of stream, an error, a malformed frame); after
// it nothing is sent or received, pending requests are dropped unanswered and ask() answers empty.
#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <deque>
#include <functional>

class QSocketNotifier;

namespace pemmo {

struct PageScript;

// Page scripts as the channel carries them: an array of {"name", "source", "isolated"}.
QCborArray encodeScripts(const QList<PageScript>& scripts);
QList<PageScript> decodeScripts(const QCborValue& value);
// An address as the channel carries it: its fully encoded text.
QCborValue encodeUrl(const QUrl& url);
QUrl decodeUrl(const QCborValue& value);

class WebHostChannel final : public QObject {
    Q_OBJECT

public:
    // A message of more than this is malformed (the largest real ones, page scripts, are some
    // hundreds of kilobytes).
    static constexpr qsizetype kMaxMessage = 64 * 1024 * 1024;

    // Takes `fd`, a connected stream socket, and closes it when the channel goes.
    explicit WebHostChannel(int fd, QObject* parent = nullptr);
    ~WebHostChannel() override;

    bool isOpen() const { return fd_ >= 0; }
    void send(const QCborMap& message);
    // Sends `question` with a fresh "seq"; `answered` gets the answer's "value" on a later turn
    // (never after closed()).
    void request(QCborMap question, std::function<void(const QCborValue&)> answered);
    // Sends `question` and waits for its answer's "value"; undefined when the peer went first.
    QCborValue ask(QCborMap question);
    // Answers the question that carried `seq`.
    void answer(const QCborValue& seq, const QCborValue& value);

    // The build both ends of a channel are of, made when the build was configured. The host names
    // its own in its first message ("ready" or "failed", under "build"); the application speaks to
    // no host of another build (one put in place by an upgrade while the application runs).
    static QString buildId();
    static inline const QString kBuildKey = QStringLiteral("build");

    // While held, what is sent waits in the channel (the application's side holds it until the
    // host has said which build it is); released, it goes in order.
    void hold(bool on);

    static QCborMap message(const QString& op, std::initializer_list<std::pair<QString, QCborValue>> fields = {});
    // The operation `message` names.
    static QString operation(const QCborMap& message);
    // The "seq" to answer `message` with; undefined for a message that asks nothing.
    static QCborValue questionSeq(const QCborMap& message);

Q_SIGNALS:
    // Every message but answers, in the order sent; never while an ask() waits.
    void received(const QCborMap& message);
    void closed();

private:
    void readAvailable();
    bool takeFrames();
    void deliver();
    void flush();
    void close();

    int fd_ = -1;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    QByteArray in_;
    QByteArray out_;
    // A message to hand out, or an answer to hand to its request's callback.
    struct Incoming {
        QCborMap message;
        std::function<void(const QCborValue&)> answered;
        QCborValue value;
    };
    std::deque<Incoming> inbox_;
    QHash<qint64, std::function<void(const QCborValue&)>> pending_;
    QHash<qint64, QCborValue> answers_;
    qint64 seq_ = 0;
    int asking_ = 0;
    bool delivering_ = false;
    bool closedSent_ = false;
    bool held_ = false;
};

} // namespace pemmo

#pragma once
// The assistant's chat on the development service (both want a bearer token the sign-in module
// honours):
//
//   POST "/chatbots/context-chat/stream" → server-sent events: the next scripted stream, else the
//                                          default answer
//   POST "/chatbots/context-chat"        → the final frame as JSON: the next scripted reply, else
//                                          the default answer
//
// The default answer (what scripts/run serves) runs one CRM tool step, echoes the question in a few
// text deltas and proposes a task. A repeated "request_id" is answered with the first turn's own
// stream or reply and consumes no script: the network layer may resend a POST on its own. Every
// request body stays in the service's request log.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "devservice/HttpExchange.h"

namespace pemmo::dev {

class DevService;

// One scripted streamed reply: a status, then chunks of bytes, each after its pause.
class ContextChatStream {
public:
    struct Step {
        enum class Kind { Write, Drop, End };
        Kind kind = Kind::Write;
        QByteArray bytes;
        std::chrono::milliseconds after{};
    };

    // A whole event (JSON data on one line).
    ContextChatStream& event(const QJsonObject& frame, std::chrono::milliseconds after = {});
    // Bytes as they are: a frame cut anywhere, comment lines, bytes that are not UTF-8.
    ContextChatStream& raw(const QByteArray& bytes, std::chrono::milliseconds after = {});
    // Cuts the connection without finishing the reply.
    ContextChatStream& drop(std::chrono::milliseconds after = {});
    // Ends the reply normally (added at the end when a script has neither end nor drop).
    ContextChatStream& end(std::chrono::milliseconds after = {});
    // The reply never begins: the request waits until the client gives up.
    ContextChatStream& stall();
    // Answers this status with {"detail": ...} instead of a stream.
    static ContextChatStream status(int status);

    int statusCode = 200;
    bool stalled = false;
    std::vector<Step> steps;
};

class ContextChatModule : public QObject {
    Q_OBJECT

public:
    explicit ContextChatModule(DevService& service);
    static ContextChatModule* of(DevService& service);

    // Queued per request, first in first out.
    void scriptStream(ContextChatStream stream);
    void scriptReply(Reply reply);

    // The default answer to `question`: its events, and its final frame.
    static ContextChatStream defaultStream(const QString& question);
    static QJsonObject defaultFinalFrame(const QString& question);

    // Streams still going out: steps left to write and the client still there. A test that checks
    // a late part of a stream changed nothing waits until this is 0 (the part was written, or the
    // client had gone), then for one more round trip.
    int openStreams() const;

    static constexpr auto kStreamPath = "/chatbots/context-chat/stream";
    static constexpr auto kReplyPath = "/chatbots/context-chat";

private:
    void answerStream(const Request& request, Responder responder);
    Reply answerReply(const Request& request);

    DevService& service_;
    QList<ContextChatStream> streams_;
    QList<Reply> replies_;
    // What each request id was first answered with, on each path.
    QHash<QString, ContextChatStream> streamsByRequest_;
    QHash<QString, Reply> repliesByRequest_;
    // Stalled replies are kept open until the service goes.
    QList<Responder> stalled_;
    QList<Responder> streaming_;
};

} // namespace pemmo::dev

#include "ContextChat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

ContextChatStream& ContextChatStream::event(const QJsonObject& frame, std::chrono::milliseconds after) {
    return raw(sseEvent(QJsonDocument(frame).toJson(QJsonDocument::Compact)), after);
}

ContextChatStream& ContextChatStream::raw(const QByteArray& bytes, std::chrono::milliseconds after) {
    steps.push_back(Step{Step::Kind::Write, bytes, after});
    return *this;
}

ContextChatStream& ContextChatStream::drop(std::chrono::milliseconds after) {
    steps.push_back(Step{Step::Kind::Drop, {}, after});
    return *this;
}

ContextChatStream& ContextChatStream::end(std::chrono::milliseconds after) {
    steps.push_back(Step{Step::Kind::End, {}, after});
    return *this;
}

ContextChatStream& ContextChatStream::stall() {
    stalled = true;
    return *this;
}

ContextChatStream ContextChatStream::status(int status) {
    ContextChatStream stream;
    stream.statusCode = status;
    return stream;
}

namespace {

QString contextChatQuestion(const Request& request) {
    return request.jsonObject().value(QStringLiteral("message")).toString();
}

QString contextChatRequestID(const Request& request) {
    return request.jsonObject().value(QStringLiteral("request_id")).toString();
}

} // namespace

ContextChatModule::ContextChatModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("ContextChatModule"));
    service.routeDeferred(QStringLiteral("POST"), QString::fromLatin1(kStreamPath),
                          [this](const Request& request, Responder responder) { answerStream(request, std::move(responder)); });
    service.route(QStringLiteral("POST"), QString::fromLatin1(kReplyPath),
                  [this](const Request& request) { return answerReply(request); });
}

ContextChatModule* ContextChatModule::of(DevService& service) {
    return service.findChild<ContextChatModule*>(QStringLiteral("ContextChatModule"), Qt::FindDirectChildrenOnly);
}

void ContextChatModule::scriptStream(ContextChatStream stream) { streams_.append(std::move(stream)); }
void ContextChatModule::scriptReply(Reply reply) { replies_.append(std::move(reply)); }

QJsonObject ContextChatModule::defaultFinalFrame(const QString& question) {
    const QString answer = QStringLiteral("You asked: ") + question;
    const QJsonObject task{{QStringLiteral("type"), QStringLiteral("create_task")},
                           {QStringLiteral("title"), QStringLiteral("Follow up with Acme")},
                           {QStringLiteral("description"), QStringLiteral("Send the recap and next steps.")},
                           {QStringLiteral("priority"), QStringLiteral("high")}};
    const QJsonObject step{{QStringLiteral("tool"), QStringLiteral("query_crm")},
                           {QStringLiteral("label"), QStringLiteral("Searched CRM")},
                           {QStringLiteral("detail"), QStringLiteral("Acme")}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("done")},
                       {QStringLiteral("response"), answer},
                       {QStringLiteral("client_actions"), QJsonArray{task}},
                       {QStringLiteral("persona_mode"), QStringLiteral("general")},
                       {QStringLiteral("tool_trace"), QJsonArray{step}},
                       {QStringLiteral("persisted"), true},
                       {QStringLiteral("voice_message_id"), QStringLiteral("msg-dev-1")},
                       {QStringLiteral("conversation_id"), QStringLiteral("conv-dev-1")}};
}

ContextChatStream ContextChatModule::defaultStream(const QString& question) {
    using namespace std::chrono_literals;
    ContextChatStream stream;
    stream.event(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_start")},
                             {QStringLiteral("tool"), QStringLiteral("query_crm")},
                             {QStringLiteral("label"), QStringLiteral("Searching CRM")},
                             {QStringLiteral("detail"), QStringLiteral("Acme")}});
    stream.event(QJsonObject{{QStringLiteral("type"), QStringLiteral("thinking")}}, 50ms);
    const QString answer = QStringLiteral("You asked: ") + question;
    // Small chunks, but no more than about forty of them for a long question.
    const qsizetype chunkLength = std::max<qsizetype>(8, answer.size() / 40 + 1);
    for (qsizetype at = 0; at < answer.size(); at += chunkLength)
        stream.event(QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                 {QStringLiteral("text"), answer.mid(at, chunkLength)}},
                     20ms);
    stream.event(defaultFinalFrame(question), 20ms);
    return stream;
}

void ContextChatModule::answerStream(const Request& request, Responder responder) {
    if (!AuthModule::authorizes(service_, request)) {
        responder.reply(Reply::error(401, QStringLiteral("Not authenticated.")));
        return;
    }
    const QString requestID = contextChatRequestID(request);
    ContextChatStream stream;
    if (!requestID.isEmpty() && streamsByRequest_.contains(requestID)) {
        stream = streamsByRequest_.value(requestID);
    } else {
        stream = streams_.isEmpty() ? defaultStream(contextChatQuestion(request)) : streams_.takeFirst();
        // Only an answer the client got is replayed: a refused request (401 before a sign-in
        // refresh) is sent again on purpose.
        if (!requestID.isEmpty() && stream.statusCode == 200) streamsByRequest_.insert(requestID, stream);
    }
    if (stream.stalled) {
        stalled_.append(responder);
        return;
    }
    if (stream.statusCode != 200) {
        responder.reply(Reply::error(stream.statusCode, QStringLiteral("Scripted status.")));
        return;
    }
    responder.begin(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
    bool finished = false;
    for (const ContextChatStream::Step& step : stream.steps) {
        switch (step.kind) {
        case ContextChatStream::Step::Kind::Write: responder.write(step.bytes, step.after); break;
        case ContextChatStream::Step::Kind::Drop: responder.drop(step.after); finished = true; break;
        case ContextChatStream::Step::Kind::End: responder.end(step.after); finished = true; break;
        }
        if (finished) break;
    }
    if (!finished) responder.end();
    streaming_.removeIf([](const Responder& r) { return !r.isOpen(); });
    if (responder.isOpen()) streaming_.append(responder);
}

int ContextChatModule::openStreams() const {
    return int(std::count_if(streaming_.begin(), streaming_.end(), [](const Responder& r) { return r.isOpen(); }));
}

Reply ContextChatModule::answerReply(const Request& request) {
    if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
    const QString requestID = contextChatRequestID(request);
    if (!requestID.isEmpty() && repliesByRequest_.contains(requestID)) return repliesByRequest_.value(requestID);
    Reply reply = replies_.isEmpty() ? Reply::json(defaultFinalFrame(contextChatQuestion(request))) : replies_.takeFirst();
    if (!requestID.isEmpty() && reply.status / 100 == 2) repliesByRequest_.insert(requestID, reply);
    return reply;
}

void registerContextChat(DevService& service) {
    new ContextChatModule(service);
}

} // namespace pemmo::dev

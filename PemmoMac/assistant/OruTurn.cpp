#include "assistant/OruTurn.h"

#include <QTextBoundaryFinder>
#include <exception>
#include <utility>

#include "assistant/OruMessage.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/L10n.h"
#include "foundation/SSEFrames.h"
#include "platform/Failure.h"

namespace pemmo {

QString oruQuestionText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= kOruQuestionLimit) return trimmed; // never more graphemes than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype end = 0;
    for (int count = 0; count < kOruQuestionLimit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return trimmed;
        end = next;
    }
    return trimmed.left(end);
}

JSONValue oruHistory(const std::vector<OruMessage>& messages, int limit) {
    JSONValue::Array entries;
    for (const OruMessage& message : messages) {
        if (message.streaming || message.text.isEmpty()) continue;
        const bool user = message.isUser();
        // The history starts at a question: a greeting before it is not part of it.
        if (entries.empty() && !user) continue;
        JSONObject entry;
        entry.insert(QStringLiteral("role"), user ? QStringLiteral("user") : QStringLiteral("assistant"));
        entry.insert(QStringLiteral("content"), message.text);
        entries.emplace_back(std::move(entry));
    }
    const size_t keep = size_t(std::max(limit, 0));
    if (entries.size() > keep) entries.erase(entries.begin(), entries.end() - qsizetype(keep));
    return JSONValue(std::move(entries));
}

QString oruRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

JSONValue OruTurnBody::json() const {
    JSONObject body = extra;
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("history"), history.isArray() ? history : JSONValue(JSONValue::Array()));
    body.insert(QStringLiteral("request_id"), requestID);
    if (conversationID) body.insert(QStringLiteral("conversation_id"), *conversationID);
    if (mode) body.insert(QStringLiteral("mode"), mode->rawValue());
    if (!attachments.empty()) {
        JSONValue::Array files;
        files.reserve(attachments.size());
        for (const OruAttachment& attachment : attachments) {
            JSONObject file;
            file.insert(QStringLiteral("name"), attachment.name);
            file.insert(QStringLiteral("media_type"), attachment.mediaType);
            file.insert(QStringLiteral("kind"), attachment.kind);
            file.insert(QStringLiteral("size"), attachment.size);
            file.insert(QStringLiteral("data"),
                        attachment.data ? QString::fromLatin1(attachment.data->toBase64()) : QString());
            files.emplace_back(std::move(file));
        }
        body.insert(QStringLiteral("attachments"), JSONValue(std::move(files)));
    }
    return JSONValue(std::move(body));
}

QByteArray OruTurnBody::serialized() const {
    return writeJSON(json());
}

namespace oruTurnText {
QString interrupted() {
    return L10n::string(QStringLiteral(
        "Oru's response was interrupted. Check Pemmo's conversation history before sending again; the request may have completed."));
}
QString endedEarly() { return L10n::string(QStringLiteral("Oru's response ended before it finished.")); }
QString serviceError() { return L10n::string(QStringLiteral("Oru hit an error. Please try again in a moment.")); }
QString stopped() { return L10n::string(QStringLiteral("This reply was stopped.")); }
QString tooLarge() { return L10n::string(QStringLiteral("Oru's response was too long to show. Try a narrower question.")); }
} // namespace oruTurnText

OruTurnFrame OruTurnFrame::read(const JSONValue& frame) {
    OruTurnFrame result;
    const QString* type = frame["type"].asString();
    if (!frame.isObject() || !type) return result;
    if (*type == QLatin1String("done")) {
        result.kind = Kind::done;
    } else if (*type == QLatin1String("error")) {
        result.kind = Kind::ended;
        const QString* message = frame["message"].asString();
        result.endText = message ? *message : oruTurnText::serviceError();
    } else if (*type == QLatin1String("cancelled")) {
        result.kind = Kind::ended;
        result.endText = oruTurnText::stopped();
    } else if (*type == QLatin1String("tool_start")) {
        result.kind = Kind::event;
        result.event.kind = OruTurnEvent::Kind::toolStart;
        result.event.label = frame["label"].stringValue();
        result.event.detail = frame["detail"].stringValue();
        result.event.tool = frame["tool"].stringValue();
    } else if (*type == QLatin1String("thinking")) {
        result.kind = Kind::event;
        result.event.kind = OruTurnEvent::Kind::thinking;
    } else if (*type == QLatin1String("text_reset")) {
        result.kind = Kind::event;
        result.event.kind = OruTurnEvent::Kind::textReset;
    } else if (*type == QLatin1String("text_delta")) {
        result.kind = Kind::event;
        result.event.kind = OruTurnEvent::Kind::textDelta;
        result.event.text = frame["text"].stringValue().value_or(QString());
    }
    return result;
}

OruFinalFrame OruFinalFrame::read(const JSONValue& frame) {
    OruFinalFrame result;
    result.response = frame["response"].stringValue().value_or(QString());
    if (const JSONValue::Array* actions = frame["client_actions"].asArray()) result.clientActions = *actions;
    if (const QString* mode = frame["persona_mode"].asString()) result.persona = OruPersona::fromRawValue(*mode);
    result.toolTrace = frame["tool_trace"];
    // A bool as it is, a number unless zero, "true", "1" or "yes" in any case; anything else that
    // is no answer (null, arrays, objects) counts as stored.
    result.persisted = frame["persisted"].boolValue().value_or(true);
    result.voiceMessageID = frame["voice_message_id"].stringValue();
    result.conversationID = frame["conversation_id"].stringValue();
    return result;
}

namespace {

enum class OruOpenOutcome { opened, silent, fallback, failed };

// Statuses that say the streaming endpoint is not offered here, so the plain one is tried.
bool oruTurnWantsFallback(const APIError& error) {
    return error.kind() == APIError::Kind::Transport || error.isHttp(404) || error.isHttp(405) ||
           error.isHttp(501);
}

APIClient::Request oruTurnHTTPRequest(const QString& path, const OruTurnCall& call) {
    APIClient::Request request(QStringLiteral("POST"), path);
    request.withBody(call.body, QStringLiteral("application/json"));
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(call.timeout);
    request.authenticated = true;
    request.isStillAuthorized = call.isStillAuthorized;
    return request;
}

QCoro::Task<void> runOruFallback(APIClient& api, const OruTurnCall& call, const OruTurnSink& sink) {
    if (!call.isCurrent()) co_return;
    sink.onFallback();
    APIClient::Request request = oruTurnHTTPRequest(QString::fromLatin1(kOruFallbackPath), call);
    std::optional<QByteArray> body;
    bool cancelled = false;
    try {
        APIClient::Reply reply = co_await api.send(std::move(request), true, call.token);
        body = std::move(reply.body);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
    }
    if (cancelled) co_return;
    if (!body) {
        sink.onEnded(oruTurnText::interrupted());
        co_return;
    }
    sink.onFinalFrame(parseJSON(*body).value_or(JSONValue()));
}

} // namespace

QCoro::Task<void> runOruTurn(APIClient& api, OruTurnCall call, OruTurnSink sink) {
    APIClient::Request request = oruTurnHTTPRequest(QString::fromLatin1(kOruStreamPath), call);
    std::optional<ChunkStream> chunks;
    OruOpenOutcome outcome = OruOpenOutcome::opened;
    QString failureText;
    try {
        chunks.emplace(co_await api.stream(std::move(request), true, call.token));
    } catch (const Cancelled&) {
        outcome = OruOpenOutcome::silent;
    } catch (const APIError& error) {
        if (oruTurnWantsFallback(error)) {
            outcome = OruOpenOutcome::fallback;
        } else {
            outcome = OruOpenOutcome::failed;
            failureText = error.errorDescription();
        }
    } catch (const Failure& failure) {
        outcome = OruOpenOutcome::failed;
        failureText = failure.localizedDescription();
    } catch (...) {
        outcome = OruOpenOutcome::failed;
        failureText = oruTurnText::interrupted();
    }
    switch (outcome) {
    case OruOpenOutcome::silent: co_return;
    case OruOpenOutcome::failed: sink.onEnded(failureText); co_return;
    case OruOpenOutcome::fallback: co_await runOruFallback(api, call, sink); co_return;
    case OruOpenOutcome::opened: break;
    }

    SSEFrames frames(std::move(*chunks), {kOruMaxPendingFrameBytes, kOruMaxStreamBytes});
    for (;;) {
        std::optional<JSONValue> frame;
        bool cancelled = false;
        bool failed = false;
        bool tooLarge = false;
        try {
            frame = co_await frames.next();
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (const APIError& error) {
            tooLarge = error.kind() == APIError::Kind::Transport &&
                       error.transportError().kind == TransportError::Kind::ReplyTooLarge;
            failed = true;
        } catch (...) {
            failed = true;
        }
        if (cancelled || call.token.isCancelled()) co_return;
        if (failed) {
            sink.onEnded(tooLarge ? oruTurnText::tooLarge() : oruTurnText::interrupted());
            co_return;
        }
        if (!frame) {
            sink.onEnded(oruTurnText::endedEarly());
            co_return;
        }
        if (!call.isCurrent()) co_return;
        const OruTurnFrame read = OruTurnFrame::read(*frame);
        switch (read.kind) {
        case OruTurnFrame::Kind::ignored: break;
        case OruTurnFrame::Kind::event: sink.onEvent(read.event); break;
        case OruTurnFrame::Kind::done: sink.onFinalFrame(*frame); co_return;
        case OruTurnFrame::Kind::ended: sink.onEnded(read.endText); co_return;
        }
    }
}

} // namespace pemmo

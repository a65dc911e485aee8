#include "meetings/NotetakerService.h"

#include <optional>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"

namespace pemmo {

namespace {

QString notetakerBotPath(const QString& botId) {
    return QStringLiteral("/recall/bot/") + pathSegment(botId);
}

} // namespace

NotetakerService::SendError NotetakerService::SendError::message(QString text) {
    return SendError(Kind::message, std::move(text));
}

QString NotetakerService::SendError::errorDescription() const {
    switch (kind_) {
    case Kind::message: return text_;
    case Kind::noMeetingLink:
        return L10n::string(QStringLiteral(
            "Add a Zoom, Google Meet, Teams, or Webex link to this meeting before sending Pemmo Notetaker."));
    case Kind::notConfigured:
        return L10n::string(QStringLiteral("Pemmo Notetaker is not set up for your workspace yet."));
    }
    return text_;
}

JSONValue NotetakerService::sendBody(const std::optional<QString>& meetingUrl, const std::optional<bool>& screenContext) {
    JSONValue::Object body;
    body.insert(QStringLiteral("enable_realtime_transcript"), true);
    if (meetingUrl) body.insert(QStringLiteral("meeting_url"), *meetingUrl);
    if (screenContext) body.insert(QStringLiteral("screen_context"), *screenContext);
    return JSONValue(std::move(body));
}

QCoro::Task<NotetakerService::SendResult> NotetakerService::send(QString eventId, std::optional<QString> meetingUrl,
                                                                 std::optional<bool> screenContext) {
    const QString path = QStringLiteral("/recall/bot/event/") + pathSegment(eventId);
    std::optional<QByteArray> conflictBody;
    try {
        const JSONValue reply = co_await api_.sendJSON(path, sendBody(meetingUrl, screenContext), QStringLiteral("POST"));
        std::optional<NotetakerBot> bot = NotetakerBot::parse(reply);
        if (!bot) throw APIError::invalidResponse();
        co_return SendResult(std::move(*bot), false);
    } catch (const APIError& error) {
        if (error.isHttp(400)) throw SendError::noMeetingLink();
        if (error.isHttp(503)) throw SendError::notConfigured();
        if (!error.isHttp(409)) throw;
        conflictBody = error.body();
    }
    co_return co_await handBackExisting(std::move(eventId), std::move(*conflictBody));
}

QCoro::Task<NotetakerService::SendResult> NotetakerService::handBackExisting(QString eventId, QByteArray conflictBody) {
    const QList<NotetakerBot> existing = co_await bots(std::move(eventId));
    for (const NotetakerBot& bot : existing) {
        if (bot.status != u"cancel_requested" && NotetakerBot::activeStatuses().contains(bot.status))
            co_return SendResult(bot, true);
    }
    const std::optional<JSONValue> json = parseJSON(conflictBody);
    if (json) {
        if (const QString* message = (*json)["detail"]["message"].asString()) throw SendError::message(*message);
    }
    throw SendError::message(L10n::string(QStringLiteral("A Pemmo Notetaker is already in this meeting.")));
}

QCoro::Task<QByteArray> NotetakerService::get(QString path, QMap<QString, QString> query) {
    APIClient::Request request(QStringLiteral("GET"), std::move(path), std::move(query));
    const APIClient::Reply reply = co_await api_.send(std::move(request), true);
    co_return reply.body;
}

QCoro::Task<void> NotetakerService::post(QString path) {
    co_await api_.sendJSON(std::move(path), JSONValue(JSONValue::Object()), QStringLiteral("POST"));
}

QList<NotetakerBot> NotetakerService::botsFromReply(const QByteArray& body) {
    QList<NotetakerBot> result;
    const std::optional<JSONValue> json = parseJSON(body);
    if (!json) return result;
    for (const JSONValue& element : (*json)["bots"].arrayValue()) {
        if (std::optional<NotetakerBot> bot = NotetakerBot::parse(element)) result.append(std::move(*bot));
    }
    return result;
}

QCoro::Task<QList<NotetakerBot>> NotetakerService::bots(QString eventId) {
    QMap<QString, QString> query;
    query.insert(QStringLiteral("event_id"), eventId);
    query.insert(QStringLiteral("limit"), QStringLiteral("10"));
    const QByteArray body = co_await get(QStringLiteral("/recall/bots"), std::move(query));
    co_return botsFromReply(body);
}

QCoro::Task<QList<NotetakerBot>> NotetakerService::activeBots() {
    const QByteArray body = co_await get(QStringLiteral("/recall/bots/active"), QMap<QString, QString>());
    co_return botsFromReply(body);
}

QCoro::Task<NotetakerBot> NotetakerService::bot(QString botId, bool refresh) {
    QMap<QString, QString> query;
    if (refresh) query.insert(QStringLiteral("refresh"), QStringLiteral("true"));
    const QByteArray body = co_await get(notetakerBotPath(botId), std::move(query));
    std::optional<NotetakerBot> bot = NotetakerBot::parse(parseJSON(body).value_or(JSONValue()));
    if (!bot) throw APIError::invalidResponse();
    co_return std::move(*bot);
}

QCoro::Task<QList<Utterance>> NotetakerService::captions(QString botId) {
    const QByteArray body = co_await get(notetakerBotPath(botId) + QStringLiteral("/captions"), QMap<QString, QString>());
    const std::optional<JSONValue> json = parseJSON(body);
    if (!json) co_return QList<Utterance>();
    co_return captionUtterances((*json)["captions"]);
}

QList<Utterance> NotetakerService::captionUtterances(const JSONValue& captions) {
    QList<Utterance> lines;
    const JSONValue::Array& elements = captions.arrayValue();
    for (qsizetype position = 0; position < qsizetype(elements.size()); ++position) {
        if (std::optional<Utterance> line = captionUtterance(elements[size_t(position)], position))
            lines.append(std::move(*line));
    }
    return lines;
}

std::optional<Utterance> NotetakerService::captionUtterance(const JSONValue& element, qsizetype position) {
    const QString* rawText = element["text"].asString();
    if (!rawText) return std::nullopt;
    const QString text = rawText->trimmed();
    if (text.isEmpty()) return std::nullopt;

    QString mark;
    const JSONValue& ts = element["ts"];
    if (const QString* tsText = ts.asString()) mark = *tsText;
    else if (const std::optional<qint64> number = ts.intValue()) mark = QString::number(*number);

    const QString* speaker = element["speaker"].asString();
    JSONValue::Object line;
    line.insert(QStringLiteral("result_id"), QString(QStringLiteral("caption-") + mark + u'-' + QString::number(position)));
    line.insert(QStringLiteral("speaker"), speaker ? *speaker : QStringLiteral("Speaker"));
    line.insert(QStringLiteral("text"), text);
    line.insert(QStringLiteral("start_ms"), 0);
    line.insert(QStringLiteral("end_ms"), 0);
    return Utterance::parse(JSONValue(std::move(line)));
}

QCoro::Task<void> NotetakerService::pause(QString botId) {
    co_await post(notetakerBotPath(botId) + QStringLiteral("/pause"));
}

QCoro::Task<void> NotetakerService::resume(QString botId) {
    co_await post(notetakerBotPath(botId) + QStringLiteral("/resume"));
}

QCoro::Task<void> NotetakerService::cancel(QString botId) {
    APIClient::Request request(QStringLiteral("DELETE"), notetakerBotPath(botId));
    co_await api_.send(std::move(request), true);
}

} // namespace pemmo

#pragma once
// The thin REST client of the service's notetaker: send it into a calendar event's meeting, list
// and read notetakers, read the captions it heard, pause, resume and recall it. It keeps nothing
// between calls; polling and the decisions around it belong to the caller.
//
// Every request is authenticated, refreshes the session once on 401, waits at most 30 s, and puts
// identifiers into the path as one escaped segment.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QCoroTask>
#include <optional>

#include "live/Utterance.h"
#include "meetings/NotetakerBot.h"
#include "platform/Failure.h"

namespace pemmo {

class APIClient;
class JSONValue;

class NotetakerService {
public:
    // Why sending the notetaker failed, beyond the REST client's own failures.
    class SendError : public Failure {
    public:
        enum class Kind { message, noMeetingLink, notConfigured };

        static SendError message(QString text);
        static SendError noMeetingLink() { return SendError(Kind::noMeetingLink, {}); }
        static SendError notConfigured() { return SendError(Kind::notConfigured, {}); }

        Kind kind() const { return kind_; }
        // The carried text of `message` (empty for the others).
        const QString& text() const { return text_; }
        QString errorDescription() const;
        QString localizedDescription() const override { return errorDescription(); }
        bool operator==(const SendError& other) const { return kind_ == other.kind_ && text_ == other.text_; }

    private:
        SendError(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        QString text_;
    };

    // The notetaker of a send, and whether the service refused a new one (409) and the one already
    // in the meeting was handed back instead.
    struct SendResult {
        SendResult(NotetakerBot bot, bool alreadyPresent) : bot(std::move(bot)), alreadyPresent(alreadyPresent) {}
        NotetakerBot bot;
        bool alreadyPresent = false;
    };

    explicit NotetakerService(APIClient& api) : api_(api) {}

    APIClient& api() const { return api_; }

    // POST "/recall/bot/event/{event}" with realtime transcripts on, and the meeting URL and the
    // screen-context choice when given. 400 fails as noMeetingLink, 503 as notConfigured; on 409
    // the event's first active notetaker (not being cancelled) is handed back, else the send fails
    // with the service's "detail"."message" or the generic already-there text. Other failures are
    // the REST client's; a reply that is no notetaker is an invalid response.
    QCoro::Task<SendResult> send(QString eventId, std::optional<QString> meetingUrl,
                                 std::optional<bool> screenContext);
    // The event's notetakers (at most 10), in the service's order; unreadable ones are dropped and
    // an unreadable reply is an empty list.
    QCoro::Task<QList<NotetakerBot>> bots(QString eventId);
    // The user's notetakers that are under way, read like bots().
    QCoro::Task<QList<NotetakerBot>> activeBots();
    // One notetaker; with `refresh` the service checks it afresh first.
    QCoro::Task<NotetakerBot> bot(QString botId, bool refresh);
    // What the notetaker has heard so far, as transcript lines.
    QCoro::Task<QList<Utterance>> captions(QString botId);
    QCoro::Task<void> pause(QString botId);
    QCoro::Task<void> resume(QString botId);
    // Recalls the notetaker from the meeting.
    QCoro::Task<void> cancel(QString botId);

    // The bodies of a send: "enable_realtime_transcript" always, the other two when given.
    static JSONValue sendBody(const std::optional<QString>& meetingUrl, const std::optional<bool>& screenContext);
    // The notetakers of a list reply ({"bots": [...]}); empty for any other shape.
    static QList<NotetakerBot> botsFromReply(const QByteArray& body);
    // The transcript lines of a captions array. Every element counts for the position in the line
    // identifier ("caption-<ts>-<position>"), also the ones dropped for having no text.
    static QList<Utterance> captionUtterances(const JSONValue& captions);
    static std::optional<Utterance> captionUtterance(const JSONValue& element, qsizetype position);

private:
    QCoro::Task<QByteArray> get(QString path, QMap<QString, QString> query);
    QCoro::Task<void> post(QString path);
    // The 409 path of send(): the notetaker already there, or the failure to report.
    QCoro::Task<SendResult> handBackExisting(QString eventId, QByteArray conflictBody);

    APIClient& api_;
};

} // namespace pemmo

#pragma once
// The notetaker of the development service: a participant the service sends into a calendar
// event's meeting, followed by polling.
//
//   POST   "/recall/bot/event/{event_id}" {"enable_realtime_transcript", "meeting_url"?, "screen_context"?}
//          → the new notetaker; 400 when neither the body nor the event has a meeting link, 503 when
//          the workspace has no notetaker, 409 {"detail": {"code", "message"}} when one is active
//          for the event already.
//   GET    "/recall/bots?event_id=…&limit=…" → {"bots": [...]}, newest first.
//   GET    "/recall/bots/active" → {"bots": [...]}: the user's notetakers not finished yet.
//   GET    "/recall/bot/{id}" → the notetaker; with "refresh=true" it first takes one step of its
//          journey (by default created, joining_call, in_waiting_room, in_call_recording,
//          call_ended, done).
//   GET    "/recall/bot/{id}/captions" → {"captions": [...]}: one more line on every read while it
//          records or after.
//   POST   "/recall/bot/{id}/pause", "/recall/bot/{id}/resume" → {"paused": bool}.
//   DELETE "/recall/bot/{id}" → {"status": "cancel_requested"}.
//
// All want a bearer token the sign-in module honours (any bearer token without that module); an
// unknown notetaker answers 404. Seed: "notetaker": {"available": bool, "journey": [statuses],
// "bots": [notetaker objects]}.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo::dev {

class DevService;

class NotetakerModule : public QObject {
    Q_OBJECT

public:
    explicit NotetakerModule(DevService& service);
    static NotetakerModule* of(DevService& service);

    // The journey every notetaker follows by default, and one that fails while waiting.
    static QStringList defaultJourney();
    static QStringList fatalJourney();

    // Whether the workspace has a notetaker (false: sends answer 503).
    bool available = true;
    // The statuses a new notetaker steps through, one per refreshed read; the last one stays.
    QStringList journey = defaultJourney();

    // ---- Notetakers, newest last.
    QList<QJsonObject> bots() const;
    std::optional<QJsonObject> bot(const QString& botId) const;
    // Adds a notetaker as given ("recall_bot_id" made when missing); returns its identifier.
    QString addBot(QJsonObject bot);
    // Sets a notetaker's status (and its journey position when the status is on the journey).
    bool setStatus(const QString& botId, const QString& status);

    // The caption lines a recording notetaker reveals, one per read.
    static QJsonArray sampleCaptions();

private:
    struct Entry {
        QJsonObject bot;
        int step = 0;          // position on the journey
        int captionsShown = 0; // lines of the sample revealed so far
    };
    Entry* find(const QString& botId);
    void step(Entry& entry);

    DevService& service_;
    QList<Entry> entries_;
};

void registerNotetaker(DevService& service);

} // namespace pemmo::dev

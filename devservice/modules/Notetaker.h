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
//   POST   "/recall/bot/{id}/pause", "/recall/bot/{id}/resume" → {"paused": bool}; 409 while
//          refusePauseChanges is set.
//   DELETE "/recall/bot/{id}" → {"status": "cancel_requested"}; 502 (the notetaker unchanged)
//          while failingCancels counts down.
//
// A notetaker can follow a script in place of the journey: a list of steps, each an object whose
// members ("status", "paused", "participants", "completion_reason", "user_id",
// "recording_started_at", ...) are merged into it; the first step is merged when it is sent (or
// scripted), each refreshed read takes the next one, and the last one stays.
//
// All want a bearer token the sign-in module honours (any bearer token without that module); a
// caller sees its own notetakers, those without an owner and "shared" ones; an unknown notetaker
// answers 404. Every request stays in the service's request log. Seed: "notetaker": {"available":
// bool, "journey": [statuses], "script": [steps] (for every sent notetaker), "bots": [notetaker
// objects]}.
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
    // The script every newly sent notetaker follows (empty: the journey).
    QList<QJsonObject> sendScript;
    // Pause and resume requests are refused (409) while set.
    bool refusePauseChanges = false;
    // The next this many recalls fail with 502 (-1: all of them).
    int failingCancels = 0;

    // Steps of a script made of statuses alone.
    static QList<QJsonObject> statusScript(const QStringList& statuses);

    // ---- Notetakers, newest last.
    QList<QJsonObject> bots() const;
    std::optional<QJsonObject> bot(const QString& botId) const;
    // Adds a notetaker as given ("recall_bot_id" made when missing); returns its identifier.
    QString addBot(QJsonObject bot);
    // Sets a notetaker's status (and its journey position when the status is on the journey).
    bool setStatus(const QString& botId, const QString& status);
    // Puts a notetaker on a script; its first step is merged at once. False when it is unknown.
    bool setScript(const QString& botId, const QList<QJsonObject>& steps);

    // The caption lines a recording notetaker reveals, one per read.
    static QJsonArray sampleCaptions();

private:
    struct Entry {
        QJsonObject bot;
        int step = 0;          // position on the journey or the script
        QList<QJsonObject> script;
        int captionsShown = 0; // lines of the sample revealed so far
    };
    Entry* find(const QString& botId);
    void step(Entry& entry);
    // What reaching a status brings with it (the recording's start, by default who is there).
    void completeStep(Entry& entry);

    DevService& service_;
    QList<Entry> entries_;
};

void registerNotetaker(DevService& service);

} // namespace pemmo::dev

#pragma once
// The live-session channel of the development service, "/ws/live-session". The access token in
// the query is checked as the realtime channels check it (refused: close 4001). A "start" opens
// a session (or, with "session_id" and "resume", resumes one and replays its transcript lines)
// and makes its connection the session's host (a follow start, "source" "recall", too); a "join"
// enters the event's session as co-host without taking it over: its answer carries role
// "co_host" and the session's host, and "leave" (or the connection's close) takes it out again.
// Each session keeps its host connection and its co-hosts, and each connection the message it
// opened with, so that a test tells a join from a start as the hosted service does. "stop" gets
// "live_session_ended" after a delay a test sets (or never); "ping" gets "pong". Binary frames
// (the audio) are kept per session.
//
// The user's commands are answered as the service answers them: "crm_update_claim" with a result
// a test scripts (granted, refused, without "granted", or none), "catch_up" with a pending result
// and then a final one, "tune_fewer" with an assist update listing the session's tuning (which
// "remove_tuning" shrinks), "set_caption_language" with "live_caption_language". Every text
// message other than the connection's own ("start", "join", "stop", "ping", "leave") is kept, in
// order, for tests.
//
// Run as the program (pemmo-devservice), every start is followed by a short scripted talk so that
// the application has something to show (a few lines, then a host's whisper, a nudge that warns
// and a teammate's heads-up); tests get silence unless they push messages. POST
// "/dev/push/live-session" with one message object or an array of them sends them, in order, on
// every open connection and answers {"delivered": n}; a body that is not JSON gets 400.
//
// Tests reach the module through LiveSessionModule::of(service) to push any message or raw text
// (not JSON, JSON in a binary frame, over a client's size limit), close with a code or drop
// without a close frame.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

namespace pemmo::dev {

class DevService;
class ChannelConnection;

class LiveSessionModule : public QObject {
    Q_OBJECT
public:
    static constexpr auto kPath = "/ws/live-session";
    static constexpr int kUnauthorizedCloseCode = 4001;
    // Frames kept per session for inspection (five minutes); later ones are only counted.
    static constexpr qsizetype kMaxKeptAudio = 2'000;

    struct Session {
        QString id;
        QString eventId;
        bool follow = false;
        QList<QJsonObject> lines;  // final transcript lines pushed or spoken in this session
        QList<QByteArray> audio;   // binary frames received, in order (the first kMaxKeptAudio)
        qint64 audioFrames = 0;    // all binary frames received
        qint64 audioBytes = 0;
        int starts = 0;            // starts and resumes
        quint64 hostConnection = 0; // the connection whose start made it the host; 0: none
        QList<quint64> coHosts;    // connections joined as co-host and still there
        int stops = 0;
        QJsonArray tuning;         // the tuning entries asked for with "tune_fewer"
    };

    // A command as received, with the session of its connection (empty before a start).
    struct Command {
        quint64 connectionId = 0;
        QString sessionId;
        QJsonObject message;
    };

    // How "crm_update_claim" is answered.
    enum class ClaimAnswer { granted, refused, withoutGranted, silent };

    explicit LiveSessionModule(DevService& service);
    static LiveSessionModule* of(DevService& service);

    // ---- Behaviour a test can change.
    // When set, only this token is accepted (in place of the sign-in module's tokens).
    std::optional<QString> acceptedToken;
    // How long after "stop" the session ends; none: never.
    std::optional<std::chrono::milliseconds> stopDelay = std::chrono::milliseconds(0);
    // Answer "start" and "join" (false: stay silent, as a service that never confirms).
    bool answerStarts = true;
    // When set, a "start" is answered with {"type": "error", "message": code} instead.
    std::optional<QString> startError;
    // A short scripted talk after each start (on by default only in the program).
    bool scriptedTalk = false;
    // The time between two steps of that talk (its lines keep their two-second transcript times).
    std::chrono::milliseconds scriptPace = std::chrono::milliseconds(2'000);
    ClaimAnswer claimAnswer = ClaimAnswer::granted;
    // The members of the first, pending answer to "catch_up".
    QJsonObject catchUpPending{{QStringLiteral("pending"), true}};
    // The members of the final answer; none: built from the session's transcript.
    std::optional<QJsonObject> catchUpFinal;
    // How long after the pending answer the final one follows; none: held until finishCatchUps().
    std::optional<std::chrono::milliseconds> catchUpFinalDelay = std::chrono::milliseconds(0);

    // ---- Pushes and faults on the open connections; each returns how many it reached.
    int push(const QJsonObject& message);
    int pushText(const QString& text);
    int pushBinary(const QByteArray& data);
    int pushOversized(qint64 bytes);
    int closeConnections(int code);
    int dropConnections();
    // Sends the held final catch-up answers; how many went out.
    int finishCatchUps();

    // ---- Inspection.
    const QHash<QString, Session>& sessions() const { return sessions_; }
    const Session* session(const QString& id) const;
    // The session a connection started or joined; empty when none yet.
    QString sessionOf(quint64 connectionId) const { return sessionOfConnection_.value(connectionId); }
    // The first message a connection sent (its "start" or "join"); empty when it sent none.
    QJsonObject openingOf(quint64 connectionId) const { return openings_.value(connectionId); }
    QList<ChannelConnection*> openConnections() const;
    int refusedConnections() const { return refused_; }
    // Every binary frame received, those before a start included.
    qint64 binaryFrames() const { return binaryFrames_; }
    const QList<Command>& commands() const { return commands_; }
    // The received messages of one "type", in order.
    QList<QJsonObject> commands(const QString& type) const;

private:
    void accept(ChannelConnection& connection);
    bool accepts(const QString& token) const;
    void handleText(ChannelConnection& connection, const QString& text);
    void handleStart(ChannelConnection& connection, const QJsonObject& message);
    void handleJoin(ChannelConnection& connection, const QJsonObject& message);
    void handleStop(ChannelConnection& connection);
    void leave(quint64 connectionId);
    void handleCommand(ChannelConnection& connection, const QString& type, const QJsonObject& message);
    void answerCatchUp(ChannelConnection& connection);
    QJsonObject finalCatchUp(const QString& sessionId) const;
    void speak(quint64 connectionId, const QString& sessionId);
    void recordLine(const QJsonObject& message);

    DevService& service_;
    QHash<QString, Session> sessions_;
    QHash<quint64, QString> sessionOfConnection_;
    QHash<quint64, QJsonObject> openings_;
    QList<quint64> refusedIds_;
    QList<Command> commands_;
    QList<QPointer<ChannelConnection>> heldCatchUps_;
    int refused_ = 0;
    qint64 binaryFrames_ = 0;
    int nextSession_ = 1;
};

void registerLiveSession(DevService& service);

} // namespace pemmo::dev

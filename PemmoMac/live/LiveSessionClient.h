#pragma once
// The live session of one meeting: one WebSocket to "/ws/live-session" that starts, resumes,
// follows or joins the session, streams the mixer's stereo chunks as binary frames while the
// session is live, turns the service's messages into published state and events, keeps itself
// alive with JSON pings, reconnects with back-off after drops (resuming the same session) and
// stops with the service's acknowledgement.
//
// Everything runs on the main thread except sendAudio(), which the mixer's queue calls for every
// chunk: it reads the audio gate under its lock and posts the bytes to the socket's thread.
// The access token rides in the URL's query, as the service requires, so neither the URL nor the
// network layer's error texts ever reach a log line or a failure text.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/Backoff.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "live/AssistItems.h"
#include "live/LiveAssistState.h"
#include "live/LiveSessionCommands.h"
#include "live/LiveSessionTypes.h"
#include "live/Participant.h"
#include "live/SessionMessages.h"
#include "live/SpeakerTally.h"
#include "live/Utterance.h"
#include "platform/Async.h"
#include "platform/Clock.h"

class QWebSocket;

namespace pemmo {

class LiveSessionClient final : public QObject {
    Q_OBJECT
    // The commands make their local change to the published state before they send.
    friend class LiveSessionCommands;

public:
    using Status = LiveSessionStatus;
    using Event = LiveSessionEvent;
    using CatchUp = LiveCatchUp;
    // The current access token; absent when no one is signed in. Asked at every connect.
    using TokenProvider = std::function<std::optional<QString>()>;

    static constexpr auto path = "/ws/live-session";
    static constexpr std::chrono::milliseconds pingInterval{25'000};
    static constexpr std::chrono::milliseconds openTimeout{60'000};
    static constexpr std::chrono::milliseconds stopTimeout{25'000};
    static constexpr qint64 maxMessageSize = 8 * 1024 * 1024;
    // One second of audio: a link that takes less than that is stalled, and further chunks are
    // dropped rather than buffered without bound.
    static constexpr qint64 maxUnsentAudioBytes = 64'000;
    static constexpr qsizetype maxUtterances = 600;
    static constexpr qsizetype maxCaptionTranslations = 600;
    static constexpr Backoff reconnectBackoff{0.8, 1.7, 15, 0.4, 12};

    LiveSessionClient(Environment environment, TokenProvider tokenProvider, Clock& clock = Clock::system(),
                      QObject* parent = nullptr);
    ~LiveSessionClient() override;

    // ---- Published state (changed() after every change).
    const Status& status() const { return status_; }
    const std::optional<QString>& sessionId() const { return sessionId_; }
    const QString& role() const { return role_; }
    const std::optional<Participant>& host() const { return host_; }
    const QList<Participant>& participants() const { return participants_; }
    const QList<Utterance>& utterances() const { return utterances_; }
    // Who said how much of utterances(), kept up to date with it.
    const SpeakerTally& speakerTally() const { return speakerTally_; }
    const QMap<QString, Utterance>& partials() const { return partials_; }
    const QMap<QString, QString>& captionTranslations() const { return captionTranslations_; }
    const std::optional<QString>& captionLanguage() const { return captionLanguage_; }
    bool captionTranslationPaused() const { return captionTranslationPaused_; }
    const LiveAssistState& assist() const { return assist_; }
    const QMap<QString, QString>& speakerNames() const { return speakerNames_; }
    const QList<RoomAttendee>& roomAttendees() const { return roomAttendees_; }
    const QList<HostPrompt>& hostPrompts() const { return hostPrompts_; }
    const std::optional<Flare>& lastFlare() const { return lastFlare_; }
    const std::optional<Reaction>& lastReaction() const { return lastReaction_; }
    const QStringList& goals() const { return goals_; }
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }
    const QMap<QString, QString>& scorecardDimensions() const { return scorecardDimensions_; }
    const std::optional<QString>& methodology() const { return methodology_; }
    const std::optional<CatchUp>& catchUp() const { return catchUp_; }
    // Takes the catch-up off the screen; the service is not told (a later answer brings it back).
    void closeCatchUp();
    bool tuningSupported() const { return tuningSupported_; }
    const QList<Tuning>& pendingTuning() const { return pendingTuning_; }

    // ---- What the owner sets before opening (and reads back).
    std::function<void(const Event&)> onEvent;
    const std::optional<StartParams>& params() const { return params_; }
    void setParams(std::optional<StartParams> params) { params_ = std::move(params); }
    void setSessionId(std::optional<QString> id);
    qint64 reconnectAttempt() const { return reconnectAttempt_; }
    void setReconnectAttempt(qint64 attempt) { reconnectAttempt_ = attempt; }
    bool isClosing() const { return closing_; }
    void setClosing(bool closing) { closing_ = closing; }
    bool reconnectExhausted() const { return reconnectExhausted_; }
    // Whether a socket is open or opening.
    bool hasSocket() const { return !task_.socket.isNull(); }
    // Tunings the user asked for and the service has not listed yet (kept by the commands).
    void setPendingTuning(QList<Tuning> tuning);
    // A CRM claim waiting for the service's verdict; answered once: by the service, by
    // answerCrmClaim, by a newer claim for the same update (false), by reset() (false) or by the
    // client's destruction (false, from the event loop once the client is gone).
    void waitForCrmClaim(const QString& updateId, std::function<void(bool)> answer);
    // Takes the claim waiting for the update out and answers it; nothing when none waits.
    void answerCrmClaim(const QString& updateId, bool granted);
    qsizetype waitingCrmClaims() const { return qsizetype(crmClaims_.size()); }

    // ---- The user's commands (sent over this session; see LiveSessionCommands).
    LiveSessionCommands& commands() { return commands_; }
    // Whether this client hosts the session: its role is "host" or "co_host".
    bool isHost() const;
    // The tuning entries to show: the service's, then the requested ones it has not listed yet.
    QList<Tuning> tunings() const;

    // ---- Operations (main thread).
    // Opens a new socket for the start parameters and sends the join or start message once open.
    void connect();
    // One JSON text frame on the current socket; nothing without one. Frames sent while the
    // socket is still opening go out, in order, as soon as it is open.
    void send(const JSONValue& object);
    // Sends "stop" and waits for "live_session_ended" (at most 25 s), then tears down: `ended`.
    QCoro::Task<void> stop();
    // Cancels pings and reconnects, closes the audio gate and the socket (1000).
    void teardown();
    // After a teardown by an owner that left the session: the status reads idle again.
    void markIdle() { setStatus(Status::idle()); }
    // Clears the session's published data and answers waiting CRM claims with false.
    void reset();
    // After reconnecting gave up: connect again, with a new series of twelve attempts (`fresh`)
    // or a single one. False (and nothing done) when a retry does not apply.
    bool retry(bool fresh);
    std::optional<QString> latestCaption() const;
    void seedUtterances(const QList<Utterance>& lines);

    // ---- The audio path. sendAudio may be called from any thread; it never blocks on the network
    // or the main thread. The bytes (a mixer chunk's stereo samples) go out unchanged as one binary
    // frame when the gate is open for the current socket; otherwise they are dropped.
    void sendAudio(const QByteArray& stereo);
    bool isAudioGateOpen() const;

    // ---- The receiving half: one parsed message, on the main thread. Public for the owners' tests.
    void handleMessage(const JSONValue& message);

    // What ended a socket, in our own words (never the network layer's text, which may carry the URL).
    struct SocketError {
        std::optional<int> closeCode;
        QString description;
    };
    void scheduleReconnect(const SocketError& error);

Q_SIGNALS:
    void changed();

private:
    struct Connection {
        quint64 id = 0;
        QPointer<QWebSocket> socket;
        bool open = false;
        bool closeFrameSeen = false;
        QList<QByteArray> queued; // text frames waiting for the opening handshake
    };
    struct AudioGate {
        mutable std::mutex lock;
        quint64 connectionId = 0; // 0: no socket
        bool allowed = false;
    };

    void setStatus(Status status);
    void openAudioGate(quint64 connectionId, bool allowed);
    void handleOpened(quint64 connectionId);
    void handleFrame(quint64 connectionId, const QByteArray& bytes);
    void handleDisconnected(quint64 connectionId, int closeCode);
    void handleSocketFailure(quint64 connectionId, const SocketError& error);
    bool writeText(const QByteArray& text);
    void sendOnCurrent(quint64 connectionId, const QByteArray& bytes);
    void postAudio(quint64 connectionId, const QByteArray& stereo);
    void retire(QWebSocket* socket, int closeCode);
    void cancelTimers();
    JSONValue openingMessage() const;

    QCoro::Task<void> pingLoop(quint64 connectionId, CancellationToken token);
    QCoro::Task<void> openTimer(quint64 connectionId, CancellationToken token);
    QCoro::Task<void> reconnectAfter(std::chrono::milliseconds delay, CancellationToken token);
    QCoro::Task<void> stopTimer(std::shared_ptr<AsyncEvent> ended, CancellationToken token);

    // Incoming messages, one per "type".
    void onSessionStarted(const JSONValue& m);
    void onTranscript(const JSONValue& m);
    void onCaptionTranslation(const JSONValue& m);
    void onAssistUpdate(const JSONValue& m);
    void onCatchUpResult(const JSONValue& m);
    void onSessionEnded();
    void onError(const JSONValue& m);
    void emitEvent(const Event& event);

    Environment environment_;
    TokenProvider tokenProvider_;
    Clock& clock_;

    Status status_;
    std::optional<QString> sessionId_;
    QString role_ = QStringLiteral("host");
    std::optional<Participant> host_;
    QList<Participant> participants_;
    QList<Utterance> utterances_;
    SpeakerTally speakerTally_;
    QMap<QString, Utterance> partials_;
    QMap<QString, QString> captionTranslations_;
    std::optional<QString> captionLanguage_;
    bool captionTranslationPaused_ = false;
    LiveAssistState assist_;
    QMap<QString, QString> speakerNames_;
    QList<RoomAttendee> roomAttendees_;
    QList<HostPrompt> hostPrompts_;
    std::optional<Flare> lastFlare_;
    std::optional<Reaction> lastReaction_;
    QStringList goals_;
    std::optional<QDateTime> startedAt_;
    QMap<QString, QString> scorecardDimensions_;
    std::optional<QString> methodology_;
    std::optional<CatchUp> catchUp_;
    bool tuningSupported_ = false;
    QList<Tuning> pendingTuning_;

    std::map<QString, std::function<void(bool)>> crmClaims_;
    std::optional<StartParams> params_;
    Connection task_;
    quint64 nextConnectionId_ = 1;
    qint64 reconnectAttempt_ = 0;
    bool reconnectExhausted_ = false;
    std::optional<CancellationToken> reconnectTask_;
    std::optional<CancellationToken> pingTask_;
    std::optional<CancellationToken> openTimer_;
    std::shared_ptr<AsyncEvent> endedContinuation_;
    bool closing_ = false;
    bool destroying_ = false;
    AudioGate audioGate_;
    LiveSessionCommands commands_{*this};
};

} // namespace pemmo

#include "live/LiveSessionClient.h"

#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "foundation/RealtimeSocket.h"
#include "live/LiveReading.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr int kLiveNormalClose = 1000;
constexpr int kLiveGoingAway = 1001;
constexpr int kLiveNoCloseFrame = 1006;
constexpr int kLiveUnauthorized = 4001;

const QStringList& liveFatalErrorCodes() {
    static const QStringList codes{QStringLiteral("event_not_found_or_forbidden"), QStringLiteral("no_live_session"),
                                   QStringLiteral("session_already_active")};
    return codes;
}

std::chrono::milliseconds liveDelayMs(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
}

// The string members of an object; every other member is dropped.
QMap<QString, QString> liveStringMembers(const JSONValue& object) {
    QMap<QString, QString> result;
    if (const auto* members = object.asObject())
        for (auto it = members->begin(); it != members->end(); ++it)
            if (auto text = it->stringValue()) result.insert(it.key(), *text);
    return result;
}

// Goals as the service lists them: strings, or objects with a string "text".
QStringList liveGoalTexts(const JSONValue& array) {
    QStringList goals;
    for (const JSONValue& element : array.arrayValue()) {
        if (auto text = element.stringValue())
            goals.append(*text);
        else if (element.isObject())
            if (auto inner = element["text"].stringValue()) goals.append(*inner);
    }
    return goals;
}

} // namespace

LiveSessionClient::LiveSessionClient(Environment environment, TokenProvider tokenProvider, Clock& clock,
                                     QObject* parent)
    : QObject(parent), environment_(std::move(environment)), tokenProvider_(std::move(tokenProvider)), clock_(clock) {}

LiveSessionClient::~LiveSessionClient() {
    destroying_ = true;
    cancelTimers();
    {
        std::lock_guard lock(audioGate_.lock);
        audioGate_.connectionId = 0;
        audioGate_.allowed = false;
    }
    // The socket is a child: it closes with "going away" as it is destroyed.
    if (task_.socket) QObject::disconnect(task_.socket, nullptr, this, nullptr);
    // A stop still waiting returns to its caller from the event loop, as the claims below do.
    // Resumed inline, the caller would go on while its owner may be half destroyed (a coordinator
    // dropping this client among its members): its lifetime guard still holds until the owner's
    // QObject part goes, and it would touch members already gone.
    if (auto ended = std::exchange(endedContinuation_, nullptr)) postToMain([ended] { ended->set(); });
    // Waiting claims are refused, as on reset(), so that no caller waits for ever. They resume
    // from the event loop: inline, a caller would run while this object is half destroyed.
    for (auto& [id, answer] : std::exchange(crmClaims_, {}))
        if (answer) postToMain([answer = std::move(answer)] { answer(false); });
}

// ---- Owner-set state

void LiveSessionClient::setSessionId(std::optional<QString> id) {
    if (sessionId_ == id) return;
    sessionId_ = std::move(id);
    Q_EMIT changed();
}

void LiveSessionClient::setPendingTuning(QList<Tuning> tuning) {
    pendingTuning_ = std::move(tuning);
    Q_EMIT changed();
}

void LiveSessionClient::waitForCrmClaim(const QString& updateId, std::function<void(bool)> answer) {
    // A second claim for the same update replaces the first, which is refused.
    answerCrmClaim(updateId, false);
    crmClaims_[updateId] = std::move(answer);
}

void LiveSessionClient::answerCrmClaim(const QString& updateId, bool granted) {
    auto it = crmClaims_.find(updateId);
    if (it == crmClaims_.end()) return;
    auto answer = std::move(it->second);
    crmClaims_.erase(it);
    if (answer) answer(granted);
}

bool LiveSessionClient::isHost() const { return role_ == u"host" || role_ == u"co_host"; }

QList<Tuning> LiveSessionClient::tunings() const {
    QList<Tuning> result = assist_.tuning();
    QSet<QString> listed;
    for (const Tuning& entry : std::as_const(result)) listed.insert(entry.id);
    for (const Tuning& entry : pendingTuning_)
        if (!listed.contains(entry.id)) result.append(entry);
    return result;
}

void LiveSessionClient::setStatus(Status status) {
    if (status_ == status) return;
    status_ = std::move(status);
    Q_EMIT changed();
}

// ---- Connection

void LiveSessionClient::connect() {
    reconnectExhausted_ = false;
    const std::optional<QString> token = params_ && tokenProvider_ ? tokenProvider_() : std::nullopt;
    if (!params_ || !token || token->isEmpty()) {
        setStatus(Status::failed(L10n::string(QStringLiteral("Signed out"))));
        return;
    }
    cancelTimers();
    retire(task_.socket, kLiveGoingAway);
    task_ = {};

    QUrl url = environment_.wsBase;
    url.setPath(QString::fromLatin1(path));
    url.setQuery(u"token=" + QString::fromLatin1(QUrl::toPercentEncoding(*token)), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageSize));
    const quint64 id = nextConnectionId_++;
    QObject::connect(socket, &QWebSocket::connected, this, [this, id] { handleOpened(id); });
    // Qt keeps the default code when the peer vanished without a close frame; a close frame
    // always comes with aboutToClose first.
    QObject::connect(socket, &QWebSocket::aboutToClose, this, [this, id] {
        if (task_.id == id) task_.closeFrameSeen = true;
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
        handleDisconnected(id, task_.id == id && task_.closeFrameSeen ? int(socket->closeCode()) : kLiveNoCloseFrame);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, id](QAbstractSocket::SocketError code) {
        // A connected socket reports its end through `disconnected` right after, with the close
        // code that decides between a reconnect and a sign-out; only an opening that never
        // reached the service ends here. Qt's own error text may quote the URL, so only the
        // error's number is kept.
        QTimer::singleShot(0, this, [this, id, code] {
            handleSocketFailure(id, {std::nullopt, QStringLiteral("socket error %1").arg(int(code))});
        });
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, id](const QString& message) { handleFrame(id, message.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, id](const QByteArray& message) { handleFrame(id, message); });
    task_.id = id;
    task_.socket = socket;
    openAudioGate(id, false);

    setStatus(sessionId_ || reconnectAttempt_ != 0 ? Status::reconnecting() : Status::connecting());
    socket->open(request);
    // The opening message waits in the queue until the handshake is done.
    send(openingMessage());

    openTimer_ = CancellationToken();
    spawn(this, openTimer(id, *openTimer_), "live open timer");
    pingTask_ = CancellationToken();
    spawn(this, pingLoop(id, *pingTask_), "live ping loop");
}

JSONValue LiveSessionClient::openingMessage() const {
    const StartParams& p = *params_;
    if (p.join) return liveJoinMessage(p.eventId);
    if (p.follow) return liveFollowStartMessage(p.eventId, p.language, p.responseLanguage, p.methodology);
    return liveStartMessage(p.eventId, p.language, p.responseLanguage, p.methodology, sessionId_);
}

void LiveSessionClient::send(const JSONValue& object) {
    if (!task_.socket) return;
    QByteArray text = writeJSON(object);
    if (text.isEmpty()) text = QByteArrayLiteral("{}");
    if (!task_.open) {
        task_.queued.append(text);
        return;
    }
    if (!writeText(text)) {
        // Reported for the socket it was written to; a later socket is not affected.
        handleSocketFailure(task_.id, {std::nullopt, QStringLiteral("send failed")});
    }
}

bool LiveSessionClient::writeText(const QByteArray& text) {
    return task_.socket->sendTextMessage(QString::fromUtf8(text)) > 0 || text.isEmpty();
}

void LiveSessionClient::handleOpened(quint64 connectionId) {
    if (connectionId != task_.id || !task_.socket) return;
    task_.open = true;
    if (openTimer_) openTimer_->cancel();
    openTimer_.reset();
    const QList<QByteArray> queued = std::exchange(task_.queued, {});
    for (const QByteArray& text : queued) {
        if (task_.id != connectionId || !task_.socket) return;
        if (!writeText(text)) {
            handleSocketFailure(connectionId, {std::nullopt, QStringLiteral("send failed")});
            return;
        }
    }
}

void LiveSessionClient::handleFrame(quint64 connectionId, const QByteArray& bytes) {
    if (connectionId != task_.id || !task_.socket) return;
    // Text and binary frames alike; what does not parse is dropped without a word.
    if (const std::optional<JSONValue> value = parseJSON(bytes)) handleMessage(*value);
}

void LiveSessionClient::handleDisconnected(quint64 connectionId, int closeCode) {
    if (connectionId != task_.id || !task_.socket) return;
    if (closeCode == kLiveUnauthorized) {
        setStatus(Status::failed(L10n::string(QStringLiteral("Signed out"))));
        teardown();
        return;
    }
    handleSocketFailure(connectionId, {closeCode, QStringLiteral("closed %1").arg(closeCode)});
}

void LiveSessionClient::handleSocketFailure(quint64 connectionId, const SocketError& error) {
    // Only the current socket's end counts, and only once: a replaced socket's late reports, and
    // the second report of one drop (error, then disconnected), change nothing.
    if (connectionId != task_.id || !task_.socket) return;
    if (pingTask_) pingTask_->cancel();
    pingTask_.reset();
    if (openTimer_) openTimer_->cancel();
    openTimer_.reset();
    retire(task_.socket, kLiveGoingAway);
    task_ = {};
    scheduleReconnect(error);
}

void LiveSessionClient::scheduleReconnect(const SocketError& error) {
    if (closing_) {
        // The owner is ending the session: a dead socket only releases the stop wait.
        if (auto ended = std::exchange(endedContinuation_, nullptr)) ended->set();
        return;
    }
    if (!params_) return;
    if (reconnectAttempt_ > reconnectBackoff.maxAttempts - 1) {
        reconnectExhausted_ = true;
        setStatus(Status::failed(L10n::string(QStringLiteral("Lost connection to Pemmo."))));
        teardown();
        return;
    }
    setStatus(Status::reconnecting());
    openAudioGate(0, false);
    const double delay = reconnectBackoff.delay(reconnectAttempt_);
    reconnectAttempt_ += 1;
    // Our own words only: the close code or what failed, never the URL or the network layer's text.
    const QString line = QStringLiteral("socket dropped (%1); reconnecting in %2s")
                             .arg(error.description, QString::number(delay, 'f', 1));
    pemmoInfo(logLive).noquote() << Public(line);
    if (reconnectTask_) reconnectTask_->cancel();
    reconnectTask_ = CancellationToken();
    spawn(this, reconnectAfter(liveDelayMs(delay), *reconnectTask_), "live reconnect");
}

QCoro::Task<void> LiveSessionClient::reconnectAfter(std::chrono::milliseconds delay, CancellationToken token) {
    auto guard = guardOf(this);
    Clock& clock = clock_;
    try {
        co_await clock.sleep(delay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    reconnectTask_.reset();
    connect();
}

QCoro::Task<void> LiveSessionClient::pingLoop(quint64 connectionId, CancellationToken token) {
    auto guard = guardOf(this);
    Clock& clock = clock_;
    for (;;) {
        try {
            co_await clock.sleep(pingInterval, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || token.isCancelled() || task_.id != connectionId) co_return;
        send(JSONValue::object({{QStringLiteral("type"), JSONValue("ping")}}));
    }
}

QCoro::Task<void> LiveSessionClient::openTimer(quint64 connectionId, CancellationToken token) {
    auto guard = guardOf(this);
    Clock& clock = clock_;
    try {
        co_await clock.sleep(openTimeout, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    if (task_.id == connectionId && !task_.open)
        handleSocketFailure(connectionId, {std::nullopt, QStringLiteral("opening timed out")});
}

void LiveSessionClient::cancelTimers() {
    if (pingTask_) pingTask_->cancel();
    pingTask_.reset();
    if (reconnectTask_) reconnectTask_->cancel();
    reconnectTask_.reset();
    if (openTimer_) openTimer_->cancel();
    openTimer_.reset();
}

void LiveSessionClient::retire(QWebSocket* socket, int closeCode) { retireWebSocket(socket, this, closeCode); }

void LiveSessionClient::teardown() {
    cancelTimers();
    openAudioGate(0, false);
    retire(task_.socket, kLiveNormalClose);
    task_ = {};
}

QCoro::Task<void> LiveSessionClient::stop() {
    auto guard = guardOf(this);
    if (status_ == Status::idle() || status_ == Status::ended()) {
        setStatus(Status::ended());
        co_return;
    }
    closing_ = true;
    // A reconnect armed before the stop would resume the very session being stopped.
    if (reconnectTask_) reconnectTask_->cancel();
    reconnectTask_.reset();
    if (!task_.socket || !task_.open) {
        // Nothing the service could acknowledge on: end here.
        teardown();
        setStatus(Status::ended());
        co_return;
    }
    openAudioGate(task_.id, false);
    setStatus(Status::stopping());
    auto ended = std::make_shared<AsyncEvent>();
    endedContinuation_ = ended;
    send(JSONValue::object({{QStringLiteral("type"), JSONValue("stop")}}));
    CancellationToken timer;
    spawn(this, stopTimer(ended, timer), "live stop timer");
    co_await *ended;
    timer.cancel();
    if (!guard || destroying_) co_return;
    if (endedContinuation_ == ended) endedContinuation_.reset();
    teardown();
    setStatus(Status::ended());
}

QCoro::Task<void> LiveSessionClient::stopTimer(std::shared_ptr<AsyncEvent> ended, CancellationToken token) {
    Clock& clock = clock_;
    try {
        co_await clock.sleep(stopTimeout, token);
    } catch (const Cancelled&) {
        co_return;
    }
    ended->set();
}

void LiveSessionClient::closeCatchUp() {
    if (!catchUp_) return;
    catchUp_.reset();
    Q_EMIT changed();
}

void LiveSessionClient::reset() {
    utterances_.clear();
    speakerTally_.reset({});
    partials_.clear();
    assist_ = LiveAssistState();
    speakerNames_.clear();
    roomAttendees_.clear();
    hostPrompts_.clear();
    goals_.clear();
    participants_.clear();
    host_.reset();
    lastFlare_.reset();
    lastReaction_.reset();
    scorecardDimensions_.clear();
    methodology_.reset();
    catchUp_.reset();
    tuningSupported_ = false;
    pendingTuning_.clear();
    captionTranslations_.clear();
    captionLanguage_.reset();
    captionTranslationPaused_ = false;
    auto claims = std::exchange(crmClaims_, {});
    for (auto& [id, answer] : claims)
        if (answer) answer(false);
    Q_EMIT changed();
}

bool LiveSessionClient::retry(bool fresh) {
    if (!reconnectExhausted_ || closing_ || !params_ || !status_.isFailed()) return false;
    reconnectAttempt_ = fresh ? 0 : reconnectBackoff.maxAttempts;
    connect();
    return true;
}

std::optional<QString> LiveSessionClient::latestCaption() const {
    for (const QString& key : {QStringLiteral("meeting"), QStringLiteral("mic"), QStringLiteral("mono")}) {
        auto it = partials_.constFind(key);
        if (it == partials_.constEnd()) continue;
        if (!it->text.isEmpty()) return it->text;
        break;
    }
    if (utterances_.isEmpty()) return std::nullopt;
    return utterances_.constLast().text;
}

void LiveSessionClient::seedUtterances(const QList<Utterance>& lines) {
    if (!utterances_.isEmpty() || lines.isEmpty()) return;
    for (const Utterance& line : lines)
        if (!line.isPartial && !line.text.isEmpty()) utterances_.append(line);
    speakerTally_.reset(utterances_);
    Q_EMIT changed();
}

// ---- Audio

void LiveSessionClient::openAudioGate(quint64 connectionId, bool allowed) {
    std::lock_guard lock(audioGate_.lock);
    audioGate_.connectionId = connectionId;
    audioGate_.allowed = allowed && connectionId != 0;
}

bool LiveSessionClient::isAudioGateOpen() const {
    std::lock_guard lock(audioGate_.lock);
    return audioGate_.allowed;
}

void LiveSessionClient::sendAudio(const QByteArray& stereo) {
    quint64 connectionId = 0;
    {
        std::lock_guard lock(audioGate_.lock);
        if (!audioGate_.allowed) return;
        connectionId = audioGate_.connectionId;
    }
    if (connectionId == 0) return;
    // The socket belongs to the main thread; the bytes travel implicitly shared.
    postTo(this, [this, connectionId, stereo] { postAudio(connectionId, stereo); });
}

void LiveSessionClient::postAudio(quint64 connectionId, const QByteArray& stereo) {
    // The gate may have closed while the chunk was on its way (a stop or a drop): such a chunk
    // belongs to no live session and is dropped.
    {
        std::lock_guard lock(audioGate_.lock);
        if (!audioGate_.allowed || audioGate_.connectionId != connectionId) return;
    }
    if (task_.id != connectionId || !task_.socket || !task_.open) return;
    // A stalled link: drop rather than let Qt's buffer grow.
    if (task_.socket->bytesToWrite() > maxUnsentAudioBytes) return;
    // The completion is not awaited: a dead socket shows itself through disconnected.
    task_.socket->sendBinaryMessage(stereo);
}

// ---- Incoming messages

void LiveSessionClient::emitEvent(const Event& event) {
    if (auto callback = onEvent) callback(event);
}

void LiveSessionClient::handleMessage(const JSONValue& m) {
    const QString type = m["type"].stringValue().value_or(QString());
    if (type == u"ready" || type == u"pong" || type.isEmpty()) return;

    if (type == u"live_session_started") {
        onSessionStarted(m);
    } else if (type == u"live_transcript") {
        onTranscript(m);
    } else if (type == u"live_caption_translation") {
        onCaptionTranslation(m);
    } else if (type == u"live_caption_language") {
        captionLanguage_ = m["caption_language"].stringValue();
        captionTranslations_.clear();
        Q_EMIT changed();
    } else if (type == u"caption_translation_paused") {
        captionTranslationPaused_ = m["paused"].boolValue().value_or(false);
        Q_EMIT changed();
    } else if (type == u"live_assist_update") {
        onAssistUpdate(m);
    } else if (type == u"crm_update_claim_result") {
        // A missing or unreadable "granted" grants.
        if (const auto id = m["id"].stringValue()) answerCrmClaim(*id, m["granted"].boolValue().value_or(true));
    } else if (type == u"catch_up_result") {
        onCatchUpResult(m);
    } else if (type == u"live_roster") {
        if (m["speaker_names"].isObject()) speakerNames_ = liveStringMembers(m["speaker_names"]);
        if (m["attendees"].isArray()) {
            QList<RoomAttendee> attendees;
            for (const JSONValue& element : m["attendees"].arrayValue())
                if (auto attendee = RoomAttendee::parse(element)) attendees.append(*attendee);
            roomAttendees_ = std::move(attendees);
        }
        Q_EMIT changed();
        emitEvent(Event::roster());
    } else if (type == u"live_screen_frame") {
        const JSONValue& current = m["current_screen"];
        assist_.addScreenFrame(m["frame"], current);
        Q_EMIT changed();
        emitEvent(Event::assistChanged(assist_));
    } else if (type == u"cockpit_presence") {
        QList<Participant> people;
        for (const JSONValue& element : m["participants"].arrayValue()) people.append(Participant::parse(element));
        participants_ = people;
        Q_EMIT changed();
        emitEvent(Event::presence(std::move(people)));
    } else if (type == u"host_prompt") {
        auto prompt = HostPrompt::parse(m, clock_);
        if (!prompt) return;
        hostPrompts_.append(*prompt);
        Q_EMIT changed();
        emitEvent(Event::hostPrompt(*prompt));
    } else if (type == u"cockpit_flare") {
        auto flare = Flare::parse(m, clock_);
        if (!flare) return;
        lastFlare_ = flare;
        Q_EMIT changed();
        emitEvent(Event::flare(*flare));
    } else if (type == u"cockpit_reaction") {
        const Reaction reaction = Reaction::parse(m);
        lastReaction_ = reaction;
        Q_EMIT changed();
        emitEvent(Event::reaction(reaction));
    } else if (type == u"live_battle_card_event") {
        if (!onEvent) return;
        emitEvent(Event::battleCardEvent(liveread::string(m, "card_id", QString()),
                                         liveread::string(m, "action", QString())));
    } else if (type == u"live_transcript_status") {
        if (!onEvent) return;
        emitEvent(Event::transcriptStatus(liveread::string(m, "status", QString())));
    } else if (type == u"transcript_persisted") {
        if (!onEvent) return;
        emitEvent(Event::persisted(m["utterance_count"].intValue().value_or(utterances_.size())));
    } else if (type == u"live_session_ended") {
        onSessionEnded();
    } else if (type == u"error") {
        onError(m);
    }
}

void LiveSessionClient::onSessionStarted(const JSONValue& m) {
    reconnectAttempt_ = 0;
    if (auto id = m["session_id"].stringValue()) sessionId_ = *id;
    if (auto role = m["role"].stringValue())
        role_ = *role;
    else
        role_ = params_ && params_->join ? QStringLiteral("viewer") : QStringLiteral("host");
    const JSONValue& host = m["host"];
    host_ = host.isNull() ? std::nullopt : std::optional<Participant>(Participant::parse(host));
    const bool resumed = m["resumed"].boolValue().value_or(false);
    if (auto elapsed = m["elapsed_seconds"].intValue())
        startedAt_ = clock_.now().addSecs(-std::max<qint64>(*elapsed, 0));
    if (m["goals"].isArray()) goals_ = liveGoalTexts(m["goals"]);
    if (m["scorecard_dimensions"].isObject()) scorecardDimensions_ = liveStringMembers(m["scorecard_dimensions"]);
    methodology_ = m["methodology"].stringValue();
    if (m["capabilities"].isArray()) {
        for (const JSONValue& capability : m["capabilities"].arrayValue())
            if (capability.stringValue() == QStringLiteral("tuning")) tuningSupported_ = true;
    }
    if (const JSONValue& language = m["caption_language"]; !language.isNull()) captionLanguage_ = language.stringValue();
    if (m["speaker_names"].isObject()) speakerNames_ = liveStringMembers(m["speaker_names"]);

    if (m["utterances"].isArray() && !m["utterances"].arrayValue().empty()) {
        QList<Utterance> replayed;
        replayed.reserve(qsizetype(m["utterances"].arrayValue().size()));
        QSet<QString> replayedIds;
        for (const JSONValue& element : m["utterances"].arrayValue()) {
            if (auto line = Utterance::parse(element)) {
                replayedIds.insert(line->resultId());
                replayed.append(std::move(*line));
            }
        }
        const qint64 referenceStart = replayed.isEmpty() ? 0 : replayed.constFirst().startMs;
        QList<Utterance> merged;
        merged.reserve(utterances_.size() + replayed.size());
        for (const Utterance& line : std::as_const(utterances_))
            if (!replayedIds.contains(line.resultId()) && line.startMs < referenceStart) merged.append(line);
        merged.append(replayed);
        utterances_ = std::move(merged);
        speakerTally_.reset(utterances_);
    }

    const bool follow = params_ && params_->follow;
    openAudioGate(task_.id, role_ == u"host" && !follow);
    status_ = Status::live();
    Q_EMIT changed();
    emitEvent(Event::started(resumed));
}

void LiveSessionClient::onTranscript(const JSONValue& m) {
    auto line = Utterance::parse(m);
    if (!line) return;
    const QString key = line->source.value_or(QStringLiteral("mono"));
    if (line->isPartial) {
        if (line->text.isEmpty())
            partials_.remove(key);
        else
            partials_.insert(key, *line);
    } else {
        partials_.remove(key);
        auto existing = std::find_if(utterances_.begin(), utterances_.end(),
                                     [&](const Utterance& u) { return u.resultId() == line->resultId(); });
        if (existing != utterances_.end()) {
            // A corrected line may change its speaker or span: count again (rare).
            *existing = *line;
            speakerTally_.reset(utterances_);
        } else {
            utterances_.append(*line);
            speakerTally_.append(*line);
        }
        if (utterances_.size() > maxUtterances) {
            const qsizetype excess = utterances_.size() - maxUtterances;
            utterances_.remove(0, excess);
            speakerTally_.dropFront(excess);
        }
    }
    Q_EMIT changed();
    emitEvent(Event::transcript(std::move(*line)));
}

void LiveSessionClient::onCaptionTranslation(const JSONValue& m) {
    const auto segmentId = m["segment_id"].stringValue();
    const auto text = liveread::nonEmptyString(m, "text");
    if (!segmentId || !text) return;
    captionTranslations_.insert(*segmentId, *text);
    if (captionTranslations_.size() > maxCaptionTranslations) {
        for (const Utterance& line : std::as_const(utterances_)) {
            if (captionTranslations_.remove(line.resultId()) > 0) break;
        }
    }
    Q_EMIT changed();
    emitEvent(Event::captionTranslated(*segmentId));
}

void LiveSessionClient::onAssistUpdate(const JSONValue& m) {
    assist_.merge(m);
    if (m.isObject() && !m.objectValue().isEmpty() && m["goals"].isArray()) goals_ = liveGoalTexts(m["goals"]);
    if (m["tuning"].isArray()) {
        tuningSupported_ = true;
        QSet<QString> listed;
        for (const JSONValue& element : m["tuning"].arrayValue())
            if (element.isObject())
                if (auto id = element["id"].stringValue()) listed.insert(*id);
        pendingTuning_.removeIf([&](const Tuning& t) { return listed.contains(t.id); });
    }
    Q_EMIT changed();
    emitEvent(Event::assistChanged(assist_));
}

void LiveSessionClient::onCatchUpResult(const JSONValue& m) {
    CatchUp next;
    next.pending = m["pending"].boolValue().value_or(false);
    QStringList points;
    for (const JSONValue& element : m["bullets"].arrayValue()) {
        if (auto text = element.stringValue()) {
            const QString trimmed = liveread::trimmed(*text);
            if (!trimmed.isEmpty()) points.append(trimmed);
        }
    }
    const std::optional<CatchUp>& previous = catchUp_;
    next.summary = m["summary"].stringValue();
    if (!next.summary && previous) next.summary = previous->summary;
    next.now = m["now"].stringValue();
    if (!next.now) next.now = m["current_topic"].stringValue();
    if (!next.now && previous) next.now = previous->now;
    next.bullets = next.pending ? (previous ? previous->bullets : QStringList()) : points;
    next.requestedAt = previous ? previous->requestedAt : clock_.now();
    catchUp_ = std::move(next);
    Q_EMIT changed();
}

void LiveSessionClient::onSessionEnded() {
    emitEvent(Event::ended());
    if (auto ended = std::exchange(endedContinuation_, nullptr)) ended->set();
    if (!closing_) {
        teardown();
        setStatus(Status::ended());
    }
}

void LiveSessionClient::onError(const JSONValue& m) {
    const QString text = liveread::string(m, "message", QStringLiteral("error"));
    pemmoCritical(logLive).noquote() << "room error:" << Private(text);
    emitEvent(Event::error(text));
    if (liveFatalErrorCodes().contains(text)) {
        teardown();
        setStatus(Status::failed(text));
    }
}

} // namespace pemmo

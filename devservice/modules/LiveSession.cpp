#include "LiveSession.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QString liveModuleType(const QJsonObject& message) { return message.value(QStringLiteral("type")).toString(); }

// The scripted talk of the program: a few lines, one every couple of seconds. The own microphone
// speaks as "host", the word the panel reads as this computer's user.
struct LiveScriptLine {
    const char* speaker;
    const char* source;
    const char* text;
};
constexpr LiveScriptLine kLiveScript[] = {
    {"host", "mic", "Thanks for making the time today."},
    {"spk_1", "meeting", "Happy to. We mostly want to understand the rollout."},
    {"host", "mic", "Sure. Let's start with the timeline and who needs access."},
    {"spk_1", "meeting", "We would need it for about forty people by March."},
};
constexpr int kLiveScriptIntervalMs = 2'000;

// The talk's last assist update: besides its nudge, enough for the panel's Now tab to fill every
// section (topic, the watched screen with facts, summary, action items and open questions, goals
// with progress, an ask and a raise, two commitments and one confirmed, and CRM updates for the
// deal of the sample context).
QJsonObject liveScriptFinalAssist(const QString& sessionId, const QJsonObject& nudge) {
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    auto id = [&sessionId](const char* suffix) { return QString(sessionId + QLatin1Char('-') + QLatin1String(suffix)); };
    const QJsonObject slides{{s("frame_id"), id("frame-1")}, {s("title"), s("Rollout plan.pdf")}, {s("kind"), s("slides")},
                             {s("notable"), QJsonArray{s("40 seats by March"), s("SSO required before launch")}},
                             {s("at_label"), s("04:10")}, {s("at_ms"), 250'000}};
    const QJsonObject pricing{{s("frame_id"), id("frame-2")}, {s("title"), s("Pricing sheet")}, {s("kind"), s("document")},
                              {s("notable"), QJsonArray{s("Annual plan: $48,000"), s("Pilot ends April 30")}},
                              {s("at_label"), s("06:45")}, {s("at_ms"), 405'000}};
    return QJsonObject{
        {s("type"), s("live_assist_update")},
        {s("nudges"), QJsonArray{nudge}},
        {s("current_topic"), s("Rollout timeline and who needs access")},
        {s("screen_watching"), true},
        {s("current_screen"), QJsonObject{{s("title"), s("Pricing sheet")}, {s("frame_id"), id("frame-2")}}},
        {s("screen_frames"), QJsonArray{slides, pricing}},
        {s("summary"), s("They want the product for about forty people by March; access and sign-off are still open.")},
        {s("action_items"), QJsonArray{s("Send the rollout plan"), s("Confirm SSO setup"), s("Share pilot pricing")}},
        {s("open_questions"), QJsonArray{s("Who signs off on the March date?"), s("Which teams go first?")}},
        {s("goals"), QJsonArray{s("Confirm the rollout date"), s("Find the economic buyer"), s("Agree on next steps")}},
        {s("goals_progress"), QJsonObject{{s("0"), true}}},
        {s("suggestions"),
         QJsonArray{QJsonObject{{s("id"), id("ask")}, {s("kind"), s("ask")}, {s("text"), s("Who else needs to approve the March rollout?")}},
                    QJsonObject{{s("id"), id("raise")}, {s("kind"), s("raise")},
                                {s("text"), s("Mention the onboarding package for teams over 25 seats.")}}}},
        {s("commitments"),
         QJsonArray{QJsonObject{{s("id"), id("date")}, {s("kind"), s("date")}, {s("text"), s("Rollout for forty people by March")},
                                {s("quote"), s("We would need it for about forty people by March.")}},
                    QJsonObject{{s("id"), id("owner")}, {s("kind"), s("owner")}, {s("text"), s("You send the rollout plan this week")}}}},
        {s("confirmed_commitments"), QJsonArray{QJsonObject{{s("id"), id("intro")}, {s("kind"), s("note")}, {s("text"), s("Intro call held")}}}},
        {s("crm_updates"),
         QJsonArray{QJsonObject{{s("id"), id("crm-value")}, {s("field"), s("value")}, {s("value"), s("48000")},
                                {s("quote"), s("Annual plan: $48,000")}, {s("source"), s("screen")},
                                {s("evidence"), QJsonObject{{s("title"), s("Pricing sheet")}, {s("at_label"), s("06:45")}}}},
                    QJsonObject{{s("id"), id("crm-stage")}, {s("field"), s("stage")}, {s("value"), s("negotiation")},
                                {s("quote"), s("Let's start with the timeline and who needs access.")}},
                    QJsonObject{{s("id"), id("crm-probability")}, {s("field"), s("probability")}, {s("value"), s("60%")}}}},
    };
}

// What the talk ends with, one message every interval after the lines: a whisper from the named
// host, an assist update with one nudge that warns, and a heads-up from another member.
QList<QJsonObject> liveScriptCues(const QString& sessionId) {
    const QJsonObject host{{QStringLiteral("user_id"), QStringLiteral("dev-host")},
                           {QStringLiteral("name"), QStringLiteral("Dana Host")},
                           {QStringLiteral("role"), QStringLiteral("host")}};
    const QJsonObject member{{QStringLiteral("user_id"), QStringLiteral("dev-teammate")},
                             {QStringLiteral("name"), QStringLiteral("Sam Teammate")},
                             {QStringLiteral("role"), QStringLiteral("viewer")}};
    const QJsonObject nudge{{QStringLiteral("id"), QString(sessionId + QStringLiteral("-pace"))},
                            {QStringLiteral("text"), QStringLiteral("You have talked for most of the call. Ask about their rollout.")},
                            {QStringLiteral("severity"), QStringLiteral("warn")},
                            {QStringLiteral("theme"), QStringLiteral("Talk ratio")}};
    const QJsonArray lines{QJsonObject{{QStringLiteral("speaker"), QStringLiteral("Guest")},
                                       {QStringLiteral("text"), QStringLiteral("We would need it for about forty people by March.")}}};
    return {
        QJsonObject{{QStringLiteral("type"), QStringLiteral("host_prompt")},
                    {QStringLiteral("id"), QString(sessionId + QStringLiteral("-prompt"))},
                    {QStringLiteral("text"), QStringLiteral("Ask who signs off on the March date.")},
                    {QStringLiteral("by"), host}},
        liveScriptFinalAssist(sessionId, nudge),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("cockpit_flare")},
                    {QStringLiteral("id"), QString(sessionId + QStringLiteral("-flare"))},
                    {QStringLiteral("note"), QStringLiteral("Forty seats by March: loop in onboarding.")},
                    {QStringLiteral("lines"), lines},
                    {QStringLiteral("by"), member}},
    };
}

} // namespace

LiveSessionModule::LiveSessionModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("LiveSessionModule"));
    scriptedTalk = QCoreApplication::applicationName() == QStringLiteral("pemmo-devservice");
    // A person using the program sees the catch-up being prepared for a moment.
    if (scriptedTalk) catchUpFinalDelay = std::chrono::milliseconds(1'500);
    service.channel(QString::fromLatin1(kPath), [this](ChannelConnection& connection) { accept(connection); });
    // One message, or an array of them sent in order, on every open live-session connection.
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/push/live-session"), [this](const Request& request) {
        const std::optional<QJsonValue> body = request.json();
        const QString refusal =
            QStringLiteral("The body must be a JSON object or an array of objects: the messages to push.");
        QList<QJsonObject> messages;
        if (body && body->isObject()) {
            messages.append(body->toObject());
        } else if (body && body->isArray()) {
            for (const QJsonValue& element : body->toArray()) {
                if (!element.isObject()) return Reply::error(400, refusal);
                messages.append(element.toObject());
            }
        } else {
            return Reply::error(400, refusal);
        }
        int delivered = int(openConnections().size());
        for (const QJsonObject& message : messages) delivered = push(message);
        return Reply::json(QJsonObject{{QStringLiteral("delivered"), delivered}});
    });
}

LiveSessionModule* LiveSessionModule::of(DevService& service) {
    return service.findChild<LiveSessionModule*>(QStringLiteral("LiveSessionModule"), Qt::FindDirectChildrenOnly);
}

const LiveSessionModule::Session* LiveSessionModule::session(const QString& id) const {
    auto it = sessions_.constFind(id);
    return it == sessions_.constEnd() ? nullptr : &*it;
}

bool LiveSessionModule::accepts(const QString& token) const {
    // The same rule as the realtime channels: a named token, else the sign-in module's tokens.
    if (token.isEmpty()) return false;
    if (acceptedToken) return token == *acceptedToken;
    if (const AuthModule* auth = AuthModule::of(service_)) return auth->isValidToken(token);
    return true;
}

void LiveSessionModule::accept(ChannelConnection& connection) {
    const quint64 id = connection.id();
    QObject::connect(&connection, &ChannelConnection::closed, this, [this, id] {
        refusedIds_.removeAll(id);
        leave(id);
    });
    if (!accepts(connection.queryItem(QStringLiteral("token")))) {
        refusedIds_.append(id);
        refused_ += 1;
        connection.close(kUnauthorizedCloseCode, QStringLiteral("unauthorized"));
        return;
    }
    connection.onText = [this, c = QPointer(&connection)](const QString& text) {
        if (c) handleText(*c, text);
    };
    connection.onBinary = [this, id](const QByteArray& data) {
        binaryFrames_ += 1;
        auto it = sessions_.find(sessionOfConnection_.value(id));
        if (it == sessions_.end()) return; // audio before a start belongs to no session
        it->audioFrames += 1;
        it->audioBytes += data.size();
        if (it->audio.size() < kMaxKeptAudio) it->audio.append(data);
    };
}

void LiveSessionModule::handleText(ChannelConnection& connection, const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = liveModuleType(message);
    if (!openings_.contains(connection.id())) openings_.insert(connection.id(), message);
    if (type == u"ping") {
        connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
    } else if (type == u"start") {
        handleStart(connection, message);
    } else if (type == u"join") {
        handleJoin(connection, message);
    } else if (type == u"stop") {
        handleStop(connection);
    } else if (type == u"leave") {
        leave(connection.id());
    } else if (!type.isEmpty()) {
        handleCommand(connection, type, message);
    }
}

void LiveSessionModule::handleCommand(ChannelConnection& connection, const QString& type, const QJsonObject& message) {
    const QString sessionId = sessionOfConnection_.value(connection.id());
    commands_.append(Command{connection.id(), sessionId, message});
    const auto session = sessions_.find(sessionId);

    if (type == u"crm_update_claim") {
        if (claimAnswer == ClaimAnswer::silent) return;
        QJsonObject result{{QStringLiteral("type"), QStringLiteral("crm_update_claim_result")},
                           {QStringLiteral("id"), message.value(QStringLiteral("id"))}};
        if (claimAnswer != ClaimAnswer::withoutGranted)
            result.insert(QStringLiteral("granted"), claimAnswer == ClaimAnswer::granted);
        connection.sendJson(result);
    } else if (type == u"catch_up") {
        answerCatchUp(connection);
    } else if (type == u"tune_fewer") {
        if (session == sessions_.end()) return;
        session->tuning.append(QJsonObject{{QStringLiteral("id"), message.value(QStringLiteral("tuning_id"))},
                                           {QStringLiteral("scope"), message.value(QStringLiteral("scope"))},
                                           {QStringLiteral("theme"), message.value(QStringLiteral("theme"))},
                                           {QStringLiteral("text"), message.value(QStringLiteral("text"))}});
        connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_assist_update")},
                                        {QStringLiteral("tuning"), session->tuning}});
    } else if (type == u"remove_tuning") {
        if (session == sessions_.end()) return;
        const QJsonValue id = message.value(QStringLiteral("id"));
        for (qsizetype i = session->tuning.size() - 1; i >= 0; --i)
            if (session->tuning.at(i).toObject().value(QStringLiteral("id")) == id) session->tuning.removeAt(i);
    } else if (type == u"set_caption_language") {
        const QString language = message.value(QStringLiteral("language")).toString();
        connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_caption_language")},
                                        {QStringLiteral("caption_language"),
                                         language.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(language)}});
    }
}

void LiveSessionModule::answerCatchUp(ChannelConnection& connection) {
    QJsonObject pending = catchUpPending;
    pending.insert(QStringLiteral("type"), QStringLiteral("catch_up_result"));
    connection.sendJson(pending);
    if (!catchUpFinalDelay) {
        heldCatchUps_.append(QPointer(&connection));
        return;
    }
    QTimer::singleShot(*catchUpFinalDelay, this, [this, c = QPointer(&connection)] {
        if (c && c->isOpen()) c->sendJson(finalCatchUp(sessionOfConnection_.value(c->id())));
    });
}

QJsonObject LiveSessionModule::finalCatchUp(const QString& sessionId) const {
    QJsonObject answer;
    if (catchUpFinal) {
        answer = *catchUpFinal;
    } else {
        // The last few lines heard stand in for the service's points.
        QJsonArray bullets;
        QString now;
        if (const Session* s = session(sessionId)) {
            for (qsizetype i = std::max<qsizetype>(0, s->lines.size() - 3); i < s->lines.size(); ++i) {
                now = s->lines.at(i).value(QStringLiteral("text")).toString();
                bullets.append(now);
            }
        }
        answer = QJsonObject{{QStringLiteral("summary"), QStringLiteral("The meeting so far.")},
                             {QStringLiteral("bullets"), bullets}};
        if (!now.isEmpty()) answer.insert(QStringLiteral("now"), now);
    }
    answer.insert(QStringLiteral("type"), QStringLiteral("catch_up_result"));
    answer.insert(QStringLiteral("pending"), false);
    return answer;
}

int LiveSessionModule::finishCatchUps() {
    int sent = 0;
    for (const QPointer<ChannelConnection>& c : std::exchange(heldCatchUps_, {})) {
        if (!c || !c->isOpen()) continue;
        c->sendJson(finalCatchUp(sessionOfConnection_.value(c->id())));
        sent += 1;
    }
    return sent;
}

QList<QJsonObject> LiveSessionModule::commands(const QString& type) const {
    QList<QJsonObject> result;
    for (const Command& command : commands_)
        if (liveModuleType(command.message) == type) result.append(command.message);
    return result;
}

void LiveSessionModule::handleStart(ChannelConnection& connection, const QJsonObject& message) {
    const QString requested = message.value(QStringLiteral("session_id")).toString();
    const bool resume = message.value(QStringLiteral("resume")).toBool() && sessions_.contains(requested);
    QString id = requested;
    if (!resume) {
        id = QStringLiteral("ls-%1").arg(nextSession_++);
        Session fresh;
        fresh.id = id;
        fresh.eventId = message.value(QStringLiteral("event_id")).toString();
        fresh.follow = message.value(QStringLiteral("source")).toString() == u"recall";
        sessions_.insert(id, fresh);
    }
    Session& session = sessions_[id];
    session.starts += 1;
    session.hostConnection = connection.id();
    sessionOfConnection_.insert(connection.id(), id);
    if (!answerStarts) return;
    if (startError) {
        connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                                        {QStringLiteral("message"), *startError}});
        return;
    }

    QJsonArray replay;
    if (resume)
        for (const QJsonObject& line : std::as_const(session.lines)) replay.append(line);
    connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_session_started")},
                                    {QStringLiteral("session_id"), id},
                                    {QStringLiteral("role"), QStringLiteral("host")},
                                    {QStringLiteral("resumed"), resume},
                                    {QStringLiteral("utterances"), replay}});
    if (scriptedTalk) speak(connection.id(), id);
}

void LiveSessionModule::handleJoin(ChannelConnection& connection, const QJsonObject& message) {
    const QString eventId = message.value(QStringLiteral("event_id")).toString();
    QString id;
    for (const Session& s : std::as_const(sessions_))
        if (s.eventId == eventId) id = s.id;
    if (id.isEmpty()) {
        // Joining before the host started: a session of its own for the event.
        id = QStringLiteral("ls-%1").arg(nextSession_++);
        Session fresh;
        fresh.id = id;
        fresh.eventId = eventId;
        sessions_.insert(id, fresh);
    }
    sessionOfConnection_.insert(connection.id(), id);
    Session& session = sessions_[id];
    if (!session.coHosts.contains(connection.id())) session.coHosts.append(connection.id());
    if (!answerStarts) return;
    // The one who started the session stays its host; a co-host is told who that is.
    const QJsonValue host = session.hostConnection == 0
                                ? QJsonValue(QJsonValue::Null)
                                : QJsonValue(QJsonObject{{QStringLiteral("user_id"), QStringLiteral("dev-host")},
                                                         {QStringLiteral("name"), QStringLiteral("Dana Host")},
                                                         {QStringLiteral("role"), QStringLiteral("host")}});
    connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_session_started")},
                                    {QStringLiteral("session_id"), id},
                                    {QStringLiteral("role"), QStringLiteral("co_host")},
                                    {QStringLiteral("host"), host}});
}

void LiveSessionModule::leave(quint64 connectionId) {
    auto it = sessions_.find(sessionOfConnection_.value(connectionId));
    if (it == sessions_.end()) return;
    it->coHosts.removeAll(connectionId);
    if (it->hostConnection == connectionId) it->hostConnection = 0;
}

void LiveSessionModule::handleStop(ChannelConnection& connection) {
    const QString id = sessionOfConnection_.value(connection.id());
    if (auto it = sessions_.find(id); it != sessions_.end()) it->stops += 1;
    if (!stopDelay) return;
    QTimer::singleShot(*stopDelay, this, [c = QPointer(&connection)] {
        if (c && c->isOpen()) c->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_session_ended")}});
    });
}

void LiveSessionModule::speak(quint64 connectionId, const QString& sessionId) {
    const int pace = int(std::max<qint64>(1, scriptPace.count()));
    int step = 0;
    for (const LiveScriptLine& line : kLiveScript) {
        step += 1;
        QTimer::singleShot(step * pace, this, [this, connectionId, sessionId, line, step] {
            for (ChannelConnection* c : openConnections()) {
                if (c->id() != connectionId) continue;
                const QJsonObject message{{QStringLiteral("type"), QStringLiteral("live_transcript")},
                                          {QStringLiteral("result_id"), QStringLiteral("%1-%2").arg(sessionId).arg(step)},
                                          {QStringLiteral("speaker"), QString::fromUtf8(line.speaker)},
                                          {QStringLiteral("source"), QString::fromUtf8(line.source)},
                                          {QStringLiteral("text"), QString::fromUtf8(line.text)},
                                          {QStringLiteral("start_ms"), step * kLiveScriptIntervalMs},
                                          {QStringLiteral("end_ms"), step * kLiveScriptIntervalMs + 1500},
                                          {QStringLiteral("is_partial"), false}};
                recordLine(message);
                c->sendJson(message);
            }
        });
        // Each line is heard first in part, half a step before it is final, under the same result id.
        QTimer::singleShot(step * pace - pace / 2, this, [this, connectionId, sessionId, line, step] {
            const QStringList words = QString::fromUtf8(line.text).split(u' ');
            const QString part = QStringList(words.mid(0, std::max<qsizetype>(1, words.size() / 2))).join(u' ');
            for (ChannelConnection* c : openConnections()) {
                if (c->id() != connectionId) continue;
                c->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_transcript")},
                                        {QStringLiteral("result_id"), QStringLiteral("%1-%2").arg(sessionId).arg(step)},
                                        {QStringLiteral("speaker"), QString::fromUtf8(line.speaker)},
                                        {QStringLiteral("source"), QString::fromUtf8(line.source)},
                                        {QStringLiteral("text"), part},
                                        {QStringLiteral("start_ms"), step * kLiveScriptIntervalMs},
                                        {QStringLiteral("end_ms"), step * kLiveScriptIntervalMs + 700},
                                        {QStringLiteral("is_partial"), true}});
            }
        });
    }
    // After the lines: who the guest's voice may be, and a person read from the call's name tags.
    step += 1;
    QTimer::singleShot(step * pace, this, [this, connectionId] {
        const QJsonObject suggestions{
            {QStringLiteral("type"), QStringLiteral("live_assist_update")},
            {QStringLiteral("speaker_suggestions"),
             QJsonArray{QJsonObject{{QStringLiteral("speaker"), QStringLiteral("spk_1")},
                                    {QStringLiteral("name"), QStringLiteral("Jordan Lee")},
                                    {QStringLiteral("quote"), QStringLiteral("We mostly want to understand the rollout.")},
                                    {QStringLiteral("confidence"), 0.82},
                                    {QStringLiteral("on_roster"), false}}}},
            {QStringLiteral("attendee_suggestions"),
             QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("priya-shah")},
                                    {QStringLiteral("name"), QStringLiteral("Priya Shah")},
                                    {QStringLiteral("title"), QStringLiteral("IT Director")},
                                    {QStringLiteral("company"), QStringLiteral("Acme")},
                                    {QStringLiteral("at_label"), QStringLiteral("0:08")}}}}};
        for (ChannelConnection* c : openConnections())
            if (c->id() == connectionId) c->sendJson(suggestions);
    });
    for (const QJsonObject& cue : liveScriptCues(sessionId)) {
        step += 1;
        QTimer::singleShot(step * pace, this, [this, connectionId, cue] {
            for (ChannelConnection* c : openConnections())
                if (c->id() == connectionId) c->sendJson(cue);
        });
    }
}

void LiveSessionModule::recordLine(const QJsonObject& message) {
    // A final line of every session that is open now, for the replay of a later resume.
    if (liveModuleType(message) != u"live_transcript" || message.value(QStringLiteral("is_partial")).toBool()) return;
    QStringList touched;
    for (ChannelConnection* c : openConnections()) {
        const QString id = sessionOfConnection_.value(c->id());
        if (id.isEmpty() || touched.contains(id)) continue;
        touched.append(id);
        QJsonObject line = message;
        line.remove(QStringLiteral("type"));
        sessions_[id].lines.append(line);
    }
}

QList<ChannelConnection*> LiveSessionModule::openConnections() const {
    QList<ChannelConnection*> result;
    for (ChannelConnection* c : service_.connections())
        if (c->isOpen() && c->path() == QLatin1String(kPath) && !refusedIds_.contains(c->id())) result.append(c);
    return result;
}

int LiveSessionModule::push(const QJsonObject& message) {
    recordLine(message);
    return pushText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

int LiveSessionModule::pushText(const QString& text) {
    const auto targets = openConnections();
    for (ChannelConnection* c : targets) c->sendText(text);
    return int(targets.size());
}

int LiveSessionModule::pushBinary(const QByteArray& data) {
    const auto targets = openConnections();
    for (ChannelConnection* c : targets) c->sendBinary(data);
    return int(targets.size());
}

int LiveSessionModule::pushOversized(qint64 bytes) {
    QString text(qMax<qint64>(bytes, 2), QLatin1Char('x'));
    text[0] = QLatin1Char('"');
    text[text.size() - 1] = QLatin1Char('"');
    return pushText(text);
}

int LiveSessionModule::closeConnections(int code) {
    const auto targets = openConnections();
    for (ChannelConnection* c : targets) c->close(code);
    return int(targets.size());
}

int LiveSessionModule::dropConnections() {
    const auto targets = openConnections();
    for (ChannelConnection* c : targets) c->drop();
    return int(targets.size());
}

void registerLiveSession(DevService& service) {
    if (!LiveSessionModule::of(service)) new LiveSessionModule(service);
}

} // namespace pemmo::dev

#include "LiveSession.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QString liveModuleType(const QJsonObject& message) { return message.value(QStringLiteral("type")).toString(); }

// The scripted talk of the program: a few lines, one every couple of seconds.
struct LiveScriptLine {
    const char* speaker;
    const char* source;
    const char* text;
};
constexpr LiveScriptLine kLiveScript[] = {
    {"You", "mic", "Thanks for making the time today."},
    {"Guest", "meeting", "Happy to. We mostly want to understand the rollout."},
    {"You", "mic", "Sure. Let's start with the timeline and who needs access."},
    {"Guest", "meeting", "We would need it for about forty people by March."},
};
constexpr int kLiveScriptIntervalMs = 2'000;

} // namespace

LiveSessionModule::LiveSessionModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("LiveSessionModule"));
    scriptedTalk = QCoreApplication::applicationName() == QStringLiteral("pemmo-devservice");
    service.channel(QString::fromLatin1(kPath), [this](ChannelConnection& connection) { accept(connection); });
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
    if (type == u"ping") {
        connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
    } else if (type == u"start") {
        handleStart(connection, message);
    } else if (type == u"join") {
        handleJoin(connection, message);
    } else if (type == u"stop") {
        handleStop(connection);
    }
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
    sessionOfConnection_.insert(connection.id(), id);
    if (!answerStarts) return;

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
    if (!answerStarts) return;
    connection.sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_session_started")},
                                    {QStringLiteral("session_id"), id},
                                    {QStringLiteral("role"), QStringLiteral("co_host")}});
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
    int step = 0;
    for (const LiveScriptLine& line : kLiveScript) {
        step += 1;
        QTimer::singleShot(step * kLiveScriptIntervalMs, this, [this, connectionId, sessionId, line, step] {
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

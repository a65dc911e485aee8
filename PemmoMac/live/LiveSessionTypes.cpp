#include "live/LiveSessionTypes.h"

namespace pemmo {

namespace {

const QString kDefaultLiveLanguage = QStringLiteral("en-US");

// The members every start carries, then the optional ones only when known.
JSONValue::Object liveStartCommon(const QString& eventId, const std::optional<QString>& language, const char* source,
                                  const std::optional<QString>& responseLanguage,
                                  const std::optional<QString>& methodology) {
    JSONValue::Object object{{QStringLiteral("type"), JSONValue("start")},
                             {QStringLiteral("event_id"), JSONValue(eventId)},
                             {QStringLiteral("language"), JSONValue(language.value_or(kDefaultLiveLanguage))},
                             {QStringLiteral("source"), JSONValue(source)},
                             {QStringLiteral("host_device"), JSONValue("mac")}};
    if (responseLanguage) object.insert(QStringLiteral("response_language"), JSONValue(*responseLanguage));
    if (methodology) object.insert(QStringLiteral("methodology"), JSONValue(*methodology));
    return object;
}

} // namespace

QString LiveSessionStatus::debugText() const {
    switch (kind_) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::connecting: return QStringLiteral("connecting");
    case Kind::live: return QStringLiteral("live");
    case Kind::reconnecting: return QStringLiteral("reconnecting");
    case Kind::stopping: return QStringLiteral("stopping");
    case Kind::ended: return QStringLiteral("ended");
    case Kind::failed: return QStringLiteral("failed(") + text_ + QLatin1Char(')');
    }
    return {};
}

JSONValue liveStartMessage(const QString& eventId, const std::optional<QString>& language,
                           const std::optional<QString>& responseLanguage, const std::optional<QString>& methodology,
                           const std::optional<QString>& sessionId) {
    JSONValue::Object object = liveStartCommon(eventId, language, "mac", responseLanguage, methodology);
    object.insert(QStringLiteral("channels"), JSONValue(2));
    object.insert(QStringLiteral("channel_roles"), JSONValue::array({JSONValue("mic"), JSONValue("meeting")}));
    if (sessionId) {
        object.insert(QStringLiteral("session_id"), JSONValue(*sessionId));
        object.insert(QStringLiteral("resume"), JSONValue(true));
    }
    return JSONValue(std::move(object));
}

JSONValue liveFollowStartMessage(const QString& eventId, const std::optional<QString>& language,
                                 const std::optional<QString>& responseLanguage,
                                 const std::optional<QString>& methodology) {
    return JSONValue(liveStartCommon(eventId, language, "recall", responseLanguage, methodology));
}

JSONValue liveJoinMessage(const QString& eventId) {
    return JSONValue::object({{QStringLiteral("type"), JSONValue("join")},
                              {QStringLiteral("event_id"), JSONValue(eventId)},
                              {QStringLiteral("role"), JSONValue("co_host")},
                              {QStringLiteral("device"), JSONValue("mac")}});
}

LiveSessionEvent LiveSessionEvent::started(bool resumed) {
    LiveSessionEvent e(Kind::started);
    e.resumed_ = resumed;
    return e;
}
LiveSessionEvent LiveSessionEvent::transcript(Utterance line) {
    LiveSessionEvent e(Kind::transcript);
    e.line_ = std::move(line);
    return e;
}
LiveSessionEvent LiveSessionEvent::captionTranslated(QString segmentId) {
    LiveSessionEvent e(Kind::captionTranslated);
    e.text_ = std::move(segmentId);
    return e;
}
LiveSessionEvent LiveSessionEvent::assistChanged(LiveAssistState assist) {
    LiveSessionEvent e(Kind::assist);
    e.assist_ = std::move(assist);
    return e;
}
LiveSessionEvent LiveSessionEvent::presence(QList<Participant> participants) {
    LiveSessionEvent e(Kind::presence);
    e.participants_ = std::move(participants);
    return e;
}
LiveSessionEvent LiveSessionEvent::hostPrompt(HostPrompt prompt) {
    LiveSessionEvent e(Kind::hostPrompt);
    e.prompt_ = std::move(prompt);
    return e;
}
LiveSessionEvent LiveSessionEvent::flare(Flare flare) {
    LiveSessionEvent e(Kind::flare);
    e.flare_ = std::move(flare);
    return e;
}
LiveSessionEvent LiveSessionEvent::reaction(Reaction reaction) {
    LiveSessionEvent e(Kind::reaction);
    e.reaction_ = std::move(reaction);
    return e;
}
LiveSessionEvent LiveSessionEvent::battleCardEvent(QString cardId, QString action) {
    LiveSessionEvent e(Kind::battleCardEvent);
    e.text_ = std::move(cardId);
    e.action_ = std::move(action);
    return e;
}
LiveSessionEvent LiveSessionEvent::transcriptStatus(QString status) {
    LiveSessionEvent e(Kind::status);
    e.text_ = std::move(status);
    return e;
}
LiveSessionEvent LiveSessionEvent::persisted(qint64 utteranceCount) {
    LiveSessionEvent e(Kind::persisted);
    e.count_ = utteranceCount;
    return e;
}
LiveSessionEvent LiveSessionEvent::error(QString message) {
    LiveSessionEvent e(Kind::error);
    e.text_ = std::move(message);
    return e;
}
LiveSessionEvent LiveSessionEvent::roster() { return LiveSessionEvent(Kind::roster); }
LiveSessionEvent LiveSessionEvent::ended() { return LiveSessionEvent(Kind::ended); }

} // namespace pemmo

#include "meetings/NotetakerBot.h"

#include <QUrl>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace NotetakerStages {

const QList<NotetakerStage>& all() {
    static const QList<NotetakerStage> stages{NotetakerStage::sent,      NotetakerStage::joining,
                                              NotetakerStage::waiting,   NotetakerStage::recording,
                                              NotetakerStage::processing, NotetakerStage::notesReady};
    return stages;
}

int rawValue(NotetakerStage stage) {
    return static_cast<int>(stage);
}

std::optional<NotetakerStage> fromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<NotetakerStage>(raw);
}

NotetakerStage forStatus(const QString& status) {
    const QString s = status.toLower();
    if (s == u"joining_call") return NotetakerStage::joining;
    if (s == u"in_waiting_room" || s == u"in_call_not_recording" || s == u"recording_permission_allowed"
        || s == u"recording_permission_denied")
        return NotetakerStage::waiting;
    if (s == u"in_call_recording") return NotetakerStage::recording;
    if (s == u"leaving_call" || s == u"call_ended" || s == u"done" || s == u"analysis_done" || s == u"processed")
        return NotetakerStage::processing;
    return NotetakerStage::sent;
}

QString title(NotetakerStage stage) {
    switch (stage) {
    case NotetakerStage::sent: return L10n::string(QStringLiteral("Sent"));
    case NotetakerStage::joining: return L10n::string(QStringLiteral("Joining"));
    case NotetakerStage::waiting: return L10n::string(QStringLiteral("Awaiting host"));
    case NotetakerStage::recording: return L10n::string(QStringLiteral("Recording"));
    case NotetakerStage::processing: return L10n::string(QStringLiteral("Processing"));
    case NotetakerStage::notesReady: return L10n::string(QStringLiteral("Notes ready"));
    }
    return {};
}

} // namespace NotetakerStages

namespace {

std::optional<QString> botText(const JSONValue& json, const char* key) {
    if (const QString* text = json[key].asString()) return *text;
    return std::nullopt;
}

bool botFlag(const JSONValue& value) {
    return value.boolValue().value_or(false);
}

std::optional<QDateTime> botDate(const JSONValue& json, const char* key) {
    if (const QString* text = json[key].asString()) return parseISODate(*text);
    return std::nullopt;
}

} // namespace

const QSet<QString>& NotetakerBot::activeStatuses() {
    static const QSet<QString> statuses{
        QStringLiteral("created"),           QStringLiteral("ready"),
        QStringLiteral("joining_call"),      QStringLiteral("in_waiting_room"),
        QStringLiteral("in_call_not_recording"), QStringLiteral("in_call_recording"),
        QStringLiteral("recording_permission_allowed"), QStringLiteral("recording_permission_denied"),
        QStringLiteral("leaving_call"),      QStringLiteral("cancel_requested"),
    };
    return statuses;
}

const QSet<QString>& NotetakerBot::terminalStatuses() {
    static const QSet<QString> statuses{
        QStringLiteral("done"),      QStringLiteral("fatal"),     QStringLiteral("call_ended"),
        QStringLiteral("analysis_done"), QStringLiteral("processed"), QStringLiteral("cancel_requested"),
    };
    return statuses;
}

std::optional<NotetakerBot> NotetakerBot::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const std::optional<QString> id = botText(json, "recall_bot_id");
    if (!id || id->isEmpty()) return std::nullopt;

    NotetakerBot bot;
    bot.id = *id;
    bot.eventId = botText(json, "event_id");
    bot.meetingUrl = botText(json, "meeting_url").value_or(QString());
    bot.botName = botText(json, "bot_name").value_or(defaultBotName());
    bot.status = botText(json, "status").value_or(QStringLiteral("created")).toLower();
    bot.paused = botFlag(json["paused"]);
    bot.createdAt = botDate(json, "created_at");
    bot.recordingStartedAt = botDate(json, "recording_started_at");
    bot.completionReason = botText(json, "completion_reason");
    bot.userId = botText(json, "user_id");
    bot.dispatchedBy = botText(json, "dispatched_by");
    bot.dispatchedByName = botText(json, "dispatched_by_name");
    bot.shared = botFlag(json["shared"]);
    for (const JSONValue& element : json["participants"].arrayValue()) {
        if (!element.isObject()) continue;
        const std::optional<QString> name = botText(element, "name");
        if (!name || name->isEmpty()) continue;
        bot.participants.append(Participant{*name, botText(element, "email"), botFlag(element["left"])});
    }
    bot.eventTitle = botText(json, "event_title");
    bot.eventStart = botDate(json, "event_start_time");
    bot.eventEnd = botDate(json, "event_end_time");
    return bot;
}

qint64 NotetakerBot::elapsedSeconds(const QDateTime& at) const {
    const std::optional<QDateTime>& start = recordingStartedAt ? recordingStartedAt : createdAt;
    if (!start) return 0;
    const double seconds = static_cast<double>(start->msecsTo(at)) / 1000.0;
    const auto rounded = static_cast<qint64>(std::round(seconds));
    return rounded < 0 ? 0 : rounded;
}

std::optional<MeetingLink::Platform> NotetakerBot::platform() const {
    if (meetingUrl.isEmpty()) return std::nullopt;
    const QUrl url(meetingUrl);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return MeetingLink::platformForHost(url.host().toLower());
}

std::optional<QString> NotetakerBot::statusDetail(bool waitingLong) const {
    const auto named = [this](const char* text) {
        return L10n::format(L10n::string(QString::fromUtf8(text)), {botName});
    };
    if (status == u"created" || status == u"ready")
        return L10n::string(QStringLiteral("Pemmo Notetaker is on its way to the meeting."));
    if (status == u"joining_call") return named("Joining the call as “%@”.");
    if (status == u"in_waiting_room")
        return waitingLong ? named("Still in the waiting room — ask the host to admit “%@”.")
                           : named("In the waiting room. The host needs to let “%@” in.");
    if (status == u"in_call_not_recording" || status == u"recording_permission_allowed")
        return L10n::string(
            QStringLiteral("In the meeting, waiting for recording to start. Ask the host to allow recording."));
    if (status == u"recording_permission_denied")
        return L10n::string(QStringLiteral(
            "The meeting host declined recording permission — the notetaker is in the call but cannot record."));
    if (status == u"fatal")
        return L10n::string(QStringLiteral("The notetaker couldn't complete this meeting. Send it again to retry."));
    if (status == u"cancel_requested") return L10n::string(QStringLiteral("Notetaker cancelled."));
    return std::nullopt;
}

} // namespace pemmo

#include "companion/ActivityDerivation.h"

#include <QLocale>
#include <charconv>
#include <cmath>

#include "foundation/L10n.h"
#include "meetings/NotetakerBot.h"

namespace pemmo {

namespace {

using Kind = CompanionActivity::Kind;
using Phase = CompanionActivity::Phase;
using RecorderPhase = ActivitySources::RecorderPhase;

QString text(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

const QString& warningSymbol() {
    static const QString symbol = QStringLiteral("exclamationmark.triangle.fill");
    return symbol;
}

const QString& botSymbol() {
    static const QString symbol = QStringLiteral("person.wave.2.fill");
    return symbol;
}

std::optional<CompanionActivity> finishedMeeting(const ActivitySources& s, const RecordingSummary& summary) {
    const QString id = QStringLiteral("meeting:") + summary.eventId;
    const bool bot = summary.notetakerBotId && !summary.notetakerBotId->isEmpty();
    if (bot && s.recorder.notetakerError)
        return CompanionActivity(id, Kind::Meeting, Phase::Warning, summary.title,
                                 text("The notetaker may still be in the meeting"), warningSymbol());
    const bool ours = s.debrief && s.debrief->eventId == summary.eventId;
    const QString notesStatus = ours ? s.debrief->notesStatus.value_or(QString()) : QString();
    const bool notesFailed = ours && (notesStatus == u"failed" || notesStatus == u"error");
    const bool notesReady = ours && s.debrief->notesReady;
    const bool saved = summary.isSaved();
    QString status;
    Phase phase;
    if (saved && notesFailed) status = text("Recording saved · notes need attention"), phase = Phase::Warning;
    else if (saved && notesReady) status = text("Notes ready"), phase = Phase::Ready;
    else if (saved && !bot) status = text("Recording saved"), phase = Phase::Saved;
    else if (saved) status = text("Notetaker finished · notes on their way"), phase = Phase::Saved;
    else if (bot) status = text("Notetaker needs attention"), phase = Phase::Warning;
    else status = text("Recording needs attention"), phase = Phase::Warning;
    return CompanionActivity(id, Kind::Meeting, phase, summary.title, status,
                             phase == Phase::Warning ? warningSymbol() : QStringLiteral("checkmark.circle.fill"));
}

std::optional<CompanionActivity> meetingCandidate(const ActivitySources& s) {
    const ActivitySources::Recorder& r = s.recorder;
    const QString id = QStringLiteral("meeting:") + r.eventId.value_or(QStringLiteral("current"));
    const bool bot = r.byNotetaker;
    switch (r.phase) {
    case RecorderPhase::idle:
        return std::nullopt;
    case RecorderPhase::failed:
        return CompanionActivity(id, Kind::Meeting, Phase::Warning, r.title,
                                 text(bot ? "Notetaker needs attention" : "Recording needs attention"), warningSymbol());
    case RecorderPhase::preparing:
    case RecorderPhase::connecting:
        if (!bot) return CompanionActivity(id, Kind::Meeting, Phase::Working, r.title, text("Preparing recording…"), QStringLiteral("waveform"));
        return CompanionActivity(id, Kind::Meeting, Phase::Working, r.title,
                                 text(r.phase == RecorderPhase::preparing ? "Sending Pemmo Notetaker…" : "Connecting to the notetaker…"),
                                 botSymbol());
    case RecorderPhase::waiting: {
        const NotetakerStage stage = r.notetakerStatus ? NotetakerStages::forStatus(*r.notetakerStatus) : NotetakerStage::sent;
        bool alert;
        if (r.notetakerWaitingSince && r.notetakerWaitingSince->msecsTo(s.now) > 90'000) alert = true;
        else alert = r.notetakerStatus && *r.notetakerStatus == u"recording_permission_denied";
        QString status;
        if (stage == NotetakerStage::joining) status = text("Notetaker joining…");
        else if (stage == NotetakerStage::waiting) status = text(alert ? "Notetaker waiting · admit it" : "Notetaker in the waiting room");
        else status = text("Notetaker on its way…");
        return CompanionActivity(id, Kind::Meeting, alert ? Phase::Warning : Phase::Working, r.title, status,
                                 alert ? warningSymbol() : botSymbol());
    }
    case RecorderPhase::live: {
        const qint64 clock = r.pausedAtElapsed.value_or(r.elapsed);
        if (r.statusLine)
            return CompanionActivity(id, Kind::Meeting, Phase::Warning, r.title, *r.statusLine, r.statusSymbol, clock, bot);
        if (r.connectionText)
            return CompanionActivity(id, Kind::Meeting, Phase::Warning, r.title, *r.connectionText,
                                     r.liveDegraded ? QStringLiteral("wifi.exclamationmark") : QStringLiteral("arrow.triangle.2.circlepath"),
                                     clock, bot);
        QString status;
        QString symbol;
        if (bot && r.paused) status = text("Notetaker paused"), symbol = QStringLiteral("pause.fill");
        else if (bot) status = text("Notetaker recording"), symbol = botSymbol();
        else if (r.paused) status = text("Capture paused"), symbol = QStringLiteral("pause.fill");
        else if (r.videoRecording) status = text("Recording video"), symbol = QStringLiteral("video.fill");
        else status = text("Recording"), symbol = QStringLiteral("waveform");
        return CompanionActivity(id, Kind::Meeting, r.paused ? Phase::Paused : Phase::Live, r.title, status, symbol, clock, bot);
    }
    case RecorderPhase::stopping:
    case RecorderPhase::finalizing:
        return CompanionActivity(id, Kind::Meeting, Phase::Working, r.title, text(bot ? "Notetaker leaving…" : "Saving recording…"),
                                 bot ? botSymbol() : QStringLiteral("arrow.up.circle"));
    case RecorderPhase::done:
        if (r.summary) return finishedMeeting(s, *r.summary);
        return std::nullopt;
    }
    return std::nullopt;
}

bool isCallState(const QString& state) {
    return state == u"incoming" || state == u"preparing" || state == u"connecting" || state == u"ringing" || state == u"in_call";
}

std::optional<CompanionActivity> callOrMeetCandidate(const ActivitySources& s) {
    const ActivitySources::Call& call = s.call;
    if (isCallState(call.state)) {
        QString title;
        if (call.name && !call.name->isEmpty()) title = *call.name;
        else if (call.number) title = *call.number;
        else title = text("Call");
        const bool dialling = call.state == u"preparing" || call.state == u"connecting" || call.state == u"ringing";
        QString status;
        if (call.state == u"incoming") status = text("Incoming call");
        else if (dialling) status = text("Calling…");
        else if (call.onHold) status = text("On hold");
        else if (call.muted) status = text("Call · Muted");
        else status = text("On a call");
        std::optional<qint64> seconds;
        if (call.startedAt) seconds = std::max<qint64>(0, call.startedAt->msecsTo(s.now) / 1000);
        return CompanionActivity(QStringLiteral("call:") + call.callId.value_or(QStringLiteral("current")), Kind::Call,
                                 dialling ? Phase::Working : Phase::Live, title, status, QStringLiteral("phone.fill"), seconds);
    }
    if (s.inMeet)
        return CompanionActivity(QStringLiteral("meet:current"), Kind::Meet, Phase::Live, text("Pemmo Meet"), text("In a meeting"),
                                 QStringLiteral("video.fill"));
    return std::nullopt;
}

std::optional<CompanionActivity> focusCandidate(const ActivitySources& s) {
    if (!s.focus) return std::nullopt;
    const double left = double(s.now.msecsTo(s.focus->endsAt)) / 1000.0;
    const qint64 seconds = std::max<qint64>(0, qint64(std::round(left))); // halves away from zero
    return CompanionActivity(focusActivityId(s.focus->startedAt), Kind::Focus, Phase::Live,
                             s.focus->title.value_or(text("Focus session")), text("Focusing"), QStringLiteral("moon.fill"), seconds);
}

std::optional<CompanionActivity> workCandidate(const ActivitySources& s) {
    if (!s.selectedWork || !s.companionWorkID || *s.companionWorkID != s.selectedWork->id) return std::nullopt;
    const ActivitySources::Work& work = *s.selectedWork;
    if (work.state == u"handled") return std::nullopt;
    QString symbol;
    if (work.kind == u"promise") symbol = QStringLiteral("checkmark.seal");
    else if (work.kind == u"proposal") symbol = QStringLiteral("text.badge.checkmark");
    else symbol = QStringLiteral("point.3.connected.trianglepath.dotted");
    return CompanionActivity(QStringLiteral("work:") + work.id, Kind::Work,
                             work.state == u"needs_you" ? Phase::Warning : Phase::Working, work.title, work.bucketLabel, symbol);
}

std::optional<CompanionActivity> upcomingCandidate(const ActivitySources& s) {
    if (!s.showUpcoming || s.dndActive || s.presence == u"dnd" || !s.today) return std::nullopt;
    for (const CalendarEvent& event : *s.today) {
        if (event.allDay.value_or(false)) continue;
        if (event.status && event.status->toLower() == u"cancelled") continue;
        const qint64 msUntil = s.now.msecsTo(event.startTime);
        if (msUntil <= 0 || msUntil > 300'000) continue;
        if (event.hasRecording.value_or(false) || event.hasNotes.value_or(false)) continue;
        if (s.isWrapped && s.isWrapped(event)) continue;
        qint64 minutes = (msUntil + 59'999) / 60'000; // rounded up
        if (minutes < 2) minutes = 1;
        const QString count = QLocale(L10n::language()).toString(minutes);
        return CompanionActivity(QStringLiteral("upcoming:") + event.eventId, Kind::Upcoming, Phase::Upcoming, event.title,
                                 L10n::format(text("Meeting in %lld min"), {count}), QStringLiteral("calendar"));
    }
    return std::nullopt;
}

} // namespace

QString focusActivityId(const QDateTime& startedAt) {
    const double seconds = double(startedAt.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString number = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!number.contains(u'.')) number += QStringLiteral(".0");
    return QStringLiteral("focus:") + number;
}

QList<CompanionActivity> deriveActivities(const ActivitySources& sources) {
    QList<CompanionActivity> candidates;
    if (!sources.signedIn) return candidates;
    for (auto candidate : {meetingCandidate(sources), callOrMeetCandidate(sources), focusCandidate(sources),
                           workCandidate(sources), upcomingCandidate(sources)}) {
        if (candidate) candidates.append(std::move(*candidate));
    }
    return candidates;
}

} // namespace pemmo

#include "companion/ActivityDerivation.h"

#include <QLocale>
#include <charconv>
#include <cmath>

#include "foundation/L10n.h"
#include "meetings/NotetakerBot.h"

namespace pemmo {

namespace {

using ActivityKind = CompanionActivity::Kind;
using ActivityPhase = CompanionActivity::Phase;
using RecorderPhase = ActivitySources::RecorderPhase;

QString activityText(const char* key) {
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
        return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Warning, summary.title,
                                 activityText("The notetaker may still be in the meeting"), warningSymbol());
    const bool ours = s.debrief && s.debrief->eventId == summary.eventId;
    const QString notesStatus = ours ? s.debrief->notesStatus.value_or(QString()) : QString();
    const bool notesFailed = ours && (notesStatus == u"failed" || notesStatus == u"error");
    const bool notesReady = ours && s.debrief->notesReady;
    const bool saved = summary.isSaved();
    QString status;
    ActivityPhase phase;
    if (saved && notesFailed) status = activityText("Recording saved · notes need attention"), phase = ActivityPhase::Warning;
    else if (saved && notesReady) status = activityText("Notes ready"), phase = ActivityPhase::Ready;
    else if (saved && !bot) status = activityText("Recording saved"), phase = ActivityPhase::Saved;
    else if (saved) status = activityText("Notetaker finished · notes on their way"), phase = ActivityPhase::Saved;
    else if (bot) status = activityText("Notetaker needs attention"), phase = ActivityPhase::Warning;
    else status = activityText("Recording needs attention"), phase = ActivityPhase::Warning;
    return CompanionActivity(id, ActivityKind::Meeting, phase, summary.title, status,
                             phase == ActivityPhase::Warning ? warningSymbol() : QStringLiteral("checkmark.circle.fill"));
}

std::optional<CompanionActivity> meetingCandidate(const ActivitySources& s) {
    const ActivitySources::Recorder& r = s.recorder;
    const QString id = QStringLiteral("meeting:") + r.eventId.value_or(QStringLiteral("current"));
    const bool bot = r.byNotetaker;
    switch (r.phase) {
    case RecorderPhase::idle:
        return std::nullopt;
    case RecorderPhase::failed:
        return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Warning, r.title,
                                 activityText(bot ? "Notetaker needs attention" : "Recording needs attention"), warningSymbol());
    case RecorderPhase::preparing:
    case RecorderPhase::connecting:
        if (!bot) return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Working, r.title, activityText("Preparing recording…"), QStringLiteral("waveform"));
        return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Working, r.title,
                                 activityText(r.phase == RecorderPhase::preparing ? "Sending Pemmo Notetaker…" : "Connecting to the notetaker…"),
                                 botSymbol());
    case RecorderPhase::waiting: {
        const NotetakerStage stage = r.notetakerStatus ? NotetakerStages::forStatus(*r.notetakerStatus) : NotetakerStage::sent;
        bool alert;
        if (r.notetakerWaitingSince && r.notetakerWaitingSince->msecsTo(s.now) > 90'000) alert = true;
        else alert = r.notetakerStatus && *r.notetakerStatus == u"recording_permission_denied";
        QString status;
        if (stage == NotetakerStage::joining) status = activityText("Notetaker joining…");
        else if (stage == NotetakerStage::waiting) status = activityText(alert ? "Notetaker waiting · admit it" : "Notetaker in the waiting room");
        else status = activityText("Notetaker on its way…");
        return CompanionActivity(id, ActivityKind::Meeting, alert ? ActivityPhase::Warning : ActivityPhase::Working, r.title, status,
                                 alert ? warningSymbol() : botSymbol());
    }
    case RecorderPhase::live: {
        const qint64 clock = r.pausedAtElapsed.value_or(r.elapsed);
        if (r.statusLine)
            return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Warning, r.title, *r.statusLine, r.statusSymbol, clock, bot);
        if (r.connectionText)
            return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Warning, r.title, *r.connectionText,
                                     r.liveDegraded ? QStringLiteral("wifi.exclamationmark") : QStringLiteral("arrow.triangle.2.circlepath"),
                                     clock, bot);
        QString status;
        QString symbol;
        if (bot && r.paused) status = activityText("Notetaker paused"), symbol = QStringLiteral("pause.fill");
        else if (bot) status = activityText("Notetaker recording"), symbol = botSymbol();
        else if (r.paused) status = activityText("Capture paused"), symbol = QStringLiteral("pause.fill");
        else if (r.videoRecording) status = activityText("Recording video"), symbol = QStringLiteral("video.fill");
        else status = activityText("Recording"), symbol = QStringLiteral("waveform");
        return CompanionActivity(id, ActivityKind::Meeting, r.paused ? ActivityPhase::Paused : ActivityPhase::Live, r.title, status, symbol, clock, bot);
    }
    case RecorderPhase::stopping:
    case RecorderPhase::finalizing:
        return CompanionActivity(id, ActivityKind::Meeting, ActivityPhase::Working, r.title, activityText(bot ? "Notetaker leaving…" : "Saving recording…"),
                                 bot ? botSymbol() : QStringLiteral("arrow.up.circle"));
    case RecorderPhase::done:
        if (r.summary) return finishedMeeting(s, *r.summary);
        return std::nullopt;
    }
    return std::nullopt;
}

bool activityCallState(const QString& state) {
    return state == u"incoming" || state == u"preparing" || state == u"connecting" || state == u"ringing" || state == u"in_call";
}

std::optional<CompanionActivity> callOrMeetCandidate(const ActivitySources& s) {
    const ActivitySources::Call& call = s.call;
    if (activityCallState(call.state)) {
        QString title;
        if (call.name && !call.name->isEmpty()) title = *call.name;
        else if (call.number) title = *call.number;
        else title = activityText("Call");
        const bool dialling = call.state == u"preparing" || call.state == u"connecting" || call.state == u"ringing";
        QString status;
        if (call.state == u"incoming") status = activityText("Incoming call");
        else if (dialling) status = activityText("Calling…");
        else if (call.onHold) status = activityText("On hold");
        else if (call.muted) status = activityText("Call · Muted");
        else status = activityText("On a call");
        std::optional<qint64> seconds;
        if (call.startedAt) seconds = std::max<qint64>(0, call.startedAt->msecsTo(s.now) / 1000);
        return CompanionActivity(QStringLiteral("call:") + call.callId.value_or(QStringLiteral("current")), ActivityKind::Call,
                                 dialling ? ActivityPhase::Working : ActivityPhase::Live, title, status, QStringLiteral("phone.fill"), seconds);
    }
    if (s.inMeet)
        return CompanionActivity(QStringLiteral("meet:current"), ActivityKind::Meet, ActivityPhase::Live, activityText("Pemmo Meet"), activityText("In a meeting"),
                                 QStringLiteral("video.fill"));
    return std::nullopt;
}

std::optional<CompanionActivity> focusCandidate(const ActivitySources& s) {
    if (!s.focus) return std::nullopt;
    const double left = double(s.now.msecsTo(s.focus->endsAt)) / 1000.0;
    const qint64 seconds = std::max<qint64>(0, qint64(std::round(left))); // halves away from zero
    return CompanionActivity(focusActivityId(s.focus->startedAt), ActivityKind::Focus, ActivityPhase::Live,
                             s.focus->title.value_or(activityText("Focus session")), activityText("Focusing"), QStringLiteral("moon.fill"), seconds);
}

std::optional<CompanionActivity> workCandidate(const ActivitySources& s) {
    if (!s.selectedWork || !s.companionWorkID || *s.companionWorkID != s.selectedWork->id) return std::nullopt;
    const ActivitySources::Work& work = *s.selectedWork;
    if (work.state == u"handled") return std::nullopt;
    QString symbol;
    if (work.kind == u"promise") symbol = QStringLiteral("checkmark.seal");
    else if (work.kind == u"proposal") symbol = QStringLiteral("text.badge.checkmark");
    else symbol = QStringLiteral("point.3.connected.trianglepath.dotted");
    return CompanionActivity(QStringLiteral("work:") + work.id, ActivityKind::Work,
                             work.state == u"needs_you" ? ActivityPhase::Warning : ActivityPhase::Working, work.title, work.bucketLabel, symbol);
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
        return CompanionActivity(QStringLiteral("upcoming:") + event.eventId, ActivityKind::Upcoming, ActivityPhase::Upcoming, event.title,
                                 L10n::format(activityText("Meeting in %lld min"), {count}), QStringLiteral("calendar"));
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

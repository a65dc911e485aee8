#include "panel/PeopleRules.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo::people {

namespace {

QString ppText(const char* key) { return L10n::string(QString::fromUtf8(key)); }
QString ppNumber(qint64 n) { return QLocale(L10n::language()).toString(n); }
// Halves away from zero, as every whole percentage of the tab.
qint64 ppRound(double value) { return qint64(std::lround(value)); }

} // namespace

QString countsLine(int rosterCount, int namedVoices, int voices) {
    QStringList parts;
    parts.append(rosterCount == 1 ? ppText("1 person") : L10n::format(ppText("%lld people"), {ppNumber(rosterCount)}));
    if (voices > 0)
        parts.append(L10n::format(ppText("%lld of %lld voices named"), {ppNumber(namedVoices), ppNumber(voices)}));
    return parts.join(QStringLiteral(" · "));
}

QString attendeeDetail(const RoomAttendee& attendee, const std::optional<Participant>& host, bool hasVoices) {
    QStringList parts;
    const QString& source = attendee.source;
    if (source == u"calendar") {
        const bool byUser = host && attendee.userId && !attendee.userId->isEmpty() && *attendee.userId == host->userId;
        const bool byEmail = host && !attendee.email.isEmpty() && attendee.email == host->email;
        parts.append(byUser || byEmail ? ppText("Host") : ppText("Invited"));
    } else if (source == u"screen") {
        parts.append(ppText("Seen on screen"));
    } else if (source == u"meeting") {
        parts.append(ppText("Joined"));
    } else {
        parts.append(ppText("Added here"));
    }
    if (!attendee.email.isEmpty() && attendee.email != attendee.name) parts.append(attendee.email);
    if (!hasVoices) parts.append(ppText("No voice yet"));
    return parts.join(QStringLiteral(" · "));
}

QList<Voice> attendeeVoices(const RoomAttendee& attendee, const QList<Voice>& voices) {
    QList<Voice> out;
    if (attendee.name.isEmpty()) return out;
    for (const Voice& voice : voices)
        if (voice.name && *voice.name == attendee.name) out.append(voice);
    return out;
}

QList<Voice> freeVoices(const QList<Voice>& voices) {
    QList<Voice> out;
    for (const Voice& voice : voices)
        if (!voice.isNamed && !voice.isHost) out.append(voice);
    return out;
}

QString attachVoiceTitle(const Voice& voice) {
    QString title = VoiceModel::speakerLabel(voice.key);
    if (voice.lastLines.isEmpty()) return title;
    const QString& last = voice.lastLines.last();
    QString quoted = last.left(40);
    if (last.size() > 40) quoted += QStringLiteral("…");
    return title + QStringLiteral(" — “") + quoted + QStringLiteral("”");
}

QString confirmTitle(const QString& name) {
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    return L10n::format(ppText("Yes, that's %@"), {words.isEmpty() ? name : words.first()});
}

QString confidenceText(double confidence) {
    return L10n::format(ppText("%lld%% sure"), {ppNumber(ppRound(confidence * 100))});
}

QString talkShareText(const Voice& voice) {
    return L10n::format(ppText("%lld%% · %@"), {ppNumber(ppRound(voice.talkPercent)), formatDuration(voice.talkSeconds)});
}

QString chipPercent(const Voice& voice) {
    if (!(voice.talkPercent > 0)) return QString();
    return ppNumber(ppRound(voice.talkPercent)) + QStringLiteral("%");
}

QString spottedTitle(int count) {
    if (count == 1) return ppText("Oru spotted someone on screen");
    return L10n::format(ppText("Oru spotted %lld people on screen"), {ppNumber(count)});
}

QString spottedDetail(const AttendeeSuggestion& suggestion) {
    const QString detail = suggestion.detail();
    if (!detail.isEmpty()) return detail;
    if (!suggestion.atLabel.isEmpty())
        return L10n::format(ppText("Read from the call's name tags at %@"), {suggestion.atLabel});
    return ppText("Read from the call's name tags");
}

} // namespace pemmo::people

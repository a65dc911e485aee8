#include "panelmodel/HUDTranscriptLine.h"

#include <QSet>
#include <algorithm>

#include "foundation/L10n.h"
#include "panelmodel/VoiceModel.h"

namespace pemmo {

QList<HUDTranscriptLine> HUDTranscriptLine::buildLines(const QList<Utterance>& utterances,
                                                       const QHash<QString, Utterance>& partials,
                                                       const QHash<QString, QString>& speakerNames) {
    QHash<QString, const Utterance*> byId;
    byId.reserve(utterances.size() + partials.size());
    for (const Utterance& partial : partials) byId.insert(partial.resultId(), &partial);
    for (const Utterance& utterance : utterances) byId.insert(utterance.resultId(), &utterance);

    std::vector<const Utterance*> kept;
    kept.reserve(byId.size());
    for (const Utterance* u : std::as_const(byId)) {
        if (!u->text.trimmed().isEmpty()) kept.push_back(u);
    }
    std::sort(kept.begin(), kept.end(), [](const Utterance* a, const Utterance* b) {
        if (a->startMs != b->startMs) return a->startMs < b->startMs;
        return a->resultId() < b->resultId();
    });

    // The two fallback names are looked up once per build, not once per line.
    const QString you = L10n::string(QStringLiteral("You"));
    const QString meeting = L10n::string(QStringLiteral("Meeting"));
    QList<HUDTranscriptLine> lines;
    lines.reserve(static_cast<qsizetype>(kept.size()));
    for (const Utterance* u : kept) {
        HUDTranscriptLine line;
        line.id = u->resultId();
        line.text = u->text;
        line.startMs = u->startMs;
        line.isPartial = u->isPartial;
        line.speakerKey = u->speaker;
        line.isMic = u->source == QStringLiteral("mic");
        QString name;
        if (!speakerNames.isEmpty()) {
            const auto it = speakerNames.constFind(u->speaker);
            if (it != speakerNames.cend()) name = it->trimmed();
        }
        if (!name.isEmpty()) line.speaker = name;
        else if (line.isMic) line.speaker = you;
        // An unnamed voice reads as its generic label ("spk_1" is "Speaker 2"), not its raw key.
        else if (!u->speaker.isEmpty()) line.speaker = VoiceModel::speakerLabel(u->speaker);
        else line.speaker = meeting;
        lines.append(std::move(line));
    }
    return lines;
}

QString speakerChipKey(const HUDTranscriptLine& line) {
    return line.isMic ? QStringLiteral("mic") : QStringLiteral("spk:") + line.speakerKey;
}

QList<SpeakerChip> speakerChips(const QList<HUDTranscriptLine>& lines) {
    QList<SpeakerChip> chips;
    QSet<QString> seen;
    for (const HUDTranscriptLine& line : lines) {
        QString key = speakerChipKey(line);
        if (seen.contains(key)) continue;
        seen.insert(key);
        chips.append(SpeakerChip{std::move(key), line.speaker, line.speakerKey, line.isMic});
    }
    return chips;
}

TranscriptLineWindow transcriptLineWindow(const QList<HUDTranscriptLine>& filtered, qsizetype limit) {
    if (filtered.size() <= limit) return {filtered, false};
    return {filtered.mid(filtered.size() - limit), true};
}

} // namespace pemmo

#include "panelmodel/LiveCaption.h"

#include <QHash>

#include "panelmodel/HUDTranscriptLine.h"

namespace pemmo {

std::optional<LiveCaption> LiveCaption::latest(const QList<Utterance>& utterances,
                                               const QMap<QString, Utterance>& partials,
                                               const QMap<QString, QString>& speakerNames,
                                               const QMap<QString, QString>& translations) {
    constexpr qsizetype kTail = 4;
    const QList<Utterance> tail = utterances.size() > kTail ? utterances.mid(utterances.size() - kTail) : utterances;
    QHash<QString, Utterance> partialLines;
    partialLines.reserve(partials.size());
    for (auto it = partials.cbegin(); it != partials.cend(); ++it) partialLines.insert(it.key(), it.value());
    QHash<QString, QString> names;
    names.reserve(speakerNames.size());
    for (auto it = speakerNames.cbegin(); it != speakerNames.cend(); ++it) names.insert(it.key(), it.value());

    const QList<HUDTranscriptLine> lines = HUDTranscriptLine::buildLines(tail, partialLines, names);
    if (lines.isEmpty()) return std::nullopt;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->isPartial) continue;
        return LiveCaption{it->speaker, it->speakerKey, it->isMic, it->text, true, std::nullopt};
    }
    const HUDTranscriptLine& last = lines.last();
    std::optional<QString> translation;
    if (const auto found = translations.constFind(last.id); found != translations.cend()) translation = *found;
    return LiveCaption{last.speaker, last.speakerKey, last.isMic, last.text, false, translation};
}

} // namespace pemmo

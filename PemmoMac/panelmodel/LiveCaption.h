#pragma once
// The line being spoken right now in a captured meeting, as the panel and the caption strip show
// it: built from the live session's last few utterances, its partial lines, the names given to
// speakers and the translations of finished lines. A plain value; main thread or not, it reads
// nothing but its arguments.
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "live/Utterance.h"

namespace pemmo {

struct LiveCaption {
    QString speaker;    // display name of the line's speaker
    QString speakerKey; // the speaker label the live session reported
    bool isMic = false; // from the user's own microphone
    QString text;
    bool isPartial = false;
    std::optional<QString> translation; // of a finished line only

    bool operator==(const LiveCaption&) const = default;

    // Only the last four utterances are read, so the cost does not grow with the meeting. The
    // newest partial line wins; without one, the last finished line with its translation.
    static std::optional<LiveCaption> latest(const QList<Utterance>& utterances, const QMap<QString, Utterance>& partials,
                                             const QMap<QString, QString>& speakerNames,
                                             const QMap<QString, QString>& translations);
};

} // namespace pemmo

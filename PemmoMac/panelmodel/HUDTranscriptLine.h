#pragma once
// One line of the meeting transcript, and the building of the ordered lines from the live
// session's final and partial utterances. The transcript tab, the panel's live caption and the
// transcript search all build their lines here, so nothing in it depends on a view.
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "live/Utterance.h"

namespace pemmo {

struct HUDTranscriptLine {
    QString id;         // the utterance's result identifier
    QString speaker;    // who the line shows as speaking
    QString text;       // as received, not trimmed
    qint64 startMs = 0; // from the start of the session
    bool isPartial = false;
    QString speakerKey; // the speaker label as the live session reported it
    bool isMic = false; // from the user's own microphone lane

    bool operator==(const HUDTranscriptLine&) const = default;

    // The ordered lines: a final utterance replaces the partial (and any earlier final) with the
    // same result identifier; lines of blank text are left out; ordered by start, then by result
    // identifier. The partials map's own keys (lane names) are not used. A line shows as speaking
    // the user-given name of its label, else "You" on the microphone lane, else the label as
    // received, else "Meeting".
    static QList<HUDTranscriptLine> buildLines(const QList<Utterance>& utterances,
                                               const QHash<QString, Utterance>& partials,
                                               const QHash<QString, QString>& speakerNames);
};

// A speaker the transcript filter offers: one per voice, in the order voices first spoke.
struct SpeakerChip {
    QString key;        // "mic" for the user's own lane, else "spk:" + the line's speaker key
    QString name;       // the display speaker of the first line with this key
    QString speakerKey; // that line's speaker key
    bool isMic = false;

    bool operator==(const SpeakerChip&) const = default;
};

// The filter key of a line.
QString speakerChipKey(const HUDTranscriptLine& line);
// One chip per distinct key, in the order of the lines (build them from the unfiltered lines).
QList<SpeakerChip> speakerChips(const QList<HUDTranscriptLine>& lines);

// The lines a transcript renders: at most the newest `limit`, and whether older ones were left out.
struct TranscriptLineWindow {
    QList<HUDTranscriptLine> lines;
    bool leftOut = false;

    static constexpr qsizetype kLimit = 400;
};
TranscriptLineWindow transcriptLineWindow(const QList<HUDTranscriptLine>& filtered,
                                          qsizetype limit = TranscriptLineWindow::kLimit);

} // namespace pemmo

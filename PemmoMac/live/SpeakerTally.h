#pragma once
// What each speaker of the kept final lines has said: its lines, talk time, the last two non-blank
// texts and where it first appears, kept up to date line by line as the transcript grows and its
// oldest lines make way. Reading it costs the number of speakers, not the number of lines, so the
// panel can ask for the meeting's voices at every update of a long meeting. A plain value.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "live/Utterance.h"

namespace pemmo {

class SpeakerTally {
public:
    struct Speaker {
        int lines = 0;
        qint64 talkMs = 0;     // saturates at the largest qint64
        QStringList lastTexts; // the last two non-blank texts, trimmed, oldest first
    };

    SpeakerTally() = default;
    explicit SpeakerTally(const QList<Utterance>& finals) { reset(finals); }

    // A new final line after the others.
    void append(const Utterance& line);
    // The oldest `count` lines are gone.
    void dropFront(qsizetype count);
    // Counts the lines again from the start (after a line was replaced or the list rebuilt).
    void reset(const QList<Utterance>& finals);

    // The speaker keys, trimmed of blanks, in order of their first line; blank keys are not counted.
    QStringList keys() const;
    // The speaker with this trimmed key; absent when it has no line.
    const Speaker* speaker(const QString& key) const;
    qint64 totalMs() const;
    qsizetype lineCount() const { return qsizetype(window_.size()); }

    // The same speakers with the same counts, in the same order.
    bool operator==(const SpeakerTally& other) const;

private:
    struct Line {
        QString key; // trimmed; empty for a line no speaker claims
        __int128 spanMs = 0;
        bool hasText = false;
    };
    struct Kept {
        Speaker shown;
        QList<qint64> seqs; // the sequence numbers of the speaker's kept lines, oldest first
        __int128 talkMs = 0;
        int textCount = 0;
    };

    QList<Line> window_;
    QHash<QString, Kept> speakers_;
    __int128 totalMs_ = 0;
    qint64 firstSeq_ = 0; // the sequence number of window_.first()
};

} // namespace pemmo

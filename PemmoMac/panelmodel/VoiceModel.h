#pragma once
// The meeting's voices: one per distinct speaker key of the live transcript, with its label,
// whether the user named it, whether it is the host, its colour, how much it has said, its last
// lines, the best naming suggestion and whether it is speaking now. Also the rules that recognise
// the service's generic speaker keys ("host", "Speaker 3", "spk_2") and turn them into labels,
// numbers and avatar initials. Everything here is a pure function of its arguments, apart from the
// localized texts and the interface language.
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

#include "live/AssistItems.h"
#include "live/SpeakerTally.h"
#include "live/Utterance.h"

namespace pemmo {

struct Voice {
    QString key;                 // the speaker key, trimmed of spaces and tabs; never empty
    std::optional<QString> name; // the user-given name, trimmed; absent when none is set
    QString label;               // what the interface shows
    bool isNamed = false;        // named by the user, or the key is already a person's name
    bool isHost = false;
    QColor color;
    int lineCount = 0;           // final utterances of the key
    qint64 talkSeconds = 0;
    double talkPercent = 0;      // share of all talk time, one decimal
    QStringList lastLines;       // the last two non-blank final texts, oldest first
    std::optional<SpeakerSuggestion> suggestion; // the most confident one with a name
    bool speakingNow = false;    // a partial utterance carries the key

    const QString& id() const { return key; }
    bool operator==(const Voice&) const = default;

    // The one or two characters of a voice's round avatar, from its name or else its key.
    static QString initials(const QString& text);
};

class VoiceModel {
public:
    VoiceModel() = delete;

    // The voices of a meeting, numbered keys first (the host, then by number), then the others in
    // the interface language's case-insensitive order.
    static QList<Voice> build(const QList<Utterance>& finals, const QHash<QString, Utterance>& partials,
                              const QHash<QString, QString>& names, const QList<SpeakerSuggestion>& suggestions,
                              const QString& hostKey, const QColor& hostColor);
    // The same from the tally of the final lines, at a cost that does not grow with the meeting.
    static QList<Voice> build(const SpeakerTally& finals, const QHash<QString, Utterance>& partials,
                              const QHash<QString, QString>& names, const QList<SpeakerSuggestion>& suggestions,
                              const QString& hostKey, const QColor& hostColor);

    // The label of a key without a user-given name: "Speaker" for a blank key, "Host", "Speaker N"
    // for a numbered key (spk_0 is Speaker 1), otherwise the trimmed key.
    static QString speakerLabel(const QString& key);
    // -1 for the host, the speaker number of a numbered key, absent otherwise.
    static std::optional<qint64> speakerNumber(const QString& key);
    // True for "host" (any case) and numbered keys.
    static bool isGenericKey(const QString& key);

    // The colours given to voices in order of first appearance, repeated after the eighth.
    static const QList<QColor>& palette();
    // The colour of a voice that has none.
    static QColor fallbackColor();
};

} // namespace pemmo

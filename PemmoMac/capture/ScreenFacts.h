#pragma once
// Turns the text lines the service read from the meeting-window snapshots into a short list of
// distinct facts seen on screen, newest first, for the meeting panel. Lines that only describe
// the meeting (its title, a "Meeting title:" label, the number of participants, the video layout),
// lines repeating the window title, and lines saying what an earlier-taken line says are dropped;
// of two wordings of one fact the fuller one wins.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "live/AssistItems.h"

namespace pemmo {

struct ScreenFact {
    QString text;                   // trimmed line
    std::optional<QString> frameId; // the frame it was first read from
    QString atLabel;
    QString title;

    // frameId (empty when none), "|", text.
    QString id() const { return frameId.value_or(QString()) + QLatin1Char('|') + text; }
    bool operator==(const ScreenFact&) const = default;
};

namespace ScreenFacts {

// At most `limit` facts from `frames` (oldest first), newest frame first.
std::vector<ScreenFact> extract(const std::vector<ScreenFrame>& frames, int limit);
// The comparison key of a line: lower case, words of letters and digits of any script (plus
// "$", "%", "€", "£" and "."), number words one to twelve as digits, single spaces.
QString normalize(const QString& text);
// Whether two keys hold the same set of words.
bool sameWords(const QString& a, const QString& b);

} // namespace ScreenFacts
} // namespace pemmo

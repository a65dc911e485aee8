#pragma once
// The transcript tab's decisions as plain functions: the text of a copied transcript, when a line
// folds under the one before it, the speaker filter, whether the list keeps following the newest
// line, the count on the jump button and its label, the voice colour of a line and the texts of
// the empty and filtered states. The view only measures, draws and calls these.
#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "panelmodel/HUDTranscriptLine.h"
#include "panelmodel/VoiceModel.h"

namespace pemmo::transcript {

// The lines a copy writes, one per final line: "[m:ss] speaker: text" (h:mm:ss from an hour on),
// joined by line feeds. Absent when no final line exists, so that a copy made while only
// unfinished lines show leaves the clipboard alone.
std::optional<QString> copyText(const QList<HUDTranscriptLine>& lines);
// "m:ss" under an hour, "h:mm:ss" from it on, for the whole seconds of a start (negative: 0:00).
QString lineTime(qint64 startMs);

// The same voice (key and lane) speaking again less than 45 s after the line shown before it.
bool continuesPrevious(const HUDTranscriptLine& previous, const HUDTranscriptLine& line);
// Every line when the filter is empty, otherwise the lines whose chip key is selected, in order.
QList<HUDTranscriptLine> filtered(const QList<HUDTranscriptLine>& lines, const QSet<QString>& filter);

// Whether the list follows the newest line, and the measurements of the last decision.
struct TranscriptFollow {
    bool following = true;
    int unpinnedAt = 0;        // the line count when following stopped
    double contentHeight = 0;
    double viewportHeight = 0;
    double distance = 0;       // how far the content's bottom lies below the visible bottom
    bool operator==(const TranscriptFollow&) const = default;
};

// What the scrolled content reports: its height and its bottom edge below the visible top.
struct TranscriptScrollMetrics {
    double contentHeight = 0;
    double bottomEdge = 0;
    bool operator==(const TranscriptScrollMetrics&) const = default;
};

struct FollowDecision {
    TranscriptFollow follow;
    bool scrollToBottom = false;
};

inline constexpr double kFollowThreshold = 40;
inline constexpr double kChangeTolerance = 0.5;
inline constexpr double kUserScrollStep = 1;

// Content growth and resizes only scroll while following; only a scroll of the user's stops
// following (the bottom more than 40 pt away and moving further) or resumes it (within 40 pt).
// `lineCount` is what a later count of new lines is measured against.
FollowDecision updateFollow(TranscriptFollow follow, const TranscriptScrollMetrics& metrics, double viewportHeight,
                            int lineCount);
// The number of lines that arrived since following stopped; absent while following or for none.
std::optional<int> newLineCount(const TranscriptFollow& follow, int lineCount);
// "Jump to latest" without a count, "1 new line", "%lld new lines".
QString jumpLabel(std::optional<int> newLines);

// The colour of a voice key: the first voice with that key, else the accent for the microphone,
// else the neutral voice colour.
QColor voiceColor(const QList<Voice>& voices, const QString& speakerKey, bool isMic, const QColor& accent);

enum class Mode { paused, live, idle };
Mode mode(bool isLive, bool isPaused);
QString headerTitle(Mode mode);
QString headerSymbol(Mode mode);
QString emptyText(Mode mode);
QString emptySymbol(Mode mode);
// "Show only %@" or, for a selected chip, "Showing %@ · click to show everyone again".
QString chipTooltip(const QString& name, bool selected);

// Space above a row: 4 when it continues the line before, 8 for the first, 12 otherwise.
int rowSpacing(int index, bool continues);
// Label size max(12, round(S − 2)) and small size max(11, round(S − 3)).
int labelSize(double textSize);
int smallSize(double textSize);

} // namespace pemmo::transcript

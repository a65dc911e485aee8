#include "panel/TranscriptRules.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

#include "foundation/L10n.h"

namespace pemmo::transcript {

namespace {

QString trText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

} // namespace

QString lineTime(qint64 startMs) {
    // Integer division toward zero; anything before the first second reads 0:00.
    const qint64 s = startMs < -999 ? 0 : std::max<qint64>(0, startMs / 1000);
    if (s < 3600) return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QChar(u'0'))
        .arg(s % 60, 2, 10, QChar(u'0'));
}

std::optional<QString> copyText(const QList<HUDTranscriptLine>& lines) {
    QStringList out;
    for (const HUDTranscriptLine& line : lines) {
        if (line.isPartial) continue;
        out.append(QStringLiteral("[%1] %2: %3").arg(lineTime(line.startMs), line.speaker, line.text));
    }
    if (out.isEmpty()) return std::nullopt;
    return out.join(u'\n');
}

bool continuesPrevious(const HUDTranscriptLine& previous, const HUDTranscriptLine& line) {
    return previous.speakerKey == line.speakerKey && previous.isMic == line.isMic &&
           line.startMs - previous.startMs < 45'000;
}

QList<HUDTranscriptLine> filtered(const QList<HUDTranscriptLine>& lines, const QSet<QString>& filter) {
    if (filter.isEmpty()) return lines;
    QList<HUDTranscriptLine> out;
    out.reserve(lines.size());
    for (const HUDTranscriptLine& line : lines)
        if (filter.contains(speakerChipKey(line))) out.append(line);
    return out;
}

FollowDecision updateFollow(TranscriptFollow f, const TranscriptScrollMetrics& metrics, double viewportHeight,
                            int lineCount) {
    const double c = metrics.contentHeight;
    const double b = metrics.bottomEdge;
    const double v = viewportHeight;
    bool scroll = false;
    if (std::abs(c - f.contentHeight) > kChangeTolerance) {
        // A line was added, grew or went away: keep the newest in view while following.
        f.contentHeight = c;
        f.viewportHeight = v;
        f.distance = b - v;
        scroll = v > 0 && f.following;
    } else {
        const double v0 = f.viewportHeight;
        const double d0 = f.distance;
        const double d = b - v;
        f.contentHeight = c;
        f.viewportHeight = v;
        f.distance = d;
        if (v <= 0) {
            // Not measured yet.
        } else if (std::abs(v - v0) > kChangeTolerance) {
            scroll = f.following; // the panel was resized
        } else if (f.following && d > kFollowThreshold && d > d0 + kUserScrollStep) {
            f.following = false;
            f.unpinnedAt = lineCount;
        } else if (!f.following && d <= kFollowThreshold) {
            f.following = true;
        }
    }
    return {f, scroll};
}

std::optional<int> newLineCount(const TranscriptFollow& follow, int lineCount) {
    if (follow.following) return std::nullopt;
    const int n = lineCount - follow.unpinnedAt;
    if (n < 1) return std::nullopt;
    return n;
}

QString jumpLabel(std::optional<int> newLines) {
    const int n = newLines.value_or(0);
    if (n == 0) return trText("Jump to latest");
    if (n == 1) return trText("1 new line");
    return L10n::format(trText("%lld new lines"), {QLocale(L10n::language()).toString(n)});
}

QColor voiceColor(const QList<Voice>& voices, const QString& speakerKey, bool isMic, const QColor& accent) {
    for (const Voice& voice : voices)
        if (voice.key == speakerKey) return voice.color;
    return isMic ? accent : VoiceModel::fallbackColor();
}

Mode mode(bool isLive, bool isPaused) {
    if (isPaused) return Mode::paused;
    return isLive ? Mode::live : Mode::idle;
}

QString headerTitle(Mode m) {
    switch (m) {
    case Mode::paused: return trText("Capture paused");
    case Mode::live: return trText("Live transcript");
    case Mode::idle: break;
    }
    return trText("Transcript");
}

QString headerSymbol(Mode m) {
    return m == Mode::paused ? QStringLiteral("pause.fill") : QStringLiteral("captions.bubble");
}

QString emptyText(Mode m) {
    switch (m) {
    case Mode::paused: return trText("Resume capture to continue the transcript.");
    case Mode::live: return trText("Waiting for speech… Live captions will appear here.");
    case Mode::idle: break;
    }
    return trText("Transcript lines will appear here once the meeting starts.");
}

QString emptySymbol(Mode m) {
    return m == Mode::paused ? QStringLiteral("pause.circle") : QStringLiteral("captions.bubble");
}

QString chipTooltip(const QString& name, bool selected) {
    return L10n::format(selected ? trText("Showing %@ · click to show everyone again") : trText("Show only %@"), {name});
}

int rowSpacing(int index, bool continues) {
    if (continues) return 4;
    return index == 0 ? 8 : 12;
}

int labelSize(double textSize) { return std::max(12, int(std::lround(textSize - 2))); }
int smallSize(double textSize) { return std::max(11, int(std::lround(textSize - 3))); }

} // namespace pemmo::transcript

#include "capture/ScreenFacts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace pemmo::ScreenFacts {

namespace {

QRegularExpression screenFactsPattern(const QString& source, bool caseInsensitive) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression pattern(source, options);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

// Runs of anything but word characters: letters and digits of every script, so that a line in
// another script keeps its words and an accent does not split one.
const QRegularExpression& screenFactsKeyPattern() {
    static const QRegularExpression p = screenFactsPattern(QStringLiteral("[^\\p{L}\\p{M}\\p{N}$%\u20ac\u00a3.]+"), false);
    return p;
}

const QRegularExpression& screenFactsLabelPattern() {
    static const QRegularExpression p = screenFactsPattern(QStringLiteral("^\\s*[a-z ]{0,20}[:\\-\u2013\u2014]\\s*"), true);
    return p;
}

const std::array<QRegularExpression, 5>& screenFactsNoisePatterns() {
    static const std::array<QRegularExpression, 5> patterns = {
        screenFactsPattern(QStringLiteral("^\\s*(?:meeting|call|session|event|webinar)(?:\\s+(?:title|name|subject))?\\s*[:\\-\u2013\u2014]"), true),
        screenFactsPattern(QStringLiteral("^\\s*(?:title|subject|topic)\\s*[:\\-\u2013\u2014]"), true),
        screenFactsPattern(QStringLiteral("\\b(?:participants?|attendees?|people|persons?|tiles?|callers?|members?|users?|faces|speakers?)\\b.{0,24}\\b(?:on|in|joined|joining|attending)\\b.{0,12}\\b(?:the\\s+)?(?:call|screen|meeting|grid|video|room|session)\\b"), true),
        screenFactsPattern(QStringLiteral("^\\s*(?:\\d+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\\s+(?:participants?|attendees?|people|persons?|tiles?|callers?|members?|users?|speakers?)\\b"), true),
        screenFactsPattern(QStringLiteral("\\b(?:video|gallery|speaker|tile)\\s+(?:call\\s+)?(?:grid|view|layout)\\b"), true),
    };
    return patterns;
}

const QHash<QString, QString>& screenFactsNumberWords() {
    static const QHash<QString, QString> words = {
        {QStringLiteral("one"), QStringLiteral("1")},    {QStringLiteral("two"), QStringLiteral("2")},
        {QStringLiteral("three"), QStringLiteral("3")},  {QStringLiteral("four"), QStringLiteral("4")},
        {QStringLiteral("five"), QStringLiteral("5")},   {QStringLiteral("six"), QStringLiteral("6")},
        {QStringLiteral("seven"), QStringLiteral("7")},  {QStringLiteral("eight"), QStringLiteral("8")},
        {QStringLiteral("nine"), QStringLiteral("9")},   {QStringLiteral("ten"), QStringLiteral("10")},
        {QStringLiteral("eleven"), QStringLiteral("11")}, {QStringLiteral("twelve"), QStringLiteral("12")},
    };
    return words;
}

// Characters as a reader counts them (grapheme clusters).
int screenFactsLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// `longer` begins with `shorter` and the match ends where a word of `longer` ends: "revenue up 1"
// is no prefix of "revenue up 12 %", nor "12" of "12.5"; "2 offices" is one of "2 offices.".
bool screenFactsWordPrefix(const QString& longer, const QString& shorter) {
    if (!longer.startsWith(shorter)) return false;
    if (longer.size() == shorter.size() || shorter.isEmpty()) return true;
    const QChar next = longer.at(shorter.size());
    if (next == QLatin1Char(' ')) return true;
    // A full stop ending the word, not a decimal point.
    return next == QLatin1Char('.') && (shorter.size() + 1 == longer.size() || longer.at(shorter.size() + 1) == QLatin1Char(' '));
}

struct ScreenFactsKept {
    QString key;
    ScreenFact fact;
};

} // namespace

QString normalize(const QString& text) {
    QString lowered = text.toLower();
    lowered.replace(screenFactsKeyPattern(), QStringLiteral(" "));
    QStringList pieces = lowered.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto& numbers = screenFactsNumberWords();
    for (QString& piece : pieces) {
        const auto it = numbers.constFind(piece);
        if (it != numbers.constEnd()) piece = *it;
    }
    return pieces.join(QLatin1Char(' '));
}

bool sameWords(const QString& a, const QString& b) {
    const QStringList wa = a.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList wb = b.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(wa.begin(), wa.end()) == QSet<QString>(wb.begin(), wb.end());
}

std::vector<ScreenFact> extract(const std::vector<ScreenFrame>& frames, int limit) {
    std::vector<ScreenFactsKept> kept;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if (frame->digestStatus == QLatin1String("failed")) continue;
        const QString titleKey = normalize(frame->title);
        const bool compareTitle = screenFactsLength(titleKey) > 7;
        for (const QString& line : frame->notable) {
            const QString t = line.trimmed();
            if (t.isEmpty()) continue;
            bool noise = false;
            for (const auto& pattern : screenFactsNoisePatterns())
                if (pattern.match(t).hasMatch()) {
                    noise = true;
                    break;
                }
            if (noise) continue;
            const QString key = normalize(t);
            if (compareTitle) {
                QString unlabelled = t;
                unlabelled.remove(screenFactsLabelPattern());
                if (key == titleKey || normalize(unlabelled) == titleKey) continue;
            }
            if (key.isEmpty()) continue;
            auto match = std::find_if(kept.begin(), kept.end(), [&](const ScreenFactsKept& entry) {
                return entry.key == key || screenFactsWordPrefix(entry.key, key) || screenFactsWordPrefix(key, entry.key)
                       || sameWords(entry.key, key);
            });
            if (match != kept.end()) {
                if (screenFactsLength(key) > screenFactsLength(match->key)) {
                    match->key = key;
                    match->fact.text = t;
                }
                continue;
            }
            const std::optional<QString> frameId = frame->frameId.isEmpty() ? std::nullopt : std::optional(frame->frameId);
            kept.push_back({key, ScreenFact{t, frameId, frame->atLabel, frame->title}});
        }
    }
    std::vector<ScreenFact> facts;
    for (const auto& entry : kept) {
        if (int(facts.size()) >= limit) break;
        facts.push_back(entry.fact);
    }
    return facts;
}

} // namespace pemmo::ScreenFacts

#include "glance/LabelHumanizer.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace pemmo {

namespace {

// The user-perceived characters of `word`.
QStringList labelGraphemes(const QString& word) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.append(word.mid(start, end - start));
        start = end;
    }
    return out;
}

bool labelIsLowerLetter(const QString& grapheme) {
    const QList<uint> points = grapheme.toUcs4();
    if (points.isEmpty()) return false;
    // The base character decides; combining marks after it do not make it a non-letter.
    const uint base = points.first();
    return QChar::isLetter(base) && QChar::isLower(base);
}

} // namespace

QString capitalizeLabelWord(const QString& word) {
    static const QSet<QString> acronyms{
        QStringLiteral("poc"), QStringLiteral("pov"), QStringLiteral("roi"), QStringLiteral("sow"),
        QStringLiteral("nda"), QStringLiteral("msa"), QStringLiteral("rfi"), QStringLiteral("loi"),
        QStringLiteral("mou"), QStringLiteral("icp"), QStringLiteral("uat"), QStringLiteral("qa"),
        QStringLiteral("acv"), QStringLiteral("arr"), QStringLiteral("kyc"),
    };
    const QStringList graphemes = labelGraphemes(word);
    if (graphemes.isEmpty()) return word;
    const bool lowerLetters = std::all_of(graphemes.begin(), graphemes.end(), labelIsLowerLetter);
    const bool shortWord = graphemes.size() >= 2 && graphemes.size() <= 4;
    const bool vowelless = std::none_of(word.begin(), word.end(), [](QChar c) {
        return QStringView(u"aeiouy").contains(c);
    });
    if (lowerLetters && shortWord && (vowelless || acronyms.contains(word))) return word.toUpper();
    return graphemes.first().toUpper() + word.mid(graphemes.first().size());
}

QString humanizeLabel(const std::optional<QString>& text) {
    if (!text) return QString();
    QString spaced = *text;
    spaced.replace(u'-', u' ').replace(u'_', u' ');
    QStringList words = spaced.split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words) word = capitalizeLabelWord(word);
    return words.join(u' ');
}

} // namespace pemmo

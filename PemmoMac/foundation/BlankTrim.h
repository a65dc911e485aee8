#pragma once
// Trimming of blanks only: spaces, tabs and the other horizontal space separators. Line breaks are
// content here (a speaker key, a markdown line), so QString::trimmed, which also removes them,
// does not fit.
#include <QChar>
#include <QString>

namespace pemmo {

inline bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// `text` without leading and trailing blanks; the same text, not a copy, when it has none.
inline QString trimmedBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) ++begin;
    while (end > begin && isBlank(text.at(end - 1))) --end;
    if (begin == 0 && end == text.size()) return text;
    return text.mid(begin, end - begin);
}

} // namespace pemmo

#include "assistantcore/OruMarkdown.h"

#include <QRegularExpression>
#include <utility>
#include <vector>

#include "foundation/BlankTrim.h"

namespace pemmo {

namespace {

const QString kMarkdownFence = QStringLiteral("```");

constexpr auto kMarkdownUnicode = QRegularExpression::UseUnicodePropertiesOption;

// The seven dash rewrites, in the order they apply.
const std::vector<std::pair<QRegularExpression, QString>>& markdownTidyRules() {
    static const std::vector<std::pair<QRegularExpression, QString>> rules{
        {QRegularExpression(QStringLiteral("^([ \\t]*)[\\x{2014}\\x{2013}](?=\\s)"),
                            kMarkdownUnicode | QRegularExpression::MultilineOption),
         QStringLiteral("\\1-")},
        {QRegularExpression(QStringLiteral("(\\d)\\x{2013}(?=\\d)"), kMarkdownUnicode), QStringLiteral("\\1-")},
        {QRegularExpression(QStringLiteral("[ \\t]*[\\x{2014}\\x{2015}][ \\t]*"), kMarkdownUnicode),
         QStringLiteral(", ")},
        {QRegularExpression(QStringLiteral("[ \\t]*\\x{2013}[ \\t]*"), kMarkdownUnicode), QStringLiteral(", ")},
        {QRegularExpression(QStringLiteral(", (?=[,.;:!?])"), kMarkdownUnicode), QString()},
        {QRegularExpression(QStringLiteral(", (?=\\n)"), kMarkdownUnicode), QString()},
        {QRegularExpression(QStringLiteral(", $"), kMarkdownUnicode), QString()},
    };
    return rules;
}

bool markdownIsDash(QChar c) { return c == QChar(0x2013) || c == QChar(0x2014) || c == QChar(0x2015); }

struct MarkdownRange {
    qsizetype begin;
    qsizetype end;
};

// The inline code spans of a stretch of prose: a run of backticks up to the next run of the same
// length; a run without its partner is plain text.
void markdownCodeSpans(const QString& text, qsizetype begin, qsizetype end, std::vector<MarkdownRange>& out) {
    qsizetype i = begin;
    while (i < end) {
        if (text.at(i) != u'`') {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < end && text.at(runEnd) == u'`') ++runEnd;
        const qsizetype length = runEnd - i;
        qsizetype j = runEnd;
        qsizetype close = -1;
        while (j < end) {
            if (text.at(j) != u'`') {
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < end && text.at(k) == u'`') ++k;
            if (k - j == length) {
                close = k;
                break;
            }
            j = k;
        }
        if (close < 0) {
            i = runEnd;
            continue;
        }
        out.push_back({i, close});
        i = close;
    }
}

// Fenced blocks (fence lines included) and code spans, in text order. A fence without its closing
// line runs to the end, as the parser reads it.
std::vector<MarkdownRange> markdownCodeRanges(const QString& text) {
    std::vector<MarkdownRange> ranges;
    qsizetype proseBegin = 0;
    qsizetype lineBegin = 0;
    const qsizetype size = text.size();
    while (lineBegin <= size) {
        qsizetype lineEnd = text.indexOf(u'\n', lineBegin);
        if (lineEnd < 0) lineEnd = size;
        if (trimmedBlanks(text.mid(lineBegin, lineEnd - lineBegin)).startsWith(kMarkdownFence)) {
            markdownCodeSpans(text, proseBegin, lineBegin, ranges);
            qsizetype blockEnd = size;
            qsizetype next = lineEnd + 1;
            while (next <= size) {
                qsizetype nextEnd = text.indexOf(u'\n', next);
                if (nextEnd < 0) nextEnd = size;
                if (trimmedBlanks(text.mid(next, nextEnd - next)).startsWith(kMarkdownFence)) {
                    blockEnd = nextEnd;
                    break;
                }
                next = nextEnd + 1;
            }
            ranges.push_back({lineBegin, blockEnd});
            proseBegin = blockEnd;
            lineBegin = blockEnd + 1;
            continue;
        }
        lineBegin = lineEnd + 1;
    }
    if (proseBegin < size) markdownCodeSpans(text, proseBegin, size, ranges);
    return ranges;
}

// A private-use character the text does not hold, to stand in for code while the rules run.
QChar markdownPlaceholder(const QString& text) {
    for (char16_t c = 0xE000; c < 0xF8FF; ++c) {
        if (!text.contains(QChar(c))) return QChar(c);
    }
    return QChar(0xF8FF);
}

} // namespace

OruMarkdownBlock OruMarkdownBlock::paragraph(QString text) {
    OruMarkdownBlock b;
    b.kind = Kind::paragraph;
    b.text = std::move(text);
    return b;
}

OruMarkdownBlock OruMarkdownBlock::heading(int level, QString text) {
    OruMarkdownBlock b;
    b.kind = Kind::heading;
    b.level = level;
    b.text = std::move(text);
    return b;
}

OruMarkdownBlock OruMarkdownBlock::list(QList<OruListItem> items) {
    OruMarkdownBlock b;
    b.kind = Kind::list;
    b.items = std::move(items);
    return b;
}

OruMarkdownBlock OruMarkdownBlock::quote(QString text) {
    OruMarkdownBlock b;
    b.kind = Kind::quote;
    b.text = std::move(text);
    return b;
}

OruMarkdownBlock OruMarkdownBlock::code(std::optional<QString> language, QString text) {
    OruMarkdownBlock b;
    b.kind = Kind::code;
    b.language = std::move(language);
    b.text = std::move(text);
    return b;
}

OruMarkdownBlock OruMarkdownBlock::table(QStringList header, QList<QStringList> rows) {
    OruMarkdownBlock b;
    b.kind = Kind::table;
    b.header = std::move(header);
    b.rows = std::move(rows);
    return b;
}

OruMarkdownBlock OruMarkdownBlock::rule() {
    OruMarkdownBlock b;
    b.kind = Kind::rule;
    return b;
}

const QRegularExpression& OruMarkdown::headingPattern() {
    static const QRegularExpression pattern(QStringLiteral("^(#{1,6})[ \\t]+(.+?)[ \\t#]*$"), kMarkdownUnicode);
    return pattern;
}

const QRegularExpression& OruMarkdown::rulePattern() {
    static const QRegularExpression pattern(QStringLiteral("^([-*_])(?:[ \\t]*\\1){2,}$"), kMarkdownUnicode);
    return pattern;
}

const QRegularExpression& OruMarkdown::listPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^([ \\t]*)(?:([-*+\\x{2022}])|(\\d{1,3})[.)])[ \\t]+(\\S.*)$"), kMarkdownUnicode);
    return pattern;
}

QString OruMarkdown::tidy(const QString& text) {
    const std::vector<MarkdownRange> code = markdownCodeRanges(text);
    // Code is shown exactly as written, so it is masked while the rules run and put back after.
    const QChar placeholder = markdownPlaceholder(text);
    QString masked;
    masked.reserve(text.size());
    bool dash = false;
    qsizetype at = 0;
    for (const MarkdownRange& range : code) {
        for (qsizetype i = at; i < range.begin; ++i) dash = dash || markdownIsDash(text.at(i));
        masked += QStringView(text).mid(at, range.begin - at);
        masked += placeholder;
        at = range.end;
    }
    for (qsizetype i = at; i < text.size(); ++i) dash = dash || markdownIsDash(text.at(i));
    if (!dash) return text;
    masked += QStringView(text).mid(at);

    for (const auto& [pattern, replacement] : markdownTidyRules()) masked.replace(pattern, replacement);
    if (code.empty()) return masked;

    // The rules never remove or add the placeholder, so the k-th one is the k-th code range.
    QString out;
    out.reserve(text.size());
    std::size_t k = 0;
    for (const QChar c : std::as_const(masked)) {
        if (c == placeholder && k < code.size()) {
            out += QStringView(text).mid(code[k].begin, code[k].end - code[k].begin);
            ++k;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<OruListItem> OruMarkdown::listItem(const QString& line) {
    const QRegularExpressionMatch match = OruMarkdown::listPattern().match(line);
    if (!match.hasMatch()) return std::nullopt;
    int width = 0;
    for (const QChar c : match.capturedView(1)) width += c == u'\t' ? 4 : 1;
    OruListItem item;
    item.depth = std::min(3, (width + 2) / 4);
    const QString digits = match.captured(3);
    if (!digits.isEmpty()) {
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok) item.number = n;
    }
    item.text = match.captured(4);
    return item;
}

bool OruMarkdown::isTableSeparator(const QString& line) {
    const QString trimmed = trimmedBlanks(line);
    if (!trimmed.contains(u'-')) return false;
    if (!trimmed.contains(u'|') && !trimmed.startsWith(QStringLiteral(":-")) && !trimmed.startsWith(u'-')) return false;
    for (const QChar c : trimmed) {
        if (c != u'|' && c != u':' && c != u'-' && c != u' ') return false;
    }
    return true;
}

QStringList OruMarkdown::tableCells(const QString& line) {
    QStringList cells = line.split(u'|');
    for (QString& cell : cells) cell = trimmedBlanks(cell);
    if (!cells.isEmpty() && cells.first().isEmpty()) cells.removeFirst();
    if (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    return cells;
}

QList<OruMarkdownBlock> OruMarkdown::parse(const QString& text) {
    QString normalized = tidy(text);
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(u'\n');
    const qsizetype count = lines.size();

    QList<OruMarkdownBlock> blocks;
    QStringList paragraph;
    auto flush = [&] {
        if (paragraph.isEmpty()) return;
        blocks.append(OruMarkdownBlock::paragraph(paragraph.join(u' ')));
        paragraph.clear();
    };

    qsizetype i = 0;
    while (i < count) {
        const QString& line = lines.at(i);
        const QString trimmed = trimmedBlanks(line);

        if (trimmed.isEmpty()) {
            flush();
            ++i;
            continue;
        }

        if (trimmed.startsWith(kMarkdownFence)) {
            flush();
            const QString word = trimmedBlanks(trimmed.mid(3));
            QStringList body;
            qsizetype j = i + 1;
            while (j < count && !trimmedBlanks(lines.at(j)).startsWith(kMarkdownFence)) body.append(lines.at(j++));
            blocks.append(OruMarkdownBlock::code(word.isEmpty() ? std::nullopt : std::optional<QString>(word),
                                                 body.join(u'\n')));
            i = j + 1; // past the closing fence, or past the end when there is none
            continue;
        }

        if (const QRegularExpressionMatch heading = OruMarkdown::headingPattern().match(trimmed); heading.hasMatch()) {
            flush();
            blocks.append(OruMarkdownBlock::heading(static_cast<int>(heading.capturedLength(1)), heading.captured(2)));
            ++i;
            continue;
        }

        if (OruMarkdown::rulePattern().match(trimmed).hasMatch()) {
            flush();
            blocks.append(OruMarkdownBlock::rule());
            ++i;
            continue;
        }

        if (trimmed.startsWith(u'>')) {
            flush();
            QStringList quoteLines;
            while (i < count) {
                const QString quoted = trimmedBlanks(lines.at(i));
                if (!quoted.startsWith(u'>')) break;
                quoteLines.append(trimmedBlanks(quoted.mid(1)));
                ++i;
            }
            blocks.append(OruMarkdownBlock::quote(quoteLines.join(u' ')));
            continue;
        }

        if (trimmed.contains(u'|') && i + 1 < count && isTableSeparator(lines.at(i + 1))) {
            flush();
            const QStringList header = tableCells(trimmed);
            QList<QStringList> rows;
            i += 2;
            while (i < count) {
                const QString row = trimmedBlanks(lines.at(i));
                if (!row.contains(u'|')) break;
                rows.append(tableCells(row));
                ++i;
            }
            blocks.append(OruMarkdownBlock::table(header, rows));
            continue;
        }

        if (std::optional<OruListItem> first = listItem(line)) {
            flush();
            QList<OruListItem> items{std::move(*first)};
            qsizetype j = i + 1;
            while (j < count) {
                const QString& next = lines.at(j);
                if (trimmedBlanks(next).isEmpty()) {
                    qsizetype k = j + 1;
                    while (k < count && trimmedBlanks(lines.at(k)).isEmpty()) ++k;
                    if (k < count && OruMarkdown::listPattern().match(lines.at(k)).hasMatch()) {
                        j = k;
                        continue;
                    }
                    break;
                }
                if (std::optional<OruListItem> item = listItem(next)) {
                    items.append(std::move(*item));
                    ++j;
                } else if (next.startsWith(QStringLiteral("  ")) || next.startsWith(u'\t')) {
                    items.last().text += u' ' + trimmedBlanks(next);
                    ++j;
                } else {
                    break;
                }
            }
            blocks.append(OruMarkdownBlock::list(std::move(items)));
            i = j;
            continue;
        }

        paragraph.append(trimmed);
        ++i;
    }
    flush();
    return blocks;
}

} // namespace pemmo

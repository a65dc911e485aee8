#pragma once
// The assistant's small, forgiving markdown: a tidy step that rewrites long and short dashes into
// commas and hyphens, and a line-based parser that turns an answer into a flat list of blocks
// (paragraphs, headings, lists, quotes, fenced code, pipe tables, rules). It never fails: text that
// fits no other rule is a paragraph. Inline syntax (emphasis, code spans, links) stays in the
// block texts for the renderer.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

struct OruListItem {
    QString text;                // after the marker, continuation lines appended
    int depth = 0;               // 0...3, from the indentation
    std::optional<int> number;   // as written before "." or ")"; absent for a bullet

    bool operator==(const OruListItem&) const = default;
};

struct OruMarkdownBlock {
    enum class Kind { paragraph, heading, list, quote, code, table, rule };

    Kind kind = Kind::paragraph;
    QString text;                      // paragraph, heading, quote, code
    int level = 0;                     // heading: 1...6
    QList<OruListItem> items;          // list
    std::optional<QString> language;   // code: the word after the opening fence
    QStringList header;                // table
    QList<QStringList> rows;           // table: not padded to the header's length

    bool operator==(const OruMarkdownBlock&) const = default;

    static OruMarkdownBlock paragraph(QString text);
    static OruMarkdownBlock heading(int level, QString text);
    static OruMarkdownBlock list(QList<OruListItem> items);
    static OruMarkdownBlock quote(QString text);
    static OruMarkdownBlock code(std::optional<QString> language, QString text);
    static OruMarkdownBlock table(QStringList header, QList<QStringList> rows);
    static OruMarkdownBlock rule();
};

class OruMarkdown {
public:
    OruMarkdown() = delete;

    // Dashes to commas and hyphens: a dash that opens a line becomes a list hyphen, an en dash
    // between digits a hyphen, every other dash (with the blanks around it) ", "; a comma left
    // before punctuation or at a line's end goes. Fenced code and code spans are left exactly as
    // written, and text without a dash outside code comes back unchanged.
    static QString tidy(const QString& text);
    // The blocks of an answer, in reading order; the text is tidied first.
    static QList<OruMarkdownBlock> parse(const QString& text);
    // One raw (untrimmed) line as a list item, when it is one.
    static std::optional<OruListItem> listItem(const QString& line);
    // Whether a line is the separator under a pipe table's header.
    static bool isTableSeparator(const QString& line);
    // The cells of one trimmed table line.
    static QStringList tableCells(const QString& line);

    // The block expressions, compiled once and shared.
    static const QRegularExpression& headingPattern();
    static const QRegularExpression& rulePattern();
    static const QRegularExpression& listPattern();
};

} // namespace pemmo

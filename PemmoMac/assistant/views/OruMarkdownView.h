#pragma once
// An assistant text shown as markdown: the answer parsed into blocks (OruMarkdown::parse) laid
// out one below the other in the brand typeface, with emphasis, strong text, code spans,
// strikethrough and links styled inside each block. Inline markup is our own small pass over each
// block's text; nothing in an answer is ever read as HTML, so tags stay literal text and nothing
// is loaded. Only http, https and mailto links open (through openOruURL); any other link shows as
// plain text. An optional ink phase fades in the last characters of the last block, as the paced
// reveal asks.
//
// setText may be called 30 times a second while an answer is revealed: blocks that did not change
// keep their widgets, and a growing paragraph, list or code block is refilled in place.
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <vector>

#include "assistantcore/OruMarkdown.h"
#include "ui/AdaptiveColor.h"
#include "ui/Tokens.h"

class QTextDocument;

namespace pemmo {

// The five colours and base size a host chooses for an assistant text.
struct OruMarkdownStyle {
    qreal size = 14;
    AdaptiveColor color;  // body text
    AdaptiveColor strong; // strong runs, headings
    AdaptiveColor accent; // links
    AdaptiveColor muted;  // quotes, list markers, table header cells
};

// One run of inline markdown: its text and what it is marked as.
struct OruInlineRun {
    QString text;
    bool emphasized = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<QString> link; // the target as written

    bool operator==(const OruInlineRun&) const = default;
};

// The arguments of one inline text: colours resolved for the appearance in force.
struct OruInlineStyle {
    QColor base;
    QColor strong;
    QColor accent;
    QColor codeBackground;
    bool italic = false;
    qreal size = 14;
    FontWeight weight = FontWeight::Regular;
};

class OruMarkdownView final : public QWidget {
    Q_OBJECT

public:
    explicit OruMarkdownView(OruMarkdownStyle style, QWidget* parent = nullptr);
    ~OruMarkdownView() override;

    // The text and the ink phase of the trailing fade (none: no fade).
    void setText(const QString& text, std::optional<int> ink = std::nullopt);
    const QString& text() const { return text_; }
    std::optional<int> ink() const { return ink_; }
    const OruMarkdownStyle& style() const { return style_; }

    // The shown blocks and their widgets, in order.
    const QList<OruMarkdownBlock>& blocks() const { return blocks_; }
    QWidget* blockWidget(int index) const;
    // The documents of every inline text (paragraphs, headings, quotes, list items, table cells)
    // and code block, in reading order.
    QList<QTextDocument*> documents() const;

    // The inline runs of a block text; anything not understood stays text as written.
    static QList<OruInlineRun> inlineRuns(const QString& text);
    // Fills `document` with the styled runs of `text` (one paragraph; line breaks kept).
    static void fillInline(QTextDocument& document, const QString& text, const OruInlineStyle& style);
    // Fades the last characters (grapheme clusters) of `document` for ink phase `ink`.
    static void fadeTail(QTextDocument& document, int ink);
    // The opacity of the character at `distance` from the end (0: the last) for `ink`; 1 when
    // the fade does not reach it.
    static qreal fadeOpacity(int ink, int distance);
    // 1.4, 1.2 or 1.05 times `size` for levels 1, 2 and 3-6, rounded half away from zero.
    static int headingSize(int level, qreal size);
    // Only http, https and mailto links are followed.
    static bool opensLink(const QUrl& url);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Entry;
    struct Palette;
    void rebuild();
    QWidget* makeBlock(const OruMarkdownBlock& block, const Palette& palette);
    bool refill(Entry& entry, const OruMarkdownBlock& block, bool isFirst, std::optional<int> ink, bool fresh,
                const Palette& palette);

    OruMarkdownStyle style_;
    QString text_;
    std::optional<int> ink_;
    QList<OruMarkdownBlock> blocks_;
    std::vector<Entry> entries_;
    bool built_ = false;
};

} // namespace pemmo

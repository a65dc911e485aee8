#pragma once
// The widgets of the markdown view's blocks, private to the library. A paragraph, heading, quote
// or code block is one text widget; a list and a table each paint all their texts in one widget
// (a long answer holds dozens of them, and a widget per item or cell made showing it cost several
// times what painting does); a rule is a hairline. Every text keeps its heights per width, lays
// itself out as seldom as it can, opens its links through openOruURL (http, https and mailto
// only) and lets the pointer select within it, copied with Ctrl+C.
#include <QColor>
#include <QList>
#include <QString>
#include <cmath>
#include <optional>

#include "assistantcore/OruMarkdown.h"
#include "assistant/views/OruMarkdownView.h"

class QFont;
class QTextDocument;
class QWidget;

namespace pemmo {

inline int mdRound(qreal v) {
    return int(std::round(v)); // std::round rounds halves away from zero
}

struct MdTableColours {
    QColor fill;
    QColor border;
    QColor headerRule;
    QColor rowRule;
};

// The blocks, made empty (a table is made whole). `lineSpacing` is added below every line.
QWidget* mdMakeText(qreal lineSpacing); // a paragraph or a heading
QWidget* mdMakeQuote(qreal lineSpacing);
QWidget* mdMakeCode(qreal lineSpacing, const QColor& fill, const QColor& border);
QWidget* mdMakeList(qreal size, const QColor& markerColour);
QWidget* mdMakeTable(const OruMarkdownBlock& block, const OruInlineStyle& header, const OruInlineStyle& body,
                     qreal lineSpacing, const MdTableColours& colours);
QWidget* mdMakeRule(const QColor& color);

// The text of a paragraph, heading or quote block, with the fade of ink phase `ink`, to be shown
// at `expectedWidth` (the block's width; 0 when not known yet).
void mdSetInline(QWidget* block, const QString& text, const OruInlineStyle& style, std::optional<int> ink,
                 int expectedWidth = 0);
// The text of a code block, in one face.
void mdSetPlain(QWidget* block, const QString& text, const QFont& font, const QColor& color);
// A list shown with `items` after `was` (the last item of `was` faded with `wasInk`): items whose
// marker or depth changed are made anew; the others keep their texts, and only changed ones are
// filled again, so a list growing 30 times a second does not lay out what it already showed.
void mdFillList(QWidget* list, const QList<OruListItem>& was, std::optional<int> wasInk,
                const QList<OruListItem>& items, const OruInlineStyle& style, std::optional<int> ink);
// The documents of a block's texts, in reading order (a table's row by row, the header first).
QList<QTextDocument*> mdDocuments(const QWidget* block);

} // namespace pemmo

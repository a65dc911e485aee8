#pragma once
// What the markdown blocks' source files share: one text of an answer (MdText), the widget that
// paints several of them (MdTextGroup, under tables and lists), and the clipboard and box
// helpers. Private to the assistant views library.
#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "assistant/views/OruMarkdownBlocks.h"
#include "assistant/views/OruMarkdownFonts.h"
#include "assistant/views/OruThreadActions.h"
#include "ui/Theme.h"

namespace pemmo {

// One text of an answer (a block's, a list item's or a table cell's): a document filled with
// styled runs, laid out at a width on demand, with its heights kept per width (layouts ask several
// widths, and every layout shapes the text again: that is what costs) and its preferred width
// read from its first layout.
class MdText {
public:
    explicit MdText(qreal lineSpacing) : lineSpacing_(lineSpacing) {
        document_.setDocumentMargin(0);
        document_.setUndoRedoEnabled(false);
    }

    QTextDocument& document() { return document_; }

    void setInline(const QString& text, const OruInlineStyle& style, std::optional<int> ink) {
        OruMarkdownView::fillInline(document_, text, style);
        finish(ink);
    }

    void setPlain(const QString& text, const QFont& font, const QColor& color) {
        if (!document_.isEmpty()) document_.clear();
        document_.setDefaultFont(font);
        QTextCursor cursor(&document_);
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        cursor.insertText(mdOneParagraph(text), format);
        finish(std::nullopt);
    }

    // A text asks for no more than this as its preferred width.
    static constexpr int kWidestPreferred = 600;

    int heightAt(int width) const {
        width = std::max(1, width);
        // As wide as its widest line or wider, a text keeps its lines as they are unwrapped.
        const Probe& probe = probed();
        if (probe.fits && width >= *probe.fits) return probe.height;
        auto it = heights_.constFind(width);
        if (it == heights_.constEnd()) {
            layOutAt(width);
            it = heights_.insert(width, int(std::ceil(document_.size().height())));
        }
        return *it;
    }

    // The widest line with a little room, at most kWidestPreferred: a preferred width. A text
    // that wraps where it is expected to be shown prefers that width: asking for more would have
    // the host measure it again at a width it is not shown at.
    int preferredWidth() const {
        const Probe& probe = probed();
        if (!probe.fits) return probe.width;
        return int(std::min<qreal>(std::ceil(probe.widest * 1.05) + 2, kWidestPreferred));
    }

    // The width the text is expected to be shown at (its host's, when it has one): the first
    // layout is made there rather than at the widest preferred width, so that a long text is not
    // laid out twice.
    void setExpectedWidth(int width) {
        if (width == expected_) return;
        expected_ = width;
        probe_.reset();
    }

    void layOutAt(int width) const {
        width = std::max(1, width);
        if (laidOutWidth_ == width) return;
        document_.setTextWidth(width);
        laidOutWidth_ = width;
    }

    // Painted at the painter's origin, laid out at `width`, with the characters from `start` to
    // `end` shown selected.
    void draw(QPainter& p, int width, int start, int end, const QPalette& palette) const {
        layOutAt(width);
        QAbstractTextDocumentLayout::PaintContext context;
        if (start != end) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(&document_);
            selection.cursor.setPosition(start);
            selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
            selection.format.setBackground(palette.highlight());
            selection.format.setForeground(palette.highlightedText());
            context.selections.append(selection);
        }
        document_.documentLayout()->draw(&p, context);
    }

    // The link target and the character position at a point inside the text laid out at `width`.
    QString anchorAt(QPointF pos, int width) const {
        ensureLayout(width);
        return document_.documentLayout()->anchorAt(pos);
    }
    int positionAt(QPointF pos, int width) const {
        ensureLayout(width);
        return std::max(document_.documentLayout()->hitTest(pos, Qt::FuzzyHit), 0);
    }

    QString selectedText(int start, int end) const {
        QTextCursor cursor(&document_);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        QString text = cursor.selectedText();
        text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }

private:
    void finish(std::optional<int> ink) {
        if (ink) OruMarkdownView::fadeTail(document_, *ink);
        QTextBlockFormat spacing;
        spacing.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
        for (QTextBlock b = document_.begin(); b.isValid(); b = b.next()) QTextCursor(b).mergeBlockFormat(spacing);
        // Keep the glyphs shaped by the last layout: otherwise every repaint (a scroll, a hover, a
        // selection) shapes the text again, which is most of what laying it out costs.
        for (QTextBlock b = document_.begin(); b.isValid(); b = b.next()) b.layout()->setCacheEnabled(true);
        heights_.clear();
        probe_.reset();
        laidOutWidth_ = -1;
    }
    // The text laid out once, before any other, at the widest preferred width (or the expected
    // one): a text that wraps nothing there keeps those lines at every width at least as wide as
    // its widest line, so most texts (cells, items, headings, code) are laid out only this once,
    // and a longer one has its height at that width from it.
    struct Probe {
        std::optional<int> fits; // the narrowest width that wraps nothing, when nothing wrapped
        qreal widest = 0;        // the widest line's advance
        int width = 0;           // laid out at
        int height = 0;
    };
    const Probe& probed() const {
        if (!probe_) {
            Probe probe;
            probe.width = expected_ > 0 ? std::min(expected_, kWidestPreferred) : kWidestPreferred;
            layOutAt(probe.width);
            probe.height = int(std::ceil(document_.size().height()));
            int lines = 0, breaks = 0;
            qreal inked = 0;
            for (QTextBlock b = document_.begin(); b.isValid(); b = b.next()) {
                const QTextLayout* layout = b.layout();
                lines += layout->lineCount();
                breaks += 1 + int(b.text().count(QChar::LineSeparator));
                for (int i = 0; i < layout->lineCount(); ++i) {
                    // The advance is where the next text would start; the ink of a last glyph
                    // may reach a little past it, and wrapping goes by that.
                    const QTextLine line = layout->lineAt(i);
                    probe.widest = std::max(probe.widest, line.horizontalAdvance());
                    inked = std::max({inked, line.horizontalAdvance(), line.naturalTextWidth()});
                }
            }
            if (lines == breaks) probe.fits = int(std::ceil(inked));
            else heights_.insert(probe.width, probe.height);
            probe_ = probe;
        }
        return *probe_;
    }
    void ensureLayout(int width) const {
        layOutAt(width);
        (void)document_.size();
    }

    qreal lineSpacing_;
    mutable QTextDocument document_;
    mutable int laidOutWidth_ = -1;
    mutable QHash<int, int> heights_;
    mutable std::optional<Probe> probe_;
    int expected_ = 0;
};

inline void mdCopyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// A rounded box behind a code block or a table: a fill and a 1-point border inside `rect`.
inline void mdPaintBox(QPainter& p, QRectF rect, const QColor& fill, const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// Several texts painted by one widget (a table's cells, a list's items): a long answer holds
// dozens of tables and lists, and a widget and layout per text made showing it cost several times
// what painting does. Links open on a click; a selection is made within one text and copied with
// Ctrl+C.
class MdTextGroup : public QWidget {
protected:
    // Where a text sits at the current width: the origin and width it is laid out at, and the
    // area that reads the pointer for it.
    struct Frame {
        QPoint origin;
        int width = 0;
        QRect area;
    };

    explicit MdTextGroup(QWidget* parent = nullptr) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    virtual int textCount() const = 0;
    virtual const MdText& textAt(int index) const = 0;
    virtual Frame frameOf(int index) const = 0;

    void drawTexts(QPainter& p) const {
        for (int i = 0; i < textCount(); ++i) {
            const Frame f = frameOf(i);
            p.save();
            p.translate(f.origin);
            const bool selected = i == selectionText_;
            textAt(i).draw(p, f.width, selected ? selectionStart_ : 0, selected ? selectionEnd_ : 0, palette());
            p.restore();
        }
    }
    void clearSelection() {
        selectionText_ = -1;
        selectionStart_ = selectionEnd_ = 0;
        pressAnchor_.clear();
    }

    void mousePressEvent(QMouseEvent* event) override {
        clearSelection();
        QPointF at;
        const int index = textAtPoint(event->position(), at);
        if (index >= 0) {
            const int width = frameOf(index).width;
            pressAnchor_ = textAt(index).anchorAt(at, width);
            selectionText_ = index;
            selectionStart_ = selectionEnd_ = textAt(index).positionAt(at, width);
        }
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QPointF at;
        const int index = textAtPoint(event->position(), at);
        if (index < 0) unsetCursor();
        else setCursor(textAt(index).anchorAt(at, frameOf(index).width).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        if ((event->buttons() & Qt::LeftButton) && selectionText_ >= 0) {
            // The selection stays in the text it began in; the pointer is read against that text.
            const Frame f = frameOf(selectionText_);
            selectionEnd_ = textAt(selectionText_).positionAt(event->position() - QPointF(f.origin), f.width);
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QPointF at;
        const int index = textAtPoint(event->position(), at);
        if (index >= 0 && index == selectionText_ && selectionStart_ == selectionEnd_ && !pressAnchor_.isEmpty()
            && textAt(index).anchorAt(at, frameOf(index).width) == pressAnchor_) {
            const QUrl url(pressAnchor_);
            if (OruMarkdownView::opensLink(url)) openOruURL(url);
        }
        pressAnchor_.clear();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy) && selectionText_ >= 0 && selectionStart_ != selectionEnd_) {
            mdCopyToClipboard(textAt(selectionText_).selectedText(selectionStart_, selectionEnd_));
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        clearSelection();
        update();
        QWidget::focusOutEvent(event);
    }

private:
    // The text whose area holds `pos` (and the point in that text), or -1.
    int textAtPoint(QPointF pos, QPointF& inside) const {
        for (int i = 0; i < textCount(); ++i) {
            const Frame f = frameOf(i);
            if (!QRectF(f.area).contains(pos)) continue;
            inside = pos - QPointF(f.origin);
            return i;
        }
        return -1;
    }

    int selectionText_ = -1;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    QString pressAnchor_;
};

// The documents of a table's or a list's texts, in reading order; nothing for another block.
std::optional<QList<QTextDocument*>> mdGroupDocuments(const QWidget* block);

} // namespace pemmo

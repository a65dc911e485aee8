// The block widgets of the markdown view (see OruMarkdownBlocks.h).
#include "assistant/views/OruMarkdownBlocks.h"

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

#include "assistant/views/OruMarkdownFonts.h"
#include "assistant/views/OruThreadActions.h"
#include "ui/Theme.h"

namespace pemmo {

namespace {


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

void mdCopyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// A rounded box behind a code block or a table: a fill and a 1-point border inside `rect`.
void mdPaintBox(QPainter& p, QRectF rect, const QColor& fill, const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// A text of one block: its text painted at the widget's width, with links that open on a click
// and a selection made with the pointer and copied with Ctrl+C.
class MdTextBlock final : public QWidget {
public:
    MdTextBlock(qreal lineSpacing, QWidget* parent = nullptr) : QWidget(parent), text_(lineSpacing) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QTextDocument& document() { return text_.document(); }

    void setInline(const QString& text, const OruInlineStyle& style, std::optional<int> ink) {
        text_.setInline(text, style, ink);
        changed();
    }

    void setPlain(const QString& text, const QFont& font, const QColor& color) {
        text_.setPlain(text, font, color);
        changed();
    }

    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        return text_.heightAt(width - m.left() - m.right()) + m.top() + m.bottom();
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = text_.preferredWidth() + m.left() + m.right();
        return QSize(w, heightForWidth(w));
    }
    void setExpectedWidth(int width) {
        const QMargins m = contentsMargins();
        text_.setExpectedWidth(width > 0 ? width - m.left() - m.right() : 0);
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    // A code block's text sits in a box of its own, inside the margins.
    void setBox(QColor fill, QColor border) { box_ = std::pair(std::move(fill), std::move(border)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (box_) mdPaintBox(p, QRectF(rect()), box_->first, box_->second);
        p.setRenderHint(QPainter::Antialiasing);
        const QMargins m = contentsMargins();
        p.translate(m.left(), m.top());
        text_.draw(p, innerWidth(), selectionStart_, selectionEnd_, palette());
    }
    void resizeEvent(QResizeEvent*) override {}

    void mousePressEvent(QMouseEvent* event) override {
        pressAnchor_ = text_.anchorAt(inner(event->position()), innerWidth());
        selectionStart_ = selectionEnd_ = text_.positionAt(inner(event->position()), innerWidth());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const bool overLink = !text_.anchorAt(inner(event->position()), innerWidth()).isEmpty();
        setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
        if (event->buttons() & Qt::LeftButton) {
            selectionEnd_ = text_.positionAt(inner(event->position()), innerWidth());
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QString anchor = text_.anchorAt(inner(event->position()), innerWidth());
        if (selectionStart_ == selectionEnd_ && !anchor.isEmpty() && anchor == pressAnchor_) {
            const QUrl url(anchor);
            if (OruMarkdownView::opensLink(url)) openOruURL(url);
        }
        pressAnchor_.clear();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy) && selectionStart_ != selectionEnd_) {
            mdCopyToClipboard(text_.selectedText(selectionStart_, selectionEnd_));
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        selectionStart_ = selectionEnd_ = 0;
        update();
        QWidget::focusOutEvent(event);
    }

private:
    void changed() {
        selectionStart_ = selectionEnd_ = 0;
        if (parentWidget()) {
            updateGeometry();
            update();
        }
    }
    int innerWidth() const { return width() - contentsMargins().left() - contentsMargins().right(); }
    QPointF inner(QPointF pos) const { return pos - QPointF(contentsMargins().left(), contentsMargins().top()); }

    MdText text_;
    std::optional<std::pair<QColor, QColor>> box_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    QString pressAnchor_;
};

// A hairline across the width.
class MdDivider final : public QWidget {
public:
    MdDivider(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The quote's bar: 2 points wide, rounded, in the theme's primary colour.
class MdQuoteBar final : public QWidget {
public:
    explicit MdQuoteBar(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedWidth(2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 1, 1);
        p.fillPath(path, Color::fromHex(ThemePalette::current().primaryHex));
    }
};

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

// A table: its cells laid out in columns of their preferred widths (shrunk evenly when the view
// is narrower), inside a rounded box with a hairline under the header and between rows.
class MdTable final : public MdTextGroup {
public:
    using Colours = MdTableColours;

    MdTable(const OruMarkdownBlock& block, const OruInlineStyle& header, const OruInlineStyle& body, qreal lineSpacing,
            Colours colours, QWidget* parent = nullptr)
        : MdTextGroup(parent), colours_(std::move(colours)) {
        columns_ = int(block.header.size());
        for (const QStringList& row : block.rows) columns_ = std::max(columns_, int(row.size()));
        rows_ = 1 + int(block.rows.size());
        cells_.reserve(std::size_t(rows_ * columns_));
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c) {
                auto text = std::make_unique<MdText>(lineSpacing);
                if (r == 0) text->setInline(block.header.value(c), header, std::nullopt);
                else text->setInline(block.rows[r - 1].value(c), body, std::nullopt);
                cells_.push_back(std::move(text));
            }
        }
    }

    // The cells' documents, row by row (the header first).
    QList<QTextDocument*> documents() const {
        QList<QTextDocument*> out;
        for (const auto& cell : cells_) out.append(&cell->document());
        return out;
    }

    int heightForWidth(int width) const override {
        auto it = heights_.constFind(width);
        if (it == heights_.constEnd()) it = heights_.insert(width, geometryAt(width).height);
        return *it;
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override {
        const int w = naturalWidth();
        return QSize(w, heightForWidth(w));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    int textCount() const override { return int(cells_.size()); }
    const MdText& textAt(int index) const override { return *cells_[std::size_t(index)]; }
    Frame frameOf(int index) const override {
        const Geometry& g = current();
        const int r = index / columns_, c = index % columns_;
        return Frame{QPoint(g.columnLeft[c], g.rowTop[r] + kCellPad), g.columnWidth[c],
                     QRect(g.columnLeft[c], g.rowTop[r], g.columnWidth[c], g.rowHeight[r])};
    }

    void paintEvent(QPaintEvent*) override {
        const Geometry& g = current();
        QPainter p(this);
        mdPaintBox(p, QRectF(0, 0, g.boxWidth, g.height), colours_.fill, colours_.border);
        const int ruleWidth = std::max(0, g.boxWidth - 2 * kInset);
        for (int r = 0; r < rows_; ++r)
            if (ruleAfter(r))
                p.fillRect(QRect(kInset, g.rowTop[r] + g.rowHeight[r], ruleWidth, 1),
                           r == 0 ? colours_.headerRule : colours_.rowRule);
        drawTexts(p);
    }

private:
    static constexpr int kInset = 10;    // the box's inner margin left and right
    static constexpr int kGap = 14;      // between columns
    static constexpr int kCellPad = 6;   // above and below a cell's text

    struct Geometry {
        int width = -1;
        int boxWidth = 0;
        int height = 0;
        std::vector<int> columnLeft, columnWidth, rowTop, rowHeight;
    };

    // A hairline under the header (even with no rows below it) and between rows.
    bool ruleAfter(int row) const { return row == 0 || row + 1 < rows_; }

    int preferredColumnWidth(int column) const {
        int widest = 0;
        for (int r = 0; r < rows_; ++r)
            widest = std::max(widest, cells_[std::size_t(r * columns_ + column)]->preferredWidth());
        return widest;
    }
    int naturalWidth() const {
        int w = 2 * kInset + kGap * std::max(0, columns_ - 1);
        for (int c = 0; c < columns_; ++c) w += preferredColumnWidth(c);
        return w;
    }

    Geometry geometryAt(int width) const {
        Geometry g;
        g.width = width;
        const int natural = naturalWidth();
        g.boxWidth = std::min(natural, std::max(0, width));
        g.columnWidth.resize(std::size_t(columns_));
        for (int c = 0; c < columns_; ++c) g.columnWidth[c] = preferredColumnWidth(c);
        // Narrower than preferred: every column gives up an equal share, none below nothing.
        int deficit = natural - g.boxWidth;
        while (deficit > 0) {
            int open = 0;
            for (int w : g.columnWidth) open += w > 0 ? 1 : 0;
            if (open == 0) break;
            const int share = std::max(1, deficit / open);
            for (int& w : g.columnWidth) {
                const int take = std::min({share, w, deficit});
                w -= take;
                deficit -= take;
            }
        }
        int x = kInset;
        for (int c = 0; c < columns_; ++c) {
            g.columnLeft.push_back(x);
            x += g.columnWidth[c] + kGap;
        }
        int y = 0;
        for (int r = 0; r < rows_; ++r) {
            int tallest = 0;
            for (int c = 0; c < columns_; ++c)
                tallest = std::max(tallest, cells_[std::size_t(r * columns_ + c)]->heightAt(g.columnWidth[c]));
            g.rowTop.push_back(y);
            g.rowHeight.push_back(tallest + 2 * kCellPad);
            y += tallest + 2 * kCellPad + (ruleAfter(r) ? 1 : 0);
        }
        g.height = y;
        return g;
    }
    const Geometry& current() const {
        if (geometry_.width != width()) geometry_ = geometryAt(width());
        return geometry_;
    }

    Colours colours_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::unique_ptr<MdText>> cells_;
    mutable QHash<int, int> heights_;
    mutable Geometry geometry_;
};

// A list: each item's marker (a bullet, or its number) right-aligned in a column of its own,
// indented by its depth, with the item's text beside it. Items keep their texts while a list
// grows; only a changed item is filled again.
class MdList final : public MdTextGroup {
public:
    MdList(qreal size, QColor markerColour, QWidget* parent = nullptr)
        : MdTextGroup(parent), size_(size), markerColour_(std::move(markerColour)) {}

    int count() const { return int(items_.size()); }

    // Item `index` made anew for `item` (a new marker and an empty text), or appended.
    void replace(int index, const OruListItem& item) {
        Item made;
        made.text = std::make_unique<MdText>(0.3 * size_);
        made.indent = mdRound(item.depth * size_);
        made.marker = item.number ? QString::number(*item.number) + QLatin1Char('.') : QStringLiteral("•");
        made.font = mdSystemFont(size_, item.number ? FontWeight::Regular : FontWeight::Semibold, false);
        const QFontMetricsF metrics(made.font);
        made.markerSize = QSize(int(std::ceil(std::max(item.number ? 1.3 * size_ : 0.5 * size_,
                                                       metrics.horizontalAdvance(made.marker)))),
                                int(std::ceil(metrics.height())));
        if (index < count()) items_[std::size_t(index)] = std::move(made);
        else items_.push_back(std::move(made));
    }
    void fill(int index, const QString& text, const OruInlineStyle& style, std::optional<int> ink) {
        items_[std::size_t(index)].text->setInline(text, style, ink);
    }
    void truncate(int count) {
        while (int(items_.size()) > count) items_.pop_back();
    }
    // After a change of items: heights are measured again and the list laid out and painted anew.
    void changed() {
        heights_.clear();
        geometry_.width = -1;
        clearSelection();
        updateGeometry();
        update();
    }

    QList<QTextDocument*> documents() const {
        QList<QTextDocument*> out;
        for (const Item& item : items_) out.append(&item.text->document());
        return out;
    }

    int heightForWidth(int width) const override {
        auto it = heights_.constFind(width);
        if (it == heights_.constEnd()) it = heights_.insert(width, geometryAt(width).height);
        return *it;
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override {
        int w = 0;
        for (const Item& item : items_)
            w = std::max(w, textLeft(item) + item.text->preferredWidth());
        return QSize(w, heightForWidth(w));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    int textCount() const override { return count(); }
    const MdText& textAt(int index) const override { return *items_[std::size_t(index)].text; }
    Frame frameOf(int index) const override {
        const Geometry& g = current();
        const Item& item = items_[std::size_t(index)];
        const int left = textLeft(item), top = g.top[std::size_t(index)];
        const int width = std::max(0, this->width() - left);
        return Frame{QPoint(left, top), width, QRect(left, top, width, g.height_[std::size_t(index)])};
    }

    void paintEvent(QPaintEvent*) override {
        const Geometry& g = current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(markerColour_);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            p.setFont(item.font);
            p.drawText(QRectF(QPointF(item.indent, g.top[i]), QSizeF(item.markerSize)), Qt::AlignRight | Qt::AlignTop,
                       item.marker);
        }
        drawTexts(p);
    }

private:
    static constexpr int kMarkerGap = 7;

    struct Item {
        std::unique_ptr<MdText> text;
        QString marker;
        QFont font;
        int indent = 0;
        QSize markerSize;
    };
    struct Geometry {
        int width = -1;
        int height = 0;
        std::vector<int> top, height_;
    };

    static int textLeft(const Item& item) { return item.indent + item.markerSize.width() + kMarkerGap; }

    Geometry geometryAt(int width) const {
        Geometry g;
        g.width = width;
        const int spacing = mdRound(0.3 * size_);
        int y = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            const int h = std::max(item.markerSize.height(), item.text->heightAt(width - textLeft(item)));
            if (i > 0) y += spacing;
            g.top.push_back(y);
            g.height_.push_back(h);
            y += h;
        }
        g.height = y;
        return g;
    }
    const Geometry& current() const {
        if (geometry_.width != width()) geometry_ = geometryAt(width());
        return geometry_;
    }

    qreal size_;
    QColor markerColour_;
    std::vector<Item> items_;
    mutable QHash<int, int> heights_;
    mutable Geometry geometry_;
};

// The text blocks inside `widget`, in order (the block classes carry no meta-object of their own,
// so findChild cannot tell them apart).
QList<MdTextBlock*> mdTextBlocks(const QWidget* widget) {
    QList<MdTextBlock*> out;
    if (auto* self = dynamic_cast<MdTextBlock*>(const_cast<QWidget*>(widget))) out.append(self);
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (auto* block = dynamic_cast<MdTextBlock*>(child)) out.append(block);
    return out;
}

} // namespace

QWidget* mdMakeText(qreal lineSpacing) {
    return new MdTextBlock(lineSpacing);
}

QWidget* mdMakeQuote(qreal lineSpacing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new MdQuoteBar);
    layout->addWidget(new MdTextBlock(lineSpacing), 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

QWidget* mdMakeCode(qreal lineSpacing, const QColor& fill, const QColor& border) {
    auto* text = new MdTextBlock(lineSpacing);
    text->setBox(fill, border);
    text->setContentsMargins(10, 10, 10, 10);
    return text;
}

QWidget* mdMakeList(qreal size, const QColor& markerColour) {
    return new MdList(size, markerColour);
}

QWidget* mdMakeTable(const OruMarkdownBlock& block, const OruInlineStyle& header, const OruInlineStyle& body,
                     qreal lineSpacing, const MdTableColours& colours) {
    return new MdTable(block, header, body, lineSpacing, colours);
}

QWidget* mdMakeRule(const QColor& color) {
    return new MdDivider(color);
}

void mdSetInline(QWidget* block, const QString& text, const OruInlineStyle& style, std::optional<int> ink,
                 int expectedWidth) {
    if (MdTextBlock* textBlock = mdTextBlocks(block).value(0)) {
        textBlock->setExpectedWidth(expectedWidth);
        textBlock->setInline(text, style, ink);
    }
}

void mdSetPlain(QWidget* block, const QString& text, const QFont& font, const QColor& color) {
    if (MdTextBlock* textBlock = mdTextBlocks(block).value(0)) textBlock->setPlain(text, font, color);
}

void mdFillList(QWidget* widget, const QList<OruListItem>& was, std::optional<int> wasInk,
                const QList<OruListItem>& items, const OruInlineStyle& style, std::optional<int> ink) {
    auto* list = dynamic_cast<MdList*>(widget);
    if (!list) return;
    const int count = int(items.size());
    for (int k = 0; k < count; ++k) {
        const OruListItem& item = items[k];
        const std::optional<int> itemInk = (ink && k == count - 1) ? ink : std::nullopt;
        const bool known = k < list->count() && k < was.size();
        const bool wasFaded = wasInk && k == was.size() - 1;
        if (known && was[k] == item && !wasFaded && !itemInk) continue;
        const bool reuse = known && was[k].depth == item.depth && was[k].number == item.number;
        if (!reuse) list->replace(k, item);
        list->fill(k, item.text, style, itemInk);
    }
    list->truncate(count);
    list->changed();
}

QList<QTextDocument*> mdDocuments(const QWidget* block) {
    if (auto* table = dynamic_cast<const MdTable*>(block)) return table->documents();
    if (auto* list = dynamic_cast<const MdList*>(block)) return list->documents();
    QList<QTextDocument*> out;
    for (MdTextBlock* text : mdTextBlocks(block)) out.append(&text->document());
    return out;
}

} // namespace pemmo

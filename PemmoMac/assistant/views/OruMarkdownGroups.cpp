// The markdown view's tables and lists (see OruMarkdownBlocks.h): each paints all its texts in
// one widget.
#include "assistant/views/OruMarkdownBlocks.h"

#include "assistant/views/OruMarkdownText.h"

namespace pemmo {

namespace {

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

} // namespace

QWidget* mdMakeList(qreal size, const QColor& markerColour) {
    return new MdList(size, markerColour);
}

QWidget* mdMakeTable(const OruMarkdownBlock& block, const OruInlineStyle& header, const OruInlineStyle& body,
                     qreal lineSpacing, const MdTableColours& colours) {
    return new MdTable(block, header, body, lineSpacing, colours);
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

std::optional<QList<QTextDocument*>> mdGroupDocuments(const QWidget* block) {
    if (auto* table = dynamic_cast<const MdTable*>(block)) return table->documents();
    if (auto* list = dynamic_cast<const MdList*>(block)) return list->documents();
    return std::nullopt;
}

} // namespace pemmo

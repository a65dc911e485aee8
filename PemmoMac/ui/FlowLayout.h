#pragma once
// A layout that places its items left to right and wraps them into rows, like words in a line of
// text: each item at its own size but never wider than the row, a new row when the next item
// would pass the trailing edge (unless it is the first of its row), rows left-aligned, items
// top-aligned within their row. `spacing` separates neighbours in a row and consecutive rows.
// It has a height for a width, so a parent layout gives it the rows it needs.
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace pemmo {

class FlowLayout final : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(qreal spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    qreal flowSpacing() const { return spacing_; }

    // The width answered when no width is proposed.
    static constexpr int kOpenWidth = 400;

    // The item sizes and the rows they form in `width`: the total height (0 without items).
    static int heightFor(const QList<QSize>& sizes, int width, qreal spacing);
    // The rectangles of items of `sizes` placed in `bounds`, in order; an item wider than the
    // row keeps its height and is offered the row's width.
    static QList<QRect> place(const QList<QSize>& sizes, const QRect& bounds, qreal spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> itemSizes(int width) const;

    qreal spacing_;
    QList<QLayoutItem*> items_;
};

} // namespace pemmo

#include "ui/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace pemmo {

FlowLayout::FlowLayout(qreal spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

// Each item measured once, as it would be for a row of `width`: its preferred width (never less
// than its minimum), and the height it needs at the width it gets.
QList<QSize> FlowLayout::itemSizes(int width) const {
    QList<QSize> sizes;
    sizes.reserve(items_.size());
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            sizes.append(QSize(-1, -1));
            continue;
        }
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        int w = hint.width();
        int h = hint.height();
        if (item->hasHeightForWidth()) h = item->heightForWidth(std::min(w, std::max(width, 0)));
        sizes.append(QSize(w, h));
    }
    return sizes;
}

int FlowLayout::heightFor(const QList<QSize>& sizes, int width, qreal spacing) {
    qreal x = 0, h = 0, t = 0;
    bool any = false;
    for (const QSize& size : sizes) {
        if (size.width() < 0) continue; // hidden
        any = true;
        const qreal w = size.width();
        if (x > 0 && x + w > width) {
            t += h + spacing;
            x = 0;
            h = 0;
        }
        x += w + spacing;
        h = std::max<qreal>(h, size.height());
    }
    return any ? int(std::ceil(t + h)) : 0;
}

QList<QRect> FlowLayout::place(const QList<QSize>& sizes, const QRect& bounds, qreal spacing) {
    QList<QRect> out;
    out.reserve(sizes.size());
    qreal x = bounds.x(), y = bounds.y(), h = 0;
    const qreal maxX = bounds.x() + bounds.width();
    for (const QSize& size : sizes) {
        if (size.width() < 0) {
            out.append(QRect());
            continue;
        }
        const qreal w = size.width();
        if (x > bounds.x() && x + w > maxX) {
            x = bounds.x();
            y += h + spacing;
            h = 0;
        }
        out.append(QRect(int(std::round(x)), int(std::round(y)), int(std::min<qreal>(bounds.width(), w)), size.height()));
        x += w + spacing;
        h = std::max<qreal>(h, size.height());
    }
    return out;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    return heightFor(itemSizes(inner), inner, spacing_) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(kOpenWidth + m.left() + m.right(), heightForWidth(kOpenWidth + m.left() + m.right()));
}

QSize FlowLayout::minimumSize() const {
    // Any width down to the widest item works; rows wrap below that.
    int widest = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) widest = std::max(widest, item->minimumSize().width());
    const QMargins m = contentsMargins();
    return QSize(widest + m.left() + m.right(), 0);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QRect> rects = place(itemSizes(inner.width()), inner, spacing_);
    for (int i = 0; i < items_.size(); ++i)
        if (!rects.at(i).isNull()) items_.at(i)->setGeometry(rects.at(i));
}

} // namespace pemmo

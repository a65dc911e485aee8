#include "ui/DotView.h"

#include <QPainter>
#include <QtMath>

#include "ui/AdaptiveColor.h"

namespace pemmo {

DotView::DotView(qreal diameter, ColorSource color, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(std::move(color)) {
    setFixedSize(qCeil(diameter), qCeil(diameter));
}

DotView::DotView(qreal diameter, const QColor& color, QWidget* parent)
    : DotView(diameter, [color](const QWidget*) { return color; }, parent) {}

DotView::DotView(qreal diameter, const AdaptiveColor& color, QWidget* parent)
    : DotView(diameter, [color](const QWidget* widget) { return color.resolve(widget); }, parent) {}

void DotView::setColor(const QColor& color) {
    setColor([color](const QWidget*) { return color; });
}

void DotView::setColor(ColorSource color) {
    color_ = std::move(color);
    update();
}

void DotView::setBox(int height, qreal top) {
    top_ = top;
    setFixedHeight(height);
    update();
}

void DotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_(this));
    painter.drawEllipse(QRectF(0, top_, diameter_, diameter_));
}

} // namespace pemmo

#include "ui/PanelResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/AdaptiveColor.h"

namespace pemmo {

PanelResizeHandle::PanelResizeHandle(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::ArrowCursor);
    // The first click acts even while the panel is not active.
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setFocusPolicy(Qt::NoFocus);
}

void PanelResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    start_ = event->globalPosition();
    event->accept(); // accepted here, so the press never reaches a window mover
}

void PanelResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!start_) return;
    const QPointF p = event->globalPosition();
    // Screen y grows downward here, so a drag down is a positive height.
    if (onResize) onResize(QSizeF(p.x() - start_->x(), p.y() - start_->y()));
    event->accept();
}

void PanelResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !start_) return QWidget::mouseReleaseEvent(event);
    start_.reset();
    if (onEnd) onEnd();
    event->accept();
}

void PanelResizeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The secondary label colour (ink at half strength) at 0.55.
    static const AdaptiveColor secondaryLabel(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
    QPen pen(secondaryLabel.opacity(0.55).resolve(this), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    QPainterPath path;
    const qreal maxX = width(), maxY = height();
    for (qreal k : {5.0, 10.0}) {
        path.moveTo(maxX - 5 - k, maxY - 5);
        path.lineTo(maxX - 5, maxY - 5 - k);
    }
    painter.drawPath(path);
    // The innermost mark has no length: a round dot (a path drops zero-length segments).
    painter.drawPoint(QPointF(maxX - 5, maxY - 5));
}

} // namespace pemmo

#include "ui/LayerCache.h"

#include "ui/PaintCache.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace pemmo {

LayerCache::LayerCache(QWidget& layer) : QGraphicsEffect(&layer), layer_(layer) {
    layer.setGraphicsEffect(this);
    layer.installEventFilter(this);
}

bool LayerCache::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &layer_ && event->type() == QEvent::Hide) {
        picture_ = QImage();
        kept_ = QRegion();
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

void LayerCache::repaintBeneath(QWidget& beneath) {
    // Whatever the window had waiting (a child of the layer that changed among them) is painted
    // now, before the repaint that only the background asks for: that one can then take the
    // layer's picture as it stands.
    if (QWidget* window = layer_.window()) {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window, &request);
    }
    beneathOnly_ = true;
    beneath.repaint();
    beneathOnly_ = false;
}

void LayerCache::draw(QPainter* painter) {
    const QRect bounds = layer_.rect();
    const QTransform toDevice = painter->deviceTransform();
    const qreal dpr = std::max<qreal>(0.25, std::abs(toDevice.m11()));
    // The part of the layer this paint covers (the whole layer when nothing limits it).
    QRegion painted = bounds;
    if (QPaintEngine* engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty())
        painted = toDevice.inverted().map(engine->systemClip()) & bounds;
    if (painted.isEmpty()) return;

    const QSize pixels(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr)));
    if (picture_.size() != pixels || picture_.devicePixelRatio() != dpr) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(dpr);
        picture_.fill(Qt::transparent);
        kept_ = QRegion();
    }
    // A paint that something in the layer asked for renders the layer there again; one that only
    // the background asked for renders nothing it already holds.
    const QRegion render = beneathOnly_ ? painted - kept_ : painted;
    if (render.isEmpty()) {
        ++reused_;
    } else {
        {
            QPainter clear(&picture_);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.setClipRegion(render);
            clear.fillRect(bounds, Qt::transparent);
        }
        // Inside the effect's own paint the widget renders itself plainly, its children included.
        layer_.render(&picture_, render.boundingRect().topLeft(), render, QWidget::DrawChildren);
        kept_ += render;
    }
    drawPictureInBands(*painter, QPointF(0, 0), picture_);
}

} // namespace pemmo

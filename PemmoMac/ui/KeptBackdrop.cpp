#include "ui/KeptBackdrop.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

#include "ui/PaintCache.h"

namespace pemmo {

KeptBackdrop::KeptBackdrop(QWidget* owner) : owner_(owner) {
    owner->setAttribute(Qt::WA_OpaquePaintEvent);
}

KeptBackdrop::Key KeptBackdrop::currentKey(qreal ratio) const {
    const QWidget* window = owner_->window();
    return {owner_->mapTo(window, QPoint()), owner_->size(), window->size(), ratio, PaintCacheGeneration::current()};
}

void KeptBackdrop::draw(QPainter& painter) {
    if (owner_->size().isEmpty()) return;
    const qreal ratio = std::max<qreal>(0.25, std::abs(painter.deviceTransform().m11()));
    // Made before anything of the owner is drawn: the ancestors' drawing bumps no generation
    // now (their pictures are current), so the key read after it stands.
    if (!key_ || *key_ != currentKey(ratio)) {
        picture_ = render(owner_, ratio);
        key_ = currentKey(ratio);
        renders_ += 1;
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), picture_);
    painter.restore();
}

void KeptBackdrop::clear() {
    picture_ = QImage();
    key_.reset();
}

QImage KeptBackdrop::render(QWidget* widget, qreal ratio) {
    QImage picture(QSize(int(std::ceil(widget->width() * ratio)), int(std::ceil(widget->height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QWidget* window = widget->window();
    QList<QWidget*> chain; // the window first, then each ancestor down to the widget's parent
    for (QWidget* w = widget->parentWidget(); w; w = w == window ? nullptr : w->parentWidget()) chain.prepend(w);
    QPainter painter(&picture);
    for (qsizetype level = 0; level < chain.size(); ++level) {
        QWidget* ancestor = chain[level];
        QWidget* next = level + 1 < chain.size() ? chain[level + 1] : widget;
        // The widget's rectangle in the ancestor; it lands at the picture's origin.
        const QRect area(widget->mapTo(ancestor, QPoint()), widget->size());
        // The ancestor's own drawing (the window's background as the window draws it).
        ancestor->render(&painter, QPoint(), QRegion(area),
                         ancestor == window ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        // Then its children below the next one on the way down, with theirs.
        for (QObject* object : ancestor->children()) {
            if (object == next) break;
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            const QRect under = area.intersected(sibling->geometry());
            if (under.isEmpty()) continue;
            sibling->render(&painter, under.topLeft() - area.topLeft(), QRegion(under.translated(-sibling->pos())),
                            QWidget::DrawChildren);
        }
    }
    return picture;
}

} // namespace pemmo

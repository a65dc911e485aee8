#include "ui/KeptBackdrop.h"

#include <QBackingStore>
#include <QPaintEngine>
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
    const QPaintEngine* engine = painter.paintEngine();
    QBackingStore* store = owner_->window()->backingStore();
    if (!engine || !store || engine->paintDevice() != store->paintDevice()) {
        // A picture taken by render() or grab() (the gallery, a cross-fade, a shape cut): what
        // lies under the owner there may hold what the caller drew first, which a copy would
        // wipe. The ancestors inside the picture that draw above everything already there are
        // laid over it; the picture's root is the ancestor of the picture's size at the place the
        // owner is drawn from (the owner itself for a picture of it alone, which shows it over
        // nothing, as a see-through widget's picture does).
        const QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
        const QSize targetSize = target ? QSize(target->width(), target->height()) / ratio : QSize();
        const QPoint at = painter.deviceTransform().map(QPointF(0, 0)).toPoint() / ratio;
        QWidget* root = nullptr;
        if (at.isNull() && targetSize == owner_->size()) root = owner_;
        for (QWidget* w = owner_->parentWidget(); w && !root; w = w->isWindow() ? nullptr : w->parentWidget())
            if (owner_->mapTo(w, QPoint()) == at && w->size() == targetSize) root = w;
        // Not found (a picture of part of an ancestor): its ancestors from the window down.
        if (!root) root = owner_->window();
        painter.save();
        if (root == owner_) painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), render(owner_, ratio, Layers::aboveLowerSiblings, root));
        painter.restore();
        return;
    }
    // Made before anything of the owner is drawn: the ancestors' drawing bumps no generation
    // now (their pictures are current), so the key read after it stands.
    if (!key_ || *key_ != currentKey(ratio)) {
        picture_ = render(owner_, ratio);
        key_ = currentKey(ratio);
        renders_ += 1;
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // In bands: an owner taller than a few dozen rows would wake the raster engine's threads.
    drawPictureInBands(painter, QPointF(0, 0), picture_);
    painter.restore();
}

void KeptBackdrop::clear() {
    picture_ = QImage();
    key_.reset();
}

QImage KeptBackdrop::render(QWidget* widget, qreal ratio, Layers layers, QWidget* root) {
    QImage picture(QSize(int(std::ceil(widget->width() * ratio)), int(std::ceil(widget->height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QWidget* window = root ? root : widget->window();
    QList<QWidget*> chain; // the root first, then each ancestor down to the widget's parent
    if (window != widget)
        for (QWidget* w = widget->parentWidget(); w; w = w == window ? nullptr : w->parentWidget()) chain.prepend(w);
    QPainter painter(&picture);
    for (qsizetype level = 0; level < chain.size(); ++level) {
        QWidget* ancestor = chain[level];
        QWidget* next = level + 1 < chain.size() ? chain[level + 1] : widget;
        // The widget's rectangle in the ancestor; it lands at the picture's origin.
        const QRect area(widget->mapTo(ancestor, QPoint()), widget->size());
        // The ancestor's own drawing (the window's background as the window draws it).
        ancestor->render(&painter, QPoint(), QRegion(area),
                         ancestor->isWindow() && layers == Layers::all ? QWidget::DrawWindowBackground
                                                                        : QWidget::RenderFlags());
        // Then its children below the next one on the way down, with theirs.
        for (QObject* object : ancestor->children()) {
            if (object == next) break;
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            const QRect under = area.intersected(sibling->geometry());
            if (under.isEmpty()) continue;
            if (layers == Layers::aboveLowerSiblings) {
                // Drawn already where this is wanted, and so is all that lies under it.
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                painter.fillRect(QRect(QPoint(), widget->size()), Qt::transparent);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                continue;
            }
            sibling->render(&painter, under.topLeft() - area.topLeft(), QRegion(under.translated(-sibling->pos())),
                            QWidget::DrawChildren);
        }
    }
    return picture;
}

} // namespace pemmo

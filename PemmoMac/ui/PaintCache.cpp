#include "ui/PaintCache.h"

#include <QPaintEngine>

namespace pemmo {

namespace {
int paintCacheGeneration = 0;
} // namespace

int PaintCacheGeneration::current() { return paintCacheGeneration; }
void PaintCacheGeneration::bump() { ++paintCacheGeneration; }

void drawPictureInBands(QPainter& painter, const QPointF& at, const QImage& picture) {
    constexpr int kBandRows = 64;
    const int rows = picture.height();
    if (rows <= kBandRows) {
        painter.drawImage(at, picture);
        return;
    }
    const qreal dpr = picture.devicePixelRatio();
    // Only the rows the paint can reach (a repaint of part of a window clips the rest away).
    int first = 0;
    int last = rows;
    if (QPaintEngine* engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty()) {
        const QRect reach = painter.deviceTransform().inverted().mapRect(engine->systemClip().boundingRect());
        first = std::clamp(int(std::floor((reach.top() - at.y()) * dpr)), 0, rows);
        last = std::clamp(int(std::ceil((reach.bottom() + 1 - at.y()) * dpr)), first, rows);
    }
    for (int y = first; y < last; y += kBandRows) {
        const int band = std::min(kBandRows, last - y);
        const QRectF source(0, y, picture.width(), band);
        painter.drawImage(QRectF(at.x(), at.y() + y / dpr, picture.width() / dpr, band / dpr), picture, source);
    }
}

} // namespace pemmo

#include "ScreenScenes.h"

#include <QColor>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

namespace pemmo::test {

QImage slideScene(int width, int height, int variant) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const double w = width / 100.0;
    const double h = height / 100.0;
    const QColor ink = variant == 0 ? QColor(20, 40, 120) : QColor(140, 20, 30);
    painter.fillRect(QRectF(8 * w, 8 * h, (variant == 0 ? 70 : 40) * w, 10 * h), ink);
    for (int line = 0; line < 6; ++line) {
        const double length = variant == 0 ? 30 + (line * 17) % 50 : 75 - (line * 23) % 40;
        const double x = variant == 0 ? 8 : 50 - length / 3;
        painter.fillRect(QRectF(x * w, (28 + line * 11) * h, length * w, 5 * h), Qt::black);
    }
    if (variant == 1) {
        painter.fillRect(QRectF(60 * w, 20 * h, 35 * w, 70 * h), QColor(30, 140, 60));
        for (int column = 0; column < 4; ++column)
            painter.fillRect(QRectF((5 + column * 12) * w, 88 * h, 6 * w, 8 * h), QColor(200, 120, 20));
    }
    return image;
}

QImage tilesScene(int width, int height, int frame) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The same random blocks every frame, their grey levels mirrored on odd frames: every part of
    // the window changes by at least 55 levels from one frame to the next, as video tiles do.
    QRandomGenerator random(17u);
    const int block = std::max(4, width / 64);
    for (int y = 0; y < height; y += block)
        for (int x = 0; x < width; x += block) {
            const int level = int(random.bounded(101));
            const int shown = frame % 2 ? 255 - level : level;
            painter.fillRect(x, y, block, block, QColor(shown, shown, shown));
        }
    return image;
}

} // namespace pemmo::test

#include "capture/FrameImage.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "capture/ActivityMask.h"
#include "capture/DifferenceHash.h"

namespace pemmo::FrameImage {

std::optional<Encoded> jpeg(const QImage& image, int maxWidth, const ActivityMask* mask, double quality,
                            const QDateTime& now) {
    if (image.isNull() || maxWidth <= 0) return std::nullopt;
    const double scale = std::min(double(maxWidth) / double(image.width()), 1.0);
    const int width = std::max(1, int(double(image.width()) * scale));
    const int height = std::max(1, int(scale * double(image.height())));
    QImage surface(width, height, QImage::Format_RGB32);
    if (surface.isNull()) return std::nullopt;
    surface.fill(Qt::white);
    {
        QPainter painter(&surface);
        // Area-averaged downscaling: text stays legible where point sampling would drop strokes.
        const QImage scaled = (width == image.width() && height == image.height())
                                  ? image
                                  : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QRect(0, 0, width, height), scaled);
        if (mask && mask->isWarmedUp(now)) {
            const auto cells = mask->activeCells();
            const auto colours = cells.empty() ? std::nullopt
                                               : DHash::renderRGBA(image, ActivityMask::kColumns, ActivityMask::kRows);
            if (colours) {
                const double cellWidth = double(width) * 0.03125;
                const double cellHeight = double(height) / ActivityMask::kRows;
                const auto* rgba = reinterpret_cast<const uchar*>(colours->constData());
                for (const auto& [column, row] : cells) {
                    const uchar* p = rgba + size_t(row * ActivityMask::kColumns + column) * 4;
                    // Half a pixel of overlap on each side closes the seams between cells.
                    painter.fillRect(QRectF(column * cellWidth, row * cellHeight - 0.5, cellWidth + 0.5, cellHeight + 0.5),
                                     QColor(p[0], p[1], p[2]));
                }
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(quality * 100.0)));
    if (!writer.write(surface)) return std::nullopt;
    return Encoded{bytes, width, height};
}

std::optional<QImage> hashImage(const QImage& image, const ActivityMask& mask) {
    if (image.isNull()) return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    QImage surface(width, height, QImage::Format_RGB32);
    if (surface.isNull()) return std::nullopt;
    // Not filled white: a fresh surface is black, and the frame covers it anyway.
    surface.fill(Qt::black);
    QPainter painter(&surface);
    painter.drawImage(QRect(0, 0, width, height), image);
    const double cellWidth = double(width) * 0.03125;
    const double cellHeight = double(height) / ActivityMask::kRows;
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    for (const auto& [column, row] : mask.activeCells())
        painter.fillRect(QRectF(column * cellWidth, row * cellHeight - 0.5, cellWidth + 0.5, cellHeight + 0.5), grey);
    painter.end();
    return surface;
}

} // namespace pemmo::FrameImage

#include "ui/CameraHousing.h"

#include <QGuiApplication>
#include <QScreen>

namespace pemmo {

std::optional<QRectF> cameraHousingRect(const QScreen* screen) {
    if (!screen || screen != QGuiApplication::primaryScreen()) return std::nullopt;
    const QRectF frame = screen->geometry();
    // A screen narrower than twice the band keeps no dock: the band would crowd it.
    if (frame.width() < 2 * kCameraHousingWidth) return std::nullopt;
    return QRectF(frame.center().x() - kCameraHousingWidth / 2, frame.top(), kCameraHousingWidth, 0);
}

} // namespace pemmo

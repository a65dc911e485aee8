#include "ui/FloatingGeometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace pemmo {

bool floatingWindowsPlaceThemselves() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void setFloatingGeometry(QWidget* window, const QRect& frame) {
    if (!window) return;
    if (floatingWindowsPlaceThemselves()) window->setGeometry(frame);
    else setFloatingSize(window, frame.size());
}

void setFloatingSize(QWidget* window, const QSize& size) {
    if (!window) return;
    if (floatingWindowsPlaceThemselves()) {
        window->resize(size);
        return;
    }
    // The size hints go out with the new size, so the window stays floating as it grows.
    if (window->minimumSize() != size || window->maximumSize() != size) window->setFixedSize(size);
    else if (window->size() != size) window->resize(size);
}

} // namespace pemmo

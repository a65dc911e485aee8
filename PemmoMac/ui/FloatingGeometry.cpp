#include "ui/FloatingGeometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QWidget>

namespace pemmo {

bool floatingWindowsPlaceThemselves() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void setFloatingGeometry(QWidget* window, const QRect& frame) {
    if (!window) return;
    if (floatingWindowsPlaceThemselves()) {
        window->setGeometry(frame);
        return;
    }
    // The size hints go out with the new size, so the window stays floating as it grows.
    if (window->minimumSize() != frame.size() || window->maximumSize() != frame.size()) window->setFixedSize(frame.size());
    else if (window->size() != frame.size()) window->resize(frame.size());
}

} // namespace pemmo

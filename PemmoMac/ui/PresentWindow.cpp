#include "ui/PresentWindow.h"

#include <QWidget>

namespace pemmo {

void presentWindow(QWidget& window) {
    // Mapping the iconified window again is how a client leaves the iconic state; the window
    // manager then restores and raises it, and Qt's held activation follows on the map.
    if (window.windowState() & Qt::WindowMinimized) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace pemmo

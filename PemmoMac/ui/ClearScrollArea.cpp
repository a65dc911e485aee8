#include "ui/ClearScrollArea.h"

#include <QScrollArea>

namespace pemmo {

void clearBackground(QScrollArea& area) {
    area.setAutoFillBackground(false);
    area.viewport()->setAutoFillBackground(false);
    if (QWidget* widget = area.widget()) widget->setAutoFillBackground(false);
}

} // namespace pemmo

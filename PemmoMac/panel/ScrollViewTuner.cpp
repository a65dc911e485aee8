#include "panel/ScrollViewTuner.h"

#include <QPalette>
#include <QScrollArea>

namespace pemmo {

void ScrollViewTuner::tune(QScrollArea* scroll) {
    if (!scroll) return;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(palette);
    if (QWidget* viewport = scroll->viewport()) {
        viewport->setAutoFillBackground(false);
        viewport->setPalette(palette);
    }
    if (QWidget* content = scroll->widget()) content->setAutoFillBackground(false);
}

} // namespace pemmo

#include "ui/SolidLineEdit.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include "ui/ViewEnvironment.h"

namespace pemmo {

SolidLineEdit::SolidLineEdit(Fill fill, QWidget* parent) : QLineEdit(parent), fill_(std::move(fill)) {
    setFrame(false);
    // The style draws no panel of its own (it fills a frameless edit with the base colour, here
    // clear): the fill below is all the background there is. A style sheet would do the same at
    // the cost of the sheet's rules at every paint, a caret's blink included.
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette clear = palette();
    clear.setBrush(QPalette::Base, Qt::transparent);
    setPalette(clear);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &SolidLineEdit::syncOpacity);
    syncOpacity();
}

void SolidLineEdit::syncOpacity() {
    const bool opaque = fill_ && fill_(this).alpha() == 255;
    if (opaque == testAttribute(Qt::WA_OpaquePaintEvent)) return;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    update();
}

void SolidLineEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        syncOpacity();
}

void SolidLineEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    syncOpacity();
}

void SolidLineEdit::paintEvent(QPaintEvent* event) {
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        const QColor fill = fill_ ? fill_(this) : QColor();
        if (fill.alpha() == 255) {
            QPainter p(this);
            p.fillRect(event->rect(), fill);
        } else {
            // The fill turned translucent without a change this edit hears of: see-through again
            // from the next frame (the attribute cannot change in the middle of a paint).
            QTimer::singleShot(0, this, &SolidLineEdit::syncOpacity);
        }
    }
    QLineEdit::paintEvent(event);
}

} // namespace pemmo

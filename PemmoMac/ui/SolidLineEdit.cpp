#include "ui/SolidLineEdit.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include "ui/ViewEnvironment.h"

namespace pemmo {

SolidLineEdit::SolidLineEdit(Fill fill, QWidget* parent) : QLineEdit(parent), fill_(std::move(fill)) {
    setFrame(false);
    // The style draws no panel of its own: the fill below is all the background there is.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent;"));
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

#include "ui/ClockLabel.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/Tokens.h"

namespace pemmo {

ClockLabel::ClockLabel(QWidget* parent) : QLabel(parent), backdrop_(this) {
    setTextFormat(Qt::PlainText);
    fitSize();
}

void ClockLabel::showTime(const QString& text) {
    if (text == this->text()) return;
    // The label's own size request goes nowhere while its size is fixed; a new width is asked for
    // below, once.
    setText(text);
    fitSize();
}

QSize ClockLabel::sizeHint() const {
    return {int(std::ceil(numericTextWidth(text(), font()))) + 1, QFontMetrics(font()).height()};
}

void ClockLabel::fitSize() {
    const QSize wanted = sizeHint();
    if (minimumSize() != wanted || maximumSize() != wanted) setFixedSize(wanted);
}

void ClockLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    backdrop_.draw(painter);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    drawNumericText(painter, QPointF(0, (height() + metrics.ascent() - metrics.descent()) / 2), text(), font());
}

void ClockLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitSize();
}

void ClockLabel::hideEvent(QHideEvent* event) {
    backdrop_.clear();
    QLabel::hideEvent(event);
}

} // namespace pemmo

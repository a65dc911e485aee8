#include "ui/ProgressSpinner.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"

namespace pemmo {

ProgressSpinner::ProgressSpinner(qreal side, inktext::Ink ink, QWidget* parent)
    : QWidget(parent), side_(side), ink_(ink), timer_(new QTimer(this)) {
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setFixedSize(sizeHint());
}

QSize ProgressSpinner::sizeHint() const {
    return QSize(int(std::ceil(side_)), int(std::ceil(side_)));
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal diameter = std::min<qreal>(Kit::kSpinnerDiameter, side_ - 2);
    Kit::paintSpinner(painter, QRectF(rect()).center(), diameter, inktext::inkColor(ink_, this), FrameClock::now());
}

void ProgressSpinner::showEvent(QShowEvent*) {
    if (!FrameClock::isFixed()) timer_->start();
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

} // namespace pemmo

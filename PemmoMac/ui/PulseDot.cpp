#include "ui/PulseDot.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/Tokens.h"

namespace pemmo {

PulseDot::Halo PulseDot::haloAt(double seconds) {
    double fraction = std::fmod(seconds, kPeriodSeconds) / kPeriodSeconds;
    if (fraction < 0) fraction += 1;
    const qreal eased = Animation::quick().easing.valueForProgress(fraction);
    return Halo{Kit::lerp(0.55, 1.0, eased), Kit::lerp(0.9, 0.0, eased)};
}

PulseDot::PulseDot(AdaptiveColor color, qreal size, bool animating, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), size_(size), animating_(animating), timer_(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        updateTimer();
        update();
    });
}

bool PulseDot::isPulsing() const {
    return animating_ && !ViewEnvironment::of(this).reduceMotion();
}

PulseDot::Halo PulseDot::currentHalo() const {
    return isPulsing() ? haloAt(FrameClock::now()) : Halo{};
}

void PulseDot::updateTimer() {
    if (isPulsing() && isVisible() && !FrameClock::isFixed())
        timer_->start();
    else
        timer_->stop();
}

void PulseDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void PulseDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

QSize PulseDot::sizeHint() const {
    const int side = int(std::ceil(2.2 * size_));
    return QSize(side, side);
}

void PulseDot::paintEvent(QPaintEvent*) {
    const QColor color = color_.resolve(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const Halo halo = currentHalo();
    const qreal haloRadius = 1.1 * size_ * halo.scale;
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::withOpacity(color, 0.35 * halo.opacity));
    p.drawEllipse(c, haloRadius, haloRadius);
    // The glow: the dot's colour at 0.8 fading out over 4 points beyond its edge.
    const qreal r = size_ / 2;
    QRadialGradient glow(c, r + 4);
    glow.setColorAt(0, Kit::withOpacity(color, 0.8));
    glow.setColorAt(r / (r + 4), Kit::withOpacity(color, 0.8));
    glow.setColorAt(1, Kit::withOpacity(color, 0));
    p.setBrush(glow);
    p.drawEllipse(c, r + 4, r + 4);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
}

} // namespace pemmo

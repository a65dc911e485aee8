#include "ui/PulseDot.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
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
    timer_->setInterval(frameIntervalMs(size));
    connect(timer_, &QTimer::timeout, this, &PulseDot::frame);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        updateTimer();
        update();
    });
}

int PulseDot::frameIntervalMs(qreal size) {
    // The halo's radius runs from 0.55 to 1 of 1.1 × size over the period, eased out: its fastest
    // speed is about three times the mean.
    const double fastest = 3 * (1.1 * size * 0.45) / kPeriodSeconds; // pixels a second
    const double interval = fastest > 0 ? 1000.0 * 0.5 / fastest : 100.0;
    return int(std::clamp(interval, 33.0, 100.0));
}

std::pair<int, int> PulseDot::visibleHalo(const Halo& halo, qreal size) {
    // Half-pixel steps of the halo's radius and 1/64 steps of its opacity.
    return {int(std::lround(1.1 * size * halo.scale * 2)), int(std::lround(halo.opacity * 64))};
}

void PulseDot::frame() {
    if (visibleHalo(currentHalo(), size_) != painted_) update();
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
    painted_ = visibleHalo(halo, size_);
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

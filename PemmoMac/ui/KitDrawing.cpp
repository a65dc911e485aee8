#include "ui/KitDrawing.h"

#include <QPainter>
#include <QPen>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/FrameClock.h"

namespace pemmo {

namespace Color {

const AdaptiveColor& labelPrimary() {
    static const AdaptiveColor color(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
    return color;
}

const AdaptiveColor& labelSecondary() {
    static const AdaptiveColor color(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
    return color;
}

} // namespace Color

namespace Kit {

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void strokeInside(QPainter& painter, const QRectF& rect, const QColor& color, qreal width, bool circle) {
    if (color.alpha() == 0) return;
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    if (circle)
        painter.drawEllipse(inner);
    else
        painter.drawPath(capsule(inner));
    painter.restore();
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                            float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

void paintSpinner(QPainter& painter, const QPointF& centre, qreal diameter, const QColor& color, double seconds) {
    const qreal width = std::max(1.5, diameter / 8);
    const QRectF box(centre.x() - diameter / 2 + width / 2, centre.y() - diameter / 2 + width / 2,
                     diameter - width, diameter - width);
    const double turn = seconds - std::floor(seconds);
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt angles run counter-clockwise in 1/16 degrees; a negative span turns the arc clockwise.
    const int start = int(std::lround((90 - turn * 360) * 16));
    painter.drawArc(box, start, -270 * 16);
    painter.restore();
}

} // namespace Kit

AnimatedValue::AnimatedValue(QWidget* owner, qreal initial)
    : QObject(owner), owner_(owner), animation_(new QVariantAnimation(this)), value_(initial), target_(initial) {
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        owner_->update();
    });
    QObject::connect(animation_, &QVariantAnimation::finished, this, [this] {
        value_ = target_;
        owner_->update();
        if (onSettled) onSettled();
    });
}

bool AnimatedValue::isRunning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void AnimatedValue::animateTo(qreal target, const AnimationCurve& curve, bool reduceMotion) {
    if (target == target_ && (isRunning() || value_ == target)) return;
    if (reduceMotion || !owner_->isVisible() || FrameClock::isFixed() || curve.durationMs <= 0 ||
        std::isnan(target) || std::isnan(value_)) {
        jumpTo(target);
        return;
    }
    target_ = target;
    animation_->stop();
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setEasingCurve(curve.easing);
    animation_->setDuration(curve.durationMs);
    animation_->start();
}

void AnimatedValue::jumpTo(qreal value) {
    animation_->stop();
    value_ = value;
    target_ = value;
    owner_->update();
    if (onSettled) onSettled();
}

} // namespace pemmo

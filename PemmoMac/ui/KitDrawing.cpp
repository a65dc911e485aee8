#include "ui/KitDrawing.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTimeLine>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/FrameClock.h"

namespace pemmo {

namespace Color {

const AdaptiveColor& labelPrimary() {
    static const AdaptiveColor color(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
    return color;
}

const AdaptiveColor& labelSecondary() {
    // Black at half strength reads at under 4:1 on the light canvases and tinted strips; at 62 %
    // it keeps 4.5:1 on all of them.
    static const AdaptiveColor color(QColor(0, 0, 0, 158), QColor(255, 255, 255, 140));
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

bool capsuleContains(const QRect& rect, const QPoint& pos) {
    return capsule(QRectF(rect)).contains(QPointF(pos) + QPointF(0.5, 0.5));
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

namespace {

// One pass of a running-sum box blur along rows (or columns) of an 8-bit alpha image.
void kitBoxBlurPass(QImage& alpha, int r, bool vertical) {
    const int w = alpha.width(), h = alpha.height();
    const int lines = vertical ? w : h, length = vertical ? h : w;
    std::vector<int> in(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar& {
            return vertical ? alpha.scanLine(i)[line] : alpha.scanLine(line)[i];
        };
        for (int i = 0; i < length; ++i) in[size_t(i)] = at(i);
        int sum = 0;
        const int window = 2 * r + 1;
        for (int i = -r; i <= r; ++i) sum += in[size_t(std::clamp(i, 0, length - 1))];
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            sum += in[size_t(std::min(i + r + 1, length - 1))] - in[size_t(std::max(i - r, 0))];
        }
    }
}

} // namespace

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, const QPointF& offset) {
    if (color.alpha() == 0 || shape.isEmpty()) return;
    // Drawn at half resolution: a blur hides the difference and it costs a quarter.
    constexpr qreal scale = 0.5;
    const qreal margin = std::ceil(radius * 1.5) + 2;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage alpha(std::max(1, int(std::ceil(bounds.width() * scale))), std::max(1, int(std::ceil(bounds.height() * scale))),
                 QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    // Three box passes each way approach a Gaussian whose spread is about the radius.
    const int r = std::max(1, int(std::lround(radius * scale / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        kitBoxBlurPass(alpha, r, false);
        kitBoxBlurPass(alpha, r, true);
    }
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, alpha);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(bounds.translated(offset), tinted);
    painter.restore();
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
    : QObject(owner), owner_(owner), value_(initial), target_(initial) {}

bool AnimatedValue::isRunning() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void AnimatedValue::animateTo(qreal target, const AnimationCurve& curve, bool reduceMotion) {
    if (target == target_ && (isRunning() || value_ == target)) return;
    if (reduceMotion || !owner_->isVisible() || FrameClock::isFixed() || curve.durationMs <= 0 ||
        std::isnan(target) || std::isnan(value_)) {
        jumpTo(target);
        return;
    }
    target_ = target;
    // Made with the first move: most of the kit's values (a button's press, a row's hover) never
    // move in a run, and each would keep an animation object of its own.
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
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
    animation_->stop();
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setEasingCurve(curve.easing);
    animation_->setDuration(curve.durationMs);
    animation_->start();
}

void AnimatedValue::jumpTo(qreal value) {
    if (animation_) animation_->stop();
    value_ = value;
    target_ = value;
    owner_->update();
    if (onSettled) onSettled();
}

SteppedValue::SteppedValue(QWidget* owner, qreal initial, int durationMs, int stepMs)
    : QObject(owner), owner_(owner), line_(new QTimeLine(durationMs, this)), value_(initial), from_(initial),
      to_(initial) {
    line_->setEasingCurve(QEasingCurve::Linear);
    line_->setUpdateInterval(stepMs);
    QObject::connect(line_, &QTimeLine::valueChanged, this, [this](qreal t) {
        const qreal next = from_ + (to_ - from_) * t;
        if (next == value_) return;
        value_ = next;
        owner_->update();
    });
    QObject::connect(line_, &QTimeLine::finished, this, [this] {
        if (value_ == to_) return;
        value_ = to_;
        owner_->update();
    });
}

bool SteppedValue::isRunning() const {
    return line_->state() == QTimeLine::Running;
}

void SteppedValue::moveTo(qreal target, bool reduceMotion) {
    if (target == to_ && (isRunning() || value_ == target)) return;
    if (reduceMotion || !owner_->isVisible() || FrameClock::isFixed() || std::isnan(target) || std::isnan(value_)) {
        jumpTo(target);
        return;
    }
    line_->stop();
    from_ = value_;
    to_ = target;
    line_->setCurrentTime(0);
    line_->start();
}

void SteppedValue::jumpTo(qreal value) {
    line_->stop();
    const bool moved = value != value_;
    value_ = from_ = to_ = value;
    if (moved) owner_->update();
}

} // namespace pemmo

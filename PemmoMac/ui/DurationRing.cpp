#include "ui/DurationRing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

constexpr qreal kRingLineWidth = 2.5;

const AnimationCurve& ringLinearCurve() {
    static const AnimationCurve curve{QEasingCurve(QEasingCurve::Linear), 1000};
    return curve;
}

} // namespace

qreal DurationRing::arcFraction(double progress) {
    if (std::isnan(progress)) progress = 0;
    return std::max(0.01, std::min(progress, 1.0));
}

DurationRing::DurationRing(double progress, bool overtime, bool paused, qreal size, QWidget* parent)
    : QWidget(parent), progress_(progress), overtime_(overtime), paused_(paused), size_(size),
      arc_(new AnimatedValue(this, arcFraction(progress))) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DurationRing::setProgress(double progress) {
    progress_ = progress;
    arc_->animateTo(arcFraction(progress), ringLinearCurve(), ViewEnvironment::of(this).reduceMotion());
}

void DurationRing::setOvertime(bool overtime) {
    overtime_ = overtime;
    update();
}

void DurationRing::setPaused(bool paused) {
    paused_ = paused;
    update();
}

QSize DurationRing::sizeHint() const {
    // Room for the half of the stroke that lies outside the circle.
    const int side = int(std::ceil(size_ + kRingLineWidth));
    return QSize(side, side);
}

void DurationRing::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    // The stroke is centred on the circle of the frame's size, half of it outside.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Color::ink().opacity(0.1).resolve(env), kRingLineWidth));
    p.drawEllipse(frame);

    const QBrush arcBrush = overtime_ ? QBrush(Gradient::record(frame)) : QBrush(Gradient::accent(frame, env.appearance()));
    QPen arcPen(arcBrush, kRingLineWidth);
    arcPen.setCapStyle(Qt::RoundCap);
    p.setPen(arcPen);
    const qreal fraction = std::clamp(arc_->value(), 0.0, 1.0);
    if (fraction >= 1.0)
        p.drawEllipse(frame);
    else
        p.drawArc(frame, 90 * 16, -int(std::lround(fraction * 360 * 16)));

    const QPointF c = frame.center();
    p.setPen(Qt::NoPen);
    if (paused_) {
        Symbols::paint(p, QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11), QStringLiteral("pause.fill"), FontWeight::Semibold,
                       Color::textPrimary().resolve(env));
    } else {
        p.setBrush(Color::liveRed());
        p.drawEllipse(c, 4, 4);
    }
}

} // namespace pemmo

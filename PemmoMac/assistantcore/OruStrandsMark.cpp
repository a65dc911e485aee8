#include "assistantcore/OruStrandsMark.h"

#include <QDateTime>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace pemmo {

OruStrandsMark::OruStrandsMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &OruStrandsMark::frame);
}

double OruStrandsMark::referenceTime() {
    // 978307200 s separate the Unix epoch from 1 January 2001.
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

double OruStrandsMark::now() const { return now_ ? now_() : referenceTime(); }

void OruStrandsMark::setForm(std::optional<OruActivityForm> form) {
    if (form == form_) return;
    // The new shape grows out of whatever is on screen, a morph in progress included.
    const StrandPose showing = displayedPose();
    form_ = form;
    beginMorph(showing);
    updateTimer();
    update();
}

void OruStrandsMark::setMarkSize(double size) {
    size_ = std::max(0.0, size);
    updateGeometry();
    update();
}

void OruStrandsMark::setScale(double scale) {
    scale_ = scale;
    update();
}

void OruStrandsMark::setBleed(double bleed) {
    bleed_ = bleed;
    updateGeometry();
    update();
}

void OruStrandsMark::setStill(bool still) {
    still_ = still;
    if (still_) from_.reset();
    updateTimer();
    update();
}

void OruStrandsMark::setSpeaking(bool speaking) {
    speaking_ = speaking;
    updateTimer();
    update();
}

void OruStrandsMark::setTipOpacity(double opacity) {
    tipOpacity_ = opacity;
    update();
}

void OruStrandsMark::setStrandPalette(const QList<QColor>& colors) {
    palette_ = colors;
    update();
}

void OruStrandsMark::setReduceMotion(bool on) {
    reduceMotion_ = on;
    if (reduceMotion_) from_.reset();
    updateTimer();
    update();
}

void OruStrandsMark::setForeground(const QColor& color) {
    foreground_ = color;
    update();
}

void OruStrandsMark::setTimeSource(std::function<double()> now) { now_ = std::move(now); }

void OruStrandsMark::beginMorph(const StrandPose& start) {
    if (still_ || reduceMotion_) {
        from_.reset();
        return;
    }
    from_ = start;
    changedAt_ = now();
}

StrandPose OruStrandsMark::pose(double t) const {
    std::optional<StrandPose::Envelope> envelope;
    if (!form_ && speaking_) envelope = StrandPose::speakingEnvelope(t);
    const StrandPose target = StrandPose::make(form_, envelope, t);
    if (!from_) return target;
    return StrandPose::blend(*from_, target, (t - changedAt_) / StrandPose::kMorphSeconds);
}

bool OruStrandsMark::wantsAnimation() const {
    if (still_ || reduceMotion_) return false;
    return from_.has_value() || speaking_ || (form_ && form_->kind() != OruActivityForm::done);
}

StrandPose OruStrandsMark::displayedPose() const {
    if (wantsAnimation()) return pose(now());
    return StrandPose::make(form_, std::nullopt, StrandPose::kStillTime);
}

void OruStrandsMark::frame() {
    // A morph is forgotten a little after it has visibly ended; a newer morph restarts the wait.
    if (from_ && now() - changedAt_ >= StrandPose::kMorphClearSeconds) from_.reset();
    updateTimer();
    update();
}

void OruStrandsMark::updateTimer() {
    const bool run = isVisible() && wantsAnimation();
    if (run && !timer_.isActive()) timer_.start();
    else if (!run && timer_.isActive()) timer_.stop();
}

QSize OruStrandsMark::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * std::max(1.0, bleed_)));
    return {side, side};
}

OruStrandsMark::Style OruStrandsMark::style() const {
    Style s;
    s.radius = size_ * 0.5 * scale_;
    s.tipOpacity = tipOpacity_;
    s.palette = palette_;
    s.foreground = foreground_.value_or(palette().color(QPalette::WindowText));
    return s;
}

double OruStrandsMark::strokeWidth(double radius, double widthFactor) {
    return std::max(1.0, kStrokeFactor * radius * widthFactor);
}

void OruStrandsMark::draw(QPainter& painter, const QPointF& centre, const StrandPose& pose, const Style& style) {
    const double r = style.radius;
    const bool gradient = style.palette.size() == 5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < StrandPose::kStrands; ++i) {
        QPen pen;
        pen.setWidthF(strokeWidth(r, pose.width));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setMiterLimit(10);
        if (gradient) {
            QLinearGradient shading(centre + QPointF(-0.6 * r, -0.6 * r), centre + QPointF(0.6 * r, 0.6 * r));
            shading.setColorAt(0, style.palette.at(i));
            shading.setColorAt(i == 0 ? 0.55 : 0.5, style.palette.at(i + 1));
            shading.setColorAt(1, style.palette.at(i + 2));
            pen.setBrush(shading);
        } else {
            pen.setColor(style.foreground);
        }
        painter.setPen(pen);
        painter.setOpacity(pose.alpha[i] * (i == 2 ? style.tipOpacity : 1.0));
        QPainterPath path;
        const StrandPose::Strand& strand = pose.points[i];
        path.moveTo(centre + strand[0] * r);
        for (int j = 1; j < StrandPose::kPoints; ++j) path.lineTo(centre + strand[j] * r);
        painter.drawPath(path);
    }
    painter.restore();
}

void OruStrandsMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, QRectF(rect()).center(), displayedPose(), style());
}

void OruStrandsMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A mark that appears with a form grows out of the three resting bars.
    if (!event->spontaneous() && form_) beginMorph(StrandPose::make(std::nullopt, std::nullopt, 0));
    updateTimer();
}

void OruStrandsMark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void OruStrandsMark::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}

} // namespace pemmo

#include "panel/LiveCaret.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/FrameBeat.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

LiveCaret::LiveCaret(QColor tint, qreal height, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), height_(height), blink_(new BeatTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    // Back and forth forever, a step every frame beat (about 17 a second). The caret shows for as
    // long as a meeting is transcribed, and in a see-through panel each of its paints costs a
    // wake-up and a round trip to the display server: on the beat, the meter's steps and the
    // caption's push share its repaints instead of adding their own.
    connect(blink_, &BeatTimer::timeout, this, &LiveCaret::blinkStep);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &LiveCaret::refreshBlink);
}

qreal LiveCaret::blinkOpacity(qint64 ms) {
    static const QEasingCurve inOut(QEasingCurve::InOutQuad);
    constexpr qint64 kWayMs = 550;
    const qint64 at = ms % (2 * kWayMs);
    const qreal way = qreal(at < kWayMs ? at : 2 * kWayMs - at) / kWayMs;
    return kLitOpacity + (kDimOpacity - kLitOpacity) * inOut.valueForProgress(way);
}

void LiveCaret::blinkStep() {
    const qreal next = blinkOpacity(blinkStart_.elapsed());
    if (next == opacity_) return;
    opacity_ = next;
    update();
}

void LiveCaret::setTint(const QColor& tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    update();
}

void LiveCaret::setCaretHeight(qreal height) {
    if (qFuzzyCompare(height_, height)) return;
    height_ = height;
    setFixedSize(sizeHint());
    update();
}

bool LiveCaret::isBlinking() const { return blink_->isActive(); }

QSize LiveCaret::sizeHint() const { return QSize(int(std::ceil(kWidth)), std::max(1, int(std::ceil(height_)))); }

void LiveCaret::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = tint_;
    color.setAlphaF(float(color.alphaF() * opacity_));
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, height() - height_, kWidth, height_), 1, 1);
    painter.fillPath(bar, color);
}

void LiveCaret::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshBlink();
}

void LiveCaret::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshBlink();
}

void LiveCaret::refreshBlink() {
    const bool wanted = isVisible() && !ViewEnvironment::of(this).reduceMotion();
    if (wanted == isBlinking()) return;
    if (wanted) {
        blinkStart_.start();
        blink_->startRepeating();
        return;
    }
    blink_->stop();
    opacity_ = kLitOpacity;
    update();
}

} // namespace pemmo

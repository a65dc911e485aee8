#include "panel/LiveCaret.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimeLine>
#include <cmath>

#include "ui/ViewEnvironment.h"

namespace pemmo {

LiveCaret::LiveCaret(QColor tint, qreal height, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), height_(height), blink_(new QTimeLine(2 * 550, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    // Back and forth forever, one way per half of the time line's loop. The caret shows for as
    // long as a meeting is transcribed, and in a see-through panel each of its paints redraws
    // what lies under it: about 15 steps a second on a timer of its own look the same as a frame
    // at the screen's rate and cost a quarter of it.
    blink_->setLoopCount(0);
    blink_->setEasingCurve(QEasingCurve::Linear);
    blink_->setUpdateInterval(66);
    connect(blink_, &QTimeLine::valueChanged, this, [this](qreal t) {
        static const QEasingCurve inOut(QEasingCurve::InOutQuad);
        const qreal way = t < 0.5 ? 2 * t : 2 * (1 - t);
        opacity_ = kLitOpacity + (kDimOpacity - kLitOpacity) * inOut.valueForProgress(way);
        update();
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &LiveCaret::refreshBlink);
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

bool LiveCaret::isBlinking() const { return blink_->state() == QTimeLine::Running; }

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
        blink_->start();
        return;
    }
    blink_->stop();
    opacity_ = kLitOpacity;
    update();
}

} // namespace pemmo

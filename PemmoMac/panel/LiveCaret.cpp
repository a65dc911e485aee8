#include "panel/LiveCaret.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "ui/ViewEnvironment.h"

namespace pemmo {

LiveCaret::LiveCaret(QColor tint, qreal height, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), height_(height), blink_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    blink_->setStartValue(kLitOpacity);
    blink_->setEndValue(kDimOpacity);
    blink_->setDuration(550);
    blink_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(blink_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    // Back and forth forever: each run reverses the last.
    connect(blink_, &QVariantAnimation::finished, this, [this] {
        blink_->setDirection(blink_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        blink_->start();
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

bool LiveCaret::isBlinking() const { return blink_->state() == QAbstractAnimation::Running; }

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
        blink_->setDirection(QAbstractAnimation::Forward);
        blink_->start();
        return;
    }
    blink_->stop();
    opacity_ = kLitOpacity;
    update();
}

} // namespace pemmo

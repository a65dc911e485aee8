#include "panel/TailTicker.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "panel/LiveCaret.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

void easeTo(QVariantAnimation* animation, qreal from, qreal to, int durationMs, bool instant, qreal& shown) {
    if (instant || qFuzzyCompare(from + 1, to + 1)) {
        animation->stop();
        shown = to;
        return;
    }
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    animation->start();
}

} // namespace

TailTicker::TailTicker(QWidget* parent)
    : QWidget(parent), shiftAnimation_(new QVariantAnimation(this)), fadeAnimation_(new QVariantAnimation(this)),
      caret_(new LiveCaret(QColor(), 10, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    caret_->hide();
    // Ease-out curves: the push 0.38 s, the fade 0.25 s.
    shiftAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    fadeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(shiftAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownShift_ = v.toReal();
        placeCaret();
        update();
    });
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownFade_ = v.toReal();
        update();
    });
}

qreal TailTicker::shift(qreal available, qreal rowWidth) {
    if (!std::isfinite(available) || available <= 0 || !std::isfinite(rowWidth)) return 0;
    return std::min(available - rowWidth, qreal(0));
}

bool TailTicker::reduceMotion() const { return ViewEnvironment::of(this).reduceMotion(); }

void TailTicker::setLine(const QString& text, const QFont& font, const QColor& color,
                         const std::optional<QColor>& caretTint, qreal lineHeight) {
    // The panel passes the line again on every change of what it shows: the same line repaints nothing.
    if (text == text_ && font == font_ && color == color_ && caretTint == caretTint_ && qFuzzyCompare(lineHeight, lineHeight_))
        return;
    const bool sizeChanged = !qFuzzyCompare(lineHeight_, lineHeight);
    text_ = text;
    font_ = font;
    color_ = color;
    caretTint_ = caretTint;
    lineHeight_ = lineHeight;
    textWidth_ = QFontMetricsF(font_).horizontalAdvance(text_);
    rowWidth_ = textWidth_ + (caretTint_ ? kCaretSpacing + LiveCaret::kWidth : 0);
    if (caretTint_) {
        caret_->setTint(*caretTint_);
        caret_->setCaretHeight(0.68 * lineHeight_);
    }
    caret_->setVisible(caretTint_.has_value());
    if (sizeChanged) updateGeometry();
    retarget();
    update();
}

void TailTicker::retarget(bool atOnce) {
    const bool instant = atOnce || reduceMotion() || !isVisible();
    easeTo(shiftAnimation_, shownShift_, targetShift(), 380, instant, shownShift_);
    easeTo(fadeAnimation_, shownFade_, targetFade(), 250, instant, shownFade_);
    placeCaret();
}

void TailTicker::placeCaret() {
    if (!caretTint_) return;
    const QFontMetricsF metrics(font_);
    const qreal baseline = (lineHeight_ - metrics.height()) / 2 + metrics.ascent();
    const qreal x = shownShift_ + textWidth_ + kCaretSpacing;
    // Its bottom one pixel below the text's baseline.
    caret_->move(int(std::round(x)), int(std::round(baseline + 1 - caret_->height())));
}

QSize TailTicker::sizeHint() const { return QSize(int(std::ceil(rowWidth_)), int(std::ceil(lineHeight_))); }

QSize TailTicker::minimumSizeHint() const { return QSize(0, int(std::ceil(lineHeight_))); }

void TailTicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    retarget(true);
}

void TailTicker::paintEvent(QPaintEvent*) {
    if (text_.isEmpty() || width() <= 0 || height() <= 0) return;
    const qreal ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font_);
        p.setPen(color_);
        const QFontMetricsF metrics(font_);
        const qreal baseline = (lineHeight_ - metrics.height()) / 2 + metrics.ascent();
        p.drawText(QPointF(shownShift_, baseline), text_);
        if (shownFade_ > 0.01) {
            // Clear to opaque from the leading edge: the start of a pushed line fades out.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, shownFade_, 0);
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 255));
            p.fillRect(QRectF(0, 0, shownFade_, height()), fade);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace pemmo

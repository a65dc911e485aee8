#include "panel/TailTicker.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimeLine>
#include <cmath>

#include "panel/LiveCaret.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// Moves `shown` from where it is to `to` on `line` (whose value runs 0 → 1 on its curve), or at once.
void easeTo(QTimeLine* line, std::pair<qreal, qreal>& span, qreal to, int durationMs, bool instant, qreal& shown) {
    line->stop();
    if (instant || qFuzzyCompare(shown + 1, to + 1)) {
        shown = to;
        span = {to, to};
        return;
    }
    span = {shown, to};
    line->setDuration(durationMs);
    line->setCurrentTime(0);
    line->start();
}

// A new line arrives about once a second while people speak: the push and the fade step at about
// 25 frames a second on their own timers rather than on the screen-rate animation driver, since
// in the see-through panel every frame repaints the glass under the strip as well.
constexpr int kStepMs = 40;

} // namespace

TailTicker::TailTicker(QWidget* parent)
    : QWidget(parent), shiftAnimation_(new QTimeLine(380, this)), fadeAnimation_(new QTimeLine(250, this)),
      caret_(new LiveCaret(QColor(), 10, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    caret_->hide();
    // Ease-out curves: the push 0.38 s, the fade 0.25 s.
    for (QTimeLine* line : {shiftAnimation_, fadeAnimation_}) {
        line->setEasingCurve(QEasingCurve::OutCubic);
        line->setUpdateInterval(kStepMs);
    }
    connect(shiftAnimation_, &QTimeLine::valueChanged, this, [this](qreal t) {
        shownShift_ = shiftSpan_.first + (shiftSpan_.second - shiftSpan_.first) * t;
        placeCaret();
        update();
    });
    connect(fadeAnimation_, &QTimeLine::valueChanged, this, [this](qreal t) {
        shownFade_ = fadeSpan_.first + (fadeSpan_.second - fadeSpan_.first) * t;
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
    easeTo(shiftAnimation_, shiftSpan_, targetShift(), 380, instant, shownShift_);
    easeTo(fadeAnimation_, fadeSpan_, targetFade(), 250, instant, shownFade_);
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
    LayerKey key{text_, font_, color_, lineHeight_, shownShift_, shownFade_, size(), ratio};
    if (!layerFor_ || !(*layerFor_ == key)) {
        layerFor_ = std::move(key);
        ++lineRenders_;
        layer_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(ratio);
        layer_.fill(Qt::transparent);
        QPainter p(&layer_);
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
    painter.drawImage(QPointF(0, 0), layer_);
}

} // namespace pemmo

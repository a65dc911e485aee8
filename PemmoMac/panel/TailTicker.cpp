#include "panel/TailTicker.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "panel/LiveCaret.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kShiftMs = 380;
constexpr int kFadeMs = 250;

qreal outCubic(qreal t) {
    const qreal rest = 1 - t;
    return 1 - rest * rest * rest;
}

} // namespace

qreal TailTicker::Ease::at(qint64 ms) const {
    if (ms >= durationMs) return to;
    return from + (to - from) * outCubic(qreal(ms) / durationMs);
}

qint64 TailTicker::Ease::nextMove(qint64 ms, qreal quantum) const {
    const qreal now = at(ms);
    const qreal distance = to - from;
    if (ms >= durationMs || std::abs(to - now) <= quantum) return durationMs;
    // The progress p at which the value is one quantum further, and the time the curve reaches it.
    const qreal p = (now + std::copysign(quantum, distance) - from) / distance;
    const qreal t = 1 - std::cbrt(1 - p);
    return std::clamp<qint64>(qint64(std::ceil(t * durationMs)), ms + 1, durationMs);
}

QList<int> TailTicker::stepTimes(qreal distance, int durationMs, qreal quantum) {
    const Ease ease{0, distance, durationMs};
    QList<int> times;
    qint64 ms = 0;
    while (ms < durationMs) {
        ms = std::max<qint64>(ease.nextMove(ms, quantum), ms + kStepMs);
        times.append(int(ms));
    }
    return times;
}

// A new line arrives about once a second while people speak, and in the see-through panel every
// step repaints the glass under the strip as well: the push and the fade share one timer, armed
// for the next step that moves what is drawn (a new line is often only a pixel longer or shorter).
TailTicker::TailTicker(QWidget* parent)
    : QWidget(parent), stepper_(new BeatTimer(this)), caret_(new LiveCaret(QColor(), 10, this)), backdrop_(this) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    caret_->hide();
    connect(stepper_, &BeatTimer::timeout, this, &TailTicker::step);
}

QList<QGlyphRun> TailTicker::shape(const QString& text, const QFont& font, qreal* ascent, qreal* advance) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // From the left edge whatever the text's direction, as drawText at a point lays it out.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    *ascent = line.isValid() ? line.ascent() : 0;
    if (advance) *advance = line.isValid() ? line.horizontalAdvance() : 0;
    return layout.glyphRuns();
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
    // One shaping gives both the width and the glyphs every step of the push draws.
    glyphs_ = shape(text_, font_, &glyphAscent_, &textWidth_);
    ++shapings_;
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
    moveStart_.start();
    easeTo(shiftEase_, shownShift_, targetShift(), kShiftMs, instant);
    easeTo(fadeEase_, shownFade_, targetFade(), kFadeMs, instant);
    placeCaret();
    scheduleStep(0);
}

// Moves `shown` from where it is to `to` over `durationMs` from now, or at once.
void TailTicker::easeTo(Ease& ease, qreal& shown, qreal to, int durationMs, bool instant) {
    if (instant || qFuzzyCompare(shown + 1, to + 1)) {
        shown = to;
        ease = {to, to, 0};
        return;
    }
    ease = {shown, to, durationMs};
}

bool TailTicker::isMoving() const { return stepper_->isActive(); }

qreal TailTicker::quantum() const { return 0.25 / devicePixelRatioF(); }

void TailTicker::step() {
    const qint64 now = moveStart_.elapsed();
    shownShift_ = shiftEase_.at(now);
    shownFade_ = fadeEase_.at(now);
    placeCaret();
    update();
    scheduleStep(now);
}

void TailTicker::scheduleStep(qint64 now) {
    qint64 next = -1;
    for (const Ease* ease : {&shiftEase_, &fadeEase_})
        if (now < ease->durationMs) {
            const qint64 due = ease->nextMove(now, quantum());
            next = next < 0 ? due : std::min(next, due);
        }
    if (next < 0) {
        stepper_->stop();
        return;
    }
    // The first beat at or after the step's time: the last step then lands on the end.
    stepper_->start(int(std::max<qint64>(next - now, kStepMs)), BeatTimer::Rounding::later);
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

void TailTicker::hideEvent(QHideEvent* event) {
    backdrop_.clear();
    QWidget::hideEvent(event);
}

void TailTicker::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    backdrop_.draw(painter);
    if (text_.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    LayerKey key{text_, font_, color_, lineHeight_, shownShift_, shownFade_, size(), ratio};
    if (!layerFor_ || !(*layerFor_ == key)) {
        layerFor_ = std::move(key);
        ++lineRenders_;
        // Each step of a push draws the line again at the same size: the picture is reused.
        if (layer_.size() != size() * ratio || layer_.devicePixelRatio() != ratio) {
            layer_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            layer_.setDevicePixelRatio(ratio);
        }
        layer_.fill(Qt::transparent);
        QPainter p(&layer_);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font_);
        p.setPen(color_);
        const QFontMetricsF metrics(font_);
        const qreal baseline = (lineHeight_ - metrics.height()) / 2 + metrics.ascent();
        const QPointF origin(shownShift_, baseline - glyphAscent_);
        for (const QGlyphRun& run : std::as_const(glyphs_)) p.drawGlyphRun(origin, run);
        if (shownFade_ > 0.01) {
            // Clear to opaque from the leading edge: the start of a pushed line fades out.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, shownFade_, 0);
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 255));
            p.fillRect(QRectF(0, 0, shownFade_, height()), fade);
        }
    }
    painter.drawImage(QPointF(0, 0), layer_);
}

} // namespace pemmo

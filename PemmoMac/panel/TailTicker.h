#pragma once
// One line of text that keeps its end in view: a line wider than the space it is given is pushed
// left so that its last words (and the typing caret, when there is one) touch the right edge,
// and its start fades out over the leading 26 pixels. The push and the fade ease out (0.38 s and
// 0.25 s) and apply at once under Reduce Motion. Text changes never animate.
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include "ui/FrameBeat.h"
#include "ui/KeptBackdrop.h"

namespace pemmo {

class LiveCaret;

class TailTicker final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCaretSpacing = 3;
    static constexpr qreal kFadeWidth = 26;

    TailTicker(QWidget* parent = nullptr);

    void setLine(const QString& text, const QFont& font, const QColor& color, const std::optional<QColor>& caretTint,
                 qreal lineHeight);
    const QString& text() const { return text_; }
    const QColor& color() const { return color_; }
    const QFont& font() const { return font_; }
    bool hasCaret() const { return caretTint_.has_value(); }
    LiveCaret* caret() const { return caret_; }

    // The horizontal push of a row of `rowWidth` in `available`: min(available − rowWidth, 0);
    // 0 when the available width is not a positive finite number or the row's is not finite.
    static qreal shift(qreal available, qreal rowWidth);
    static bool overflows(qreal shift) { return shift < -0.5; }

    // The row's measured width (text, and caret when shown) and the push and fade aimed at now.
    qreal rowWidth() const { return rowWidth_; }
    qreal targetShift() const { return shift(width(), rowWidth_); }
    qreal targetFade() const { return overflows(targetShift()) ? kFadeWidth : 0; }
    // What is drawn now (equal to the targets once the ease-outs end).
    qreal shownShift() const { return shownShift_; }
    qreal shownFade() const { return shownFade_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How many times the picture under the line was made, for tests.
    int backdropRenders() const { return backdrop_.renders(); }
    // How many times the line itself was drawn (not the paints that reused it), for tests.
    int lineRenders() const { return lineRenders_; }
    // How many times a line was shaped (once per new text or font), for tests.
    int shapings() const { return shapings_; }
    // The glyphs of `text` in `font` as one unwrapped line from the left, the line's ascent and its
    // advance (its width as QFontMetricsF measures it): drawn at (x, baseline − ascent) they show
    // what QPainter::drawText(QPointF(x, baseline), text) shows.
    static QList<QGlyphRun> shape(const QString& text, const QFont& font, qreal* ascent, qreal* advance = nullptr);
    // Whether the push or the fade is still easing.
    bool isMoving() const;

    // When an ease-out over `distance` pixels in `durationMs` is stepped (ms from its start; the
    // last lands on the end, at `durationMs` or less than kStepMs after): a step only where the
    // drawn value has moved by `quantum` or more since the last, and never closer than kStepMs,
    // one frame beat (ui/FrameBeat.h). Text lands on quarter pixels, so a one-pixel push takes a
    // few steps and a long one a step a beat.
    static constexpr int kStepMs = BeatTimer::kIntervalMs;
    static QList<int> stepTimes(qreal distance, int durationMs, qreal quantum);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A new line eases to its push and fade; a new width (a layout change) applies at once.
    void retarget(bool instant = false);
    void placeCaret();
    bool reduceMotion() const;

    QString text_;
    QFont font_;
    QColor color_;
    std::optional<QColor> caretTint_;
    qreal lineHeight_ = 18;
    qreal textWidth_ = 0;
    qreal rowWidth_ = 0;
    qreal shownShift_ = 0;
    qreal shownFade_ = 0;
    // The push and the fade ease out together from `moveStart_`, stepped by one single-shot
    // timer armed for when the next of them moves visibly (see stepTimes()).
    struct Ease {
        qreal from = 0;
        qreal to = 0;
        int durationMs = 0;
        qreal at(qint64 ms) const;
        // The first time after `ms` at which the value has moved `quantum` past its value at `ms`
        // (durationMs when it never does).
        qint64 nextMove(qint64 ms, qreal quantum) const;
    };
    void easeTo(Ease& ease, qreal& shown, qreal to, int durationMs, bool instant);
    void step();
    void scheduleStep(qint64 now);
    qreal quantum() const;
    Ease shiftEase_;
    Ease fadeEase_;
    QElapsedTimer moveStart_;
    BeatTimer* stepper_;
    LiveCaret* caret_;
    // The line as last drawn, with what it was drawn from. The caret blinks over the line on every
    // frame beat; each of its paints repaints the line under its few pixels, which then only
    // copies them from here (over its kept backdrop) instead of laying out and fading it again.
    struct LayerKey {
        QString text;
        QFont font;
        QColor color;
        qreal lineHeight = 0;
        qreal shift = 0;
        qreal fade = 0;
        QSize size;
        qreal ratio = 0;
        bool operator==(const LayerKey&) const = default;
    };
    QImage layer_;
    std::optional<LayerKey> layerFor_;
    int lineRenders_ = 0;
    int shapings_ = 0;
    // The line shaped once per text and font: each step of the push draws these glyphs at the new
    // offset (exactly what drawing the text there draws) instead of shaping the words again.
    QList<QGlyphRun> glyphs_;
    qreal glyphAscent_ = 0;
    // The strip's glass under the line: a step of the push repaints the line alone (see
    // ui/KeptBackdrop.h).
    KeptBackdrop backdrop_;
};

} // namespace pemmo

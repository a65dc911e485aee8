#pragma once
// Drawing helpers the kit's controls share: capsules, the label colours of the desktop's text,
// a value that eases toward a target on one of the kit's curves, a meter's value that steps toward
// its target at a low rate, and the small spinner.
#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <functional>

#include "ui/AdaptiveColor.h"
#include "ui/Tokens.h"

class QPainter;
class QTimeLine;
class QVariantAnimation;
class QWidget;

namespace pemmo {

namespace Color {
// The desktop's primary and secondary label colours (ink at 85 % and about half strength).
const AdaptiveColor& labelPrimary();
const AdaptiveColor& labelSecondary();
} // namespace Color

namespace Kit {

// A rounded rectangle whose radius is half its shorter side.
QPainterPath capsule(const QRectF& rect);
// Whether the pixel at `pos` (its centre) lies in the capsule filling `rect`: a capsule button's
// hit area.
bool capsuleContains(const QRect& rect, const QPoint& pos);
// A circle's outline stroked `width` inside `rect`'s edge.
void strokeInside(QPainter& painter, const QRectF& rect, const QColor& color, qreal width, bool circle);
// Channel-wise a + (b − a) × t, alpha included.
QColor mix(const QColor& a, const QColor& b, qreal t);
inline qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }
// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, qreal opacity);

// A soft shadow of `shape`: its silhouette in `color`, blurred over about `radius` and moved by
// `offset`, drawn under whatever is painted next.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, const QPointF& offset);

// The small indeterminate progress indicator: a three-quarter arc turning once a second, drawn
// at `seconds` on the frame clock.
void paintSpinner(QPainter& painter, const QPointF& centre, qreal diameter, const QColor& color, double seconds);
inline constexpr qreal kSpinnerDiameter = 14;

} // namespace Kit

// A number a widget draws with that moves to a new target on one of the kit's curves, repainting
// the widget as it goes. It jumps instead under Reduce Motion, while the widget is not visible
// (nothing to animate yet) and while the frame clock is fixed (a still picture shows the settled
// state).
class AnimatedValue final : public QObject {
public:
    AnimatedValue(QWidget* owner, qreal initial);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    bool isRunning() const;
    void animateTo(qreal target, const AnimationCurve& curve, bool reduceMotion);
    void jumpTo(qreal value);

    // Called when the value has reached its target (at the end of an animation, or on a jump).
    std::function<void()> onSettled;

private:
    QWidget* owner_;
    QVariantAnimation* animation_ = nullptr;
    qreal value_;
    qreal target_;
};

// A number a small live indicator draws (a level meter's lit bars) that moves linearly to a new
// target over `durationMs` in steps `stepMs` apart on a timer of its own, repainting its owner at
// each step. Levels change a few times a second for as long as a meeting records, so a change
// costs a handful of paints and nothing runs between changes: no animation driver ticking at the
// screen's rate. It jumps under Reduce Motion, while the owner is not visible and while the frame
// clock is fixed.
class SteppedValue final : public QObject {
public:
    SteppedValue(QWidget* owner, qreal initial, int durationMs = 120, int stepMs = 40);

    qreal value() const { return value_; }
    qreal target() const { return to_; }
    bool isRunning() const;
    void moveTo(qreal target, bool reduceMotion);
    void jumpTo(qreal value);
    // The steps' time line (for a test to hold or move it).
    QTimeLine* timeLine() const { return line_; }

private:
    QWidget* owner_;
    QTimeLine* line_;
    qreal value_;
    qreal from_;
    qreal to_;
};

} // namespace pemmo

#pragma once
// The round qualification gauge: a faint full circle, over it the covered part of the circle in
// the palette colour from the top, clockwise, and the percentage in the middle. The arc's fraction
// is the percentage limited to 0…100; the number shows the percentage as given. A change eases
// out over 0.7 s (jumps under Reduce Motion). Main thread.
#include <QWidget>

namespace pemmo {

class AnimatedValue;

class CoverageRing final : public QWidget {
    Q_OBJECT

public:
    CoverageRing(int percent, qreal size, QWidget* parent = nullptr);

    int percent() const { return percent_; }
    void setPercent(int percent);
    // The arc's share of the circle for `percent`: 0…1.
    static qreal fraction(int percent);
    // The share drawn now (moves toward fraction(percent()) while animating).
    qreal drawnFraction() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_;
    qreal size_;
    AnimatedValue* drawn_;
};

} // namespace pemmo

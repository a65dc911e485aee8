#pragma once
// A short burst of small coloured squares thrown out from the centre of the space it is given and
// falling, played where something has just been finished. It draws for `duration` seconds from its
// start on the frame clock and then draws nothing (its timer stops) until the host removes it.
// Under Reduce Motion it draws nothing at all. Decorative: it ignores the mouse and has no name.
#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <vector>

#include "ui/AdaptiveColor.h"

namespace pemmo {

class FrameTicker;

class ConfettiBurst final : public QWidget {
    Q_OBJECT

public:
    struct Piece {
        QPointF centre;
        qreal side = 0;
        qreal rotation = 0; // radians
        qreal opacity = 0;
        int colorIndex = 0;
    };

    // A burst of 12 pieces for 0.6 s over 40 points, starting now, in the current palette's
    // primary and accent and the success and warning colours (the palette is read once, here).
    explicit ConfettiBurst(QWidget* parent = nullptr);

    int count = 12;
    double duration = 0.6;
    qreal spread = 40;
    std::vector<AdaptiveColor> colors;

    // The moment the burst began, on the frame clock.
    double start() const { return start_; }
    void setStart(double seconds);

    // The fan of piece `index` of `count`: an even spread with a fixed jitter of up to half a radian.
    static double direction(int index, int count);
    static qreal reach(int index, qreal spread);
    static qreal side(int index);
    // Where every piece is at progress `progress` (0 at the start, 1 at the end) in a canvas of
    // `size`; empty outside [0, 1) and for no pieces.
    static std::vector<Piece> piecesAt(double progress, const QSizeF& size, int count, qreal spread, int colorCount);

    // The progress now (elapsed / duration).
    double progress() const;
    bool isTicking() const;

    QSize sizeHint() const override { return QSize(120, 120); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double start_;
    FrameTicker* ticker_;
};

} // namespace pemmo

#pragma once
// A coloured dot with a halo that grows and fades every 1.6 s, signalling something live. Under
// Reduce Motion, or when not animating, the halo stands still at its starting size.
//
// The pulse repaints only when the halo would look different: frames come as often as the halo's
// edge moves half a pixel at its fastest (a small dot needs far fewer than a large one), and a
// frame whose halo rounds to the one on screen (the slow end of the ease) paints nothing.
#include <QWidget>
#include <utility>

#include "ui/AdaptiveColor.h"

class QTimer;

namespace pemmo {

class PulseDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kPeriodSeconds = 1.6;
    struct Halo {
        qreal scale = 0.55;
        qreal opacity = 0.9;
    };
    // The halo at `seconds` into the pulse (repeating every period, eased out, never reversing).
    static Halo haloAt(double seconds);

    PulseDot(AdaptiveColor color, qreal size, bool animating, QWidget* parent = nullptr);

    bool isPulsing() const;
    Halo currentHalo() const;
    // The pulse's frame interval for a dot of `size` points: 33 to 100 ms.
    static int frameIntervalMs(qreal size);
    // The halo as drawn: scale and opacity rounded to what a frame can show for a dot of `size`.
    static std::pair<int, int> visibleHalo(const Halo& halo, qreal size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();
    void frame();

    AdaptiveColor color_;
    qreal size_;
    bool animating_;
    QTimer* timer_;
    std::pair<int, int> painted_{-1, -1}; // visibleHalo() of the last paint
};

} // namespace pemmo

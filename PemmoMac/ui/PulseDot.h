#pragma once
// A coloured dot with a halo that grows and fades every 1.6 s, signalling something live. Under
// Reduce Motion, or when not animating, the halo stands still at its starting size.
#include <QWidget>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    AdaptiveColor color_;
    qreal size_;
    bool animating_;
    QTimer* timer_;
};

} // namespace pemmo

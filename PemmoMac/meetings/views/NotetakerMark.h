#pragma once
// The notetaker's mark: a rounded tile in the accent with the notetaker symbol; while animating,
// a halo breathes out behind it every 2.2 s and its shadow is stronger.
#include <QWidget>

#include "ui/AdaptiveColor.h"


namespace pemmo {

class EndlessAnimation;

class NotetakerMark final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kBreathSeconds = 2.2;
    struct Halo {
        qreal scale = 0.6;
        qreal opacity = 0.9;
        bool operator==(const Halo&) const = default;
    };
    // The halo at `seconds` into the breath (repeating, eased out, never reversing).
    static Halo haloAt(double seconds);

    // `size`: the tile's edge; `tint`: the tile's upper-left end, the halo and the shadow.
    NotetakerMark(qreal size, bool animating, AdaptiveColor tint, QWidget* parent = nullptr);

    bool isAnimating() const { return animating_; }
    // Whether the halo is drawn (animating and motion allowed).
    bool showsHalo() const;
    // Whether the breath is running now (shown, motion allowed, the frame clock free).
    bool isBreathing() const;
    qreal shadowOpacity() const { return animating_ ? 0.45 : 0.2; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    bool animating_;
    AdaptiveColor tint_;
    EndlessAnimation* breath_;
};

} // namespace pemmo

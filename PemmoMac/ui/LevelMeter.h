#pragma once
// A tiny five-bar audio level (microphone or meeting audio): bar i lights once the level reaches
// (i + 1) / 5 − 0.1, so 0.1 lights one bar and 0.9 all five; a level that is not a number lights
// none.
#include <QWidget>

#include "ui/AdaptiveColor.h"

namespace pemmo {

class SteppedValue;

class LevelMeter final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBars = 5;
    static int litBars(float level);
    static bool isLit(float level, int bar);
    // 4, 6, 8, 10, 12.
    static qreal barHeight(int bar) { return 4 + 2 * bar; }

    LevelMeter(float level, AdaptiveColor tint, QWidget* parent = nullptr);

    float level() const { return level_; }
    void setLevel(float level);
    // The bars lit now (follows the level over 0.12 s in a few steps unless Reduce Motion is on).
    int shownBars() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float level_;
    AdaptiveColor tint_;
    SteppedValue* shown_;
};

} // namespace pemmo

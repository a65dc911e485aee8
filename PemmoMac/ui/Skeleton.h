#pragma once
// Loading placeholders. A Skeleton is a rounded block in faint ink with a light band sweeping
// across it every 1.8 s while it is shown (a plain block under Reduce Motion); SkeletonRows is a
// column of placeholder list rows (a round mark and two text lines each) named for accessibility
// as a whole.
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/AdaptiveColor.h"

namespace pemmo {

class FrameTicker;

class Skeleton final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kSweepSeconds = 1.8;

    // Without a width the block spans the width it is offered.
    Skeleton(std::optional<qreal> width, qreal height, qreal radius, QWidget* parent = nullptr);

    std::optional<qreal> fixedWidth() const { return width_; }
    // Whether the band is sweeping (shown and Reduce Motion off).
    bool isSweeping() const;
    // The band's left edge as a fraction of the block's width at `seconds` into the sweep: from
    // −0.6 (wholly left, clipped away) to 1 (wholly right).
    static qreal bandOffset(double seconds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<qreal> width_;
    qreal height_;
    qreal radius_;
    bool swept_ = false; // has come on screen
    FrameTicker* ticker_;
};

class SkeletonRows final : public QWidget {
    Q_OBJECT

public:
    // `rows` below 0 counts as 0.
    SkeletonRows(int rows, const QString& label, QWidget* parent = nullptr);

    int rowCount() const { return rows_; }
    // The widths of row `index`'s two text lines: 190/110 for even rows, 150/130 for odd ones.
    static std::pair<qreal, qreal> lineWidths(int index);
    // The rows' backing colour (before its 0.65 opacity): white in light, a dark tint of the
    // workspace primary in dark.
    static AdaptiveColor rowColor();

private:
    int rows_;
};

} // namespace pemmo

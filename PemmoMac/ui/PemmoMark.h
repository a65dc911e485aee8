#pragma once
// The product's mark: a ring with two slanted bars inside, the second shorter, drawn in one colour
// on an 18-unit square scaled to any size. The status item's icon and the brand headers share this
// drawing. As a view it is drawn in the workspace accent of the palette in force, or in one given
// colour (monochrome).
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>

class QPainter;

namespace pemmo {

// Draws the mark filling the square `rect` in `colour`. The ring is at least `minRingWidth`
// device pixels wide (at tray sizes a hairline ring would vanish).
void paintPemmoMark(QPainter& painter, const QRectF& rect, const QColor& colour, qreal minRingWidth = 1.0);

class PemmoMark final : public QWidget {
    Q_OBJECT

public:
    explicit PemmoMark(qreal size, std::optional<QColor> monochrome = std::nullopt, QWidget* parent = nullptr);

    qreal markSize() const { return size_; }
    const std::optional<QColor>& monochrome() const { return monochrome_; }
    // The colour drawn now: the monochrome colour, else the accent for this view's appearance.
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    std::optional<QColor> monochrome_;
};

} // namespace pemmo

#pragma once
// The outline of a surface docked under the camera-housing band: a flat neck as wide as the band
// at the top, shoulders that curve out 12 pt below it, and a body with rounded lower corners. At
// least 24 pt stay on each side of the neck; the corner radius is at most half the height and 24.
// With no housing width (a screen without a camera housing) the outline is a plain rounded shape.
// Coordinates are the widget's: origin top-left, y down.
#include <QPainterPath>
#include <QRectF>

namespace pemmo {

class CompanionDockShape {
public:
    static constexpr qreal kShoulderDepth = 12;
    static constexpr qreal kSideAllowance = 24;
    static constexpr qreal kMaxCornerRadius = 24;

    explicit CompanionDockShape(qreal cameraWidth) : cameraWidth_(cameraWidth) {}

    qreal cameraWidth() const { return cameraWidth_; }
    // The outline in `rect`, all curves quadratic.
    QPainterPath path(const QRectF& rect) const;

private:
    qreal cameraWidth_;
};

} // namespace pemmo

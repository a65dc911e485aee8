#pragma once
// Where a floating surface docks at the top of a screen. Desktops have no camera housing, so the
// primary screen answers a zero-height band at its top centre that stands in for one: the panels
// that dock under a housing dock at the top centre there and float on every other screen.
#include <QRectF>
#include <optional>

class QScreen;

namespace pemmo {

// Width of the stand-in band, the width a docked surface gives its housing.
inline constexpr qreal kCameraHousingWidth = 180;

// The band (180 wide, 0 high, centred on the top edge of the screen's geometry) on the primary
// screen; none on any other screen and for a null screen.
std::optional<QRectF> cameraHousingRect(const QScreen* screen);

} // namespace pemmo

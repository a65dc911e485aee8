#pragma once
// What an XEmbed tray says about the panel it sits on: the colours it publishes on its manager
// window (_NET_SYSTEM_TRAY_COLORS: foreground, error, warning and success, 16 bits a channel),
// which trays set so that icons can be drawn in the panel's own ink. Main thread; a few round
// trips to the X server, so read on a change of appearance, not while painting.
#include <QColor>
#include <QRect>
#include <optional>

namespace pemmo {

// The foreground colour of the tray on the first screen; none without X11, without a tray, or
// when the tray publishes no colours.
std::optional<QColor> x11TrayForeground();

// The panel's own colour beside an icon docked at `iconGeometry` (screen pixels): the commonest
// pixel of the one-pixel frame around it, read from the screen. A tray that publishes no colours
// still shows its background there. None without X11 or when the screen cannot be read.
std::optional<QColor> x11PanelColourAround(const QRect& iconGeometry);

} // namespace pemmo

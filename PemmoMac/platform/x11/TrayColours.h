#pragma once
// What an XEmbed tray says about the panel it sits on: the colours it publishes on its manager
// window (_NET_SYSTEM_TRAY_COLORS: foreground, error, warning and success, 16 bits a channel),
// which trays set so that icons can be drawn in the panel's own ink. Main thread; a few round
// trips to the X server, so read on a change of appearance, not while painting.
#include <QColor>
#include <optional>

namespace pemmo {

// The foreground colour of the tray on the first screen; none without X11, without a tray, or
// when the tray publishes no colours.
std::optional<QColor> x11TrayForeground();

} // namespace pemmo

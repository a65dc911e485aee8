#pragma once
// The colour roles and text sizes every tab of the meeting panel draws with, in one place so the
// tabs agree: the workspace accent, the theme accent, important, failure, and the primary,
// secondary, tertiary and wash inks, the last three stronger while Increase Contrast is on. Each
// role is read at use from the current palette and the given environment, so a palette change or
// a contrast change shows at the next paint.
#include <QColor>

#include "panelmodel/HUDPrefs.h"

namespace pemmo {

class ViewEnvironment;

namespace PanelStyle {

// The current palette's primary colour, opaque, straight from its hex value (84CC16 by default).
QColor accent();
QColor themeAccent(const ViewEnvironment& environment);
QColor important(const ViewEnvironment& environment);
QColor failure(const ViewEnvironment& environment);
QColor primaryText(const ViewEnvironment& environment);
// Ink at 76 % (90 % with Increase Contrast).
QColor secondaryText(const ViewEnvironment& environment);
// Ink at 65 % (82 % with Increase Contrast).
QColor tertiaryText(const ViewEnvironment& environment);
// Ink at 5 %.
QColor wash(const ViewEnvironment& environment);

// 0.82 compact, 1.0 regular, 1.35 large.
double sizeFactor(HUDPrefs::Size size);
// max(round(base × factor), floor), halves away from zero.
int textSize(double base, int floor, HUDPrefs::Size size);

} // namespace PanelStyle

} // namespace pemmo

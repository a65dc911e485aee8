#pragma once
// The call views' colours, shared by the phone and the Meet: the answer green, the hang-up red,
// the accent wash behind call controls and the call surface.
#include <QColor>

#include "ui/AdaptiveColor.h"

namespace pemmo::Color {

// Answer and join (the deep success green).
QColor callGreenColor();
// Hang up, decline and leave; also a chosen destructive outcome.
QColor callRedColor();
// The workspace accent at 14 %: behind call controls and as a thin edge.
AdaptiveColor callWashColor();
// Light sRGB (237, 241, 239), dark (24, 32, 41).
AdaptiveColor callSurfaceColor();

} // namespace pemmo::Color

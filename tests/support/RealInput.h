#pragma once
// Input as a person gives it, through the X server (xdotool): it reaches whichever window is
// under the pointer or holds the keyboard, another process's included.
#include <QPoint>
#include <QStringList>

namespace pemmo::test {

// Runs xdotool with `arguments`; whether it ran and succeeded.
bool xdotool(const QStringList& arguments);
// Moves the pointer to `global` (screen pixels) and clicks the first button there.
bool clickAt(const QPoint& global);

} // namespace pemmo::test

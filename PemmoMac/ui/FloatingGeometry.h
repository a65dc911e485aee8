#pragma once
// A floating window's frame (the status popover, the command bar, the meeting panel, the ring
// panel). On X11 it goes where it is asked. A Wayland compositor places every window itself, and a
// tiling one tiles a window whose size may change; equal least and greatest sizes are what tiling
// compositors read as a window that floats (sway floats it without a frame, centred on the output
// in focus). There the window keeps a fixed size that follows every change of its frame, and its
// place is the compositor's. Main thread only.
class QRect;
class QSize;
class QWidget;

namespace pemmo {

// False where the compositor places the windows (Qt runs on Wayland).
bool floatingWindowsPlaceThemselves();
// Moves and sizes `window` where it may place itself; elsewhere sizes it, as its fixed size.
void setFloatingGeometry(QWidget* window, const QRect& frame);
// Sizes `window` where it stands (its place untouched), as its fixed size where the compositor
// places it.
void setFloatingSize(QWidget* window, const QSize& size);

} // namespace pemmo

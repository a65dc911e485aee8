#pragma once
// What embedding another process's window into one of ours needs of the X server: waiting until
// it has carried out what we asked (a reparent must be done before the other process maps the
// window, or the window manager would take it as a window of its own), and handing the keyboard
// back to our window (the window manager moves it only between top-level windows, and an
// embedded window that took it is a child of ours). Main thread; nothing off X11.
#include <QtGui/qwindowdefs.h>

namespace pemmo {

// Flushes our requests and waits for the server's answer to a query sent after them.
void x11WaitForServer();
// Gives the keyboard to `window` (a window of ours) unless the keyboard is already there.
void x11FocusWindow(WId window);
// Tells `window` (embedded in one of ours, its own program's top-level as far as it knows) where
// it is on the screen, as a window manager tells a window it has moved (a synthetic
// ConfigureNotify in root coordinates): moving our window does not move it within its parent, so
// it would not hear of it, and its program places pop-ups by that position.
void x11TellPosition(WId window, int x, int y, int width, int height);

} // namespace pemmo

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

} // namespace pemmo

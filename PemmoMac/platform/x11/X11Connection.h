#pragma once
// The application's own X connection (the one Qt opened) and what the X11 layer asks of it
// repeatedly: the root window and interned atoms. Internal to the X11 layer; main thread only.
#include <xcb/xcb.h>

namespace pemmo {

// Qt's X connection; null when the application does not run on X11 (offscreen, Wayland).
xcb_connection_t* x11ApplicationConnection();

// The first screen's root window; XCB_WINDOW_NONE when the server reports no screen.
xcb_window_t x11RootWindow(xcb_connection_t* connection);

// The atom named `name` on `connection`, interned on first use and remembered after that, so that
// repeated calls cost no round trip. XCB_ATOM_NONE when the server does not answer (not remembered).
xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name);

} // namespace pemmo

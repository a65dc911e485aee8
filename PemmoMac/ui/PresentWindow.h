#pragma once
// Bringing a window of ours forward, as every path that opens one does (menus, links, buttons, the
// status item, a second launch). A minimized window is restored first: on X11 a window manager
// unmaps an iconified window, and Qt holds an activation request for an unmapped window until it
// maps again, so show, raise and activate alone leave it minimized for good (as after "Minimize
// Pemmo Windows"). Restoring keeps a maximized or full-screen window so.
//
// Main thread only.
class QWidget;

namespace pemmo {

// Restores `window` when minimized, shows it, raises it and gives it the focus.
void presentWindow(QWidget& window);

} // namespace pemmo

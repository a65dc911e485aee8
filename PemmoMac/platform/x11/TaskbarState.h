#pragma once
// Whether a top-level window shows in the taskbar and the pager: the EWMH states
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. A mapped window asks the window manager
// (a client message to the root window); a window not mapped yet carries the states in its own
// _NET_WM_STATE, which the window manager reads when it maps it. Qt keeps states it does not manage
// itself when it maps a window.
#include <QtGlobal>

class QWindow;

namespace pemmo {

// Sets or clears both states on `window`. False when there is nothing to do it on: not X11, or no
// native window yet.
bool setSkipTaskbar(QWindow* window, bool skip);

// Puts `window` on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF): asked of the window manager
// when mapped, carried as the window's own property before. False when not X11 or no native window.
bool setOnAllDesktops(QWindow* window);

} // namespace pemmo

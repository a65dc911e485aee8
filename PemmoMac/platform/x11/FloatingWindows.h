#pragma once
// A floating panel's standing with the window manager, its place on the screen, and keyboard focus
// handed between clients.
//
// Pinning: the panel shows on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY),
// above other windows and in neither taskbar nor pager. A window manager forgets these when a
// window is withdrawn, so they are set again before every show: on a window not mapped yet they go
// into its own properties, which the window manager reads when it maps it.
//
// Place: what the server holds now, read with a round trip, and a move asked of it directly, for a
// window whose toolkit learned its place from an event that was stale by the time it was read.
//
// Focus: the active window is the root's _NET_ACTIVE_WINDOW, whichever client owns it; giving
// focus back is a _NET_ACTIVE_WINDOW request with source 2 (a pager acting for the user), which
// window managers honour without focus-stealing checks.
//
// Everything answers false or none when the application does not run on X11. Main thread only.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

class QWindow;

namespace pemmo {

// Sets the pinned standing on `window` (its native window is created when missing).
bool pinFloatingWindow(QWindow* window);

// Whether a window's opacity can be set on this platform: X11 has it; Qt's Wayland platform has
// none and warns on every attempt, so fades there show the window at once.
bool windowOpacityApplies();

// The window that has the keyboard focus now, any client's; none when no window has it.
std::optional<quint32> activeWindowId();
// The process that owns `id`, as the window's _NET_WM_PID names it; none when it names none.
std::optional<qint64> windowProcessId(quint32 id);
// Whether `id` is still a window on the server.
bool windowExists(quint32 id);
// Asks the window manager to give `id` the focus. False when the window is gone.
bool activateWindowId(quint32 id);

// Where window `id` stands on the screen as the server has it now (root coordinates, its
// own border excluded): a round trip, so the answer is never an event that is still on its way.
std::optional<QRect> windowFrameOnScreen(quint32 id);
// Asks for `window` at `topLeft` (root coordinates) straight from the server, whatever the
// toolkit believes its place is already; the window manager may still refuse or adjust it.
bool moveWindowOnScreen(QWindow* window, const QPoint& topLeft);

// Read-backs of what the window manager holds for `id`: its _NET_WM_STATE atom names and its
// _NET_WM_DESKTOP.
QStringList windowStateNames(quint32 id);
std::optional<quint32> windowDesktop(quint32 id);

} // namespace pemmo

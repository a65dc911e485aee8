#pragma once
// The windows another program may be shown, as the desktop lists them: on X11, the window
// manager's client list (_NET_CLIENT_LIST_STACKING) when an EWMH window manager runs, else the
// root window's mapped children. Each window carries its title, its frame in root coordinates,
// whether it is on screen and the application that owns it.
//
// Reading the list is a handful of pipelined X requests plus a look at /proc for each owner: cheap,
// but it waits on the X server, so callers keep it off the main thread.
//
// On Wayland other programs' windows cannot be listed: there the screen-recording permission reads
// as denied and current() fails.
#include <QRect>
#include <QString>
#include <expected>
#include <optional>
#include <vector>

#include "platform/Failure.h"
#include "platform/audio/AppIdentity.h"

namespace pemmo {

struct ShareableWindow {
    quint32 windowID = 0;
    // _NET_WM_NAME, else WM_NAME; absent when the window has neither.
    std::optional<QString> title;
    // The client area in root coordinates.
    QRect frame;
    // Viewable, not hidden (minimised), and on the current desktop.
    bool isOnScreen = false;
    // The owning process (X-Resource, else _NET_WM_PID). Its bundle identifier comes from the
    // process table, else from the window class; a window whose process cannot be found but whose
    // class is known gets an owner with pid 0.
    std::optional<RunningApplication> owningApplication;

    bool operator==(const ShareableWindow&) const = default;
};

// One window as a quick check sees it: its title (as ShareableWindow's, empty when it has none) and
// whether it is viewable and not hidden. The desktop it is on is not asked.
struct ShareableWindowState {
    QString title;
    bool isOnScreen = false;
};

class ShareableContent {
public:
    // Front to back: the topmost window first.
    std::vector<ShareableWindow> windows;

    // The current windows, desktop and dock windows left out; with `onScreenWindowsOnly` also
    // those that are not on screen. Fails without an X display (and on Wayland).
    static std::expected<ShareableContent, PlatformError> current(bool onScreenWindowsOnly = true);

    // One window's state, asked of the X server for that window alone on the kept connection; none
    // when the window is gone or there is no display. Any thread.
    static std::optional<ShareableWindowState> windowState(quint32 windowId);

    // True on Wayland (XDG_SESSION_TYPE "wayland" or WAYLAND_DISPLAY set).
    static bool isWaylandSession();
    // The screen-recording permission as this desktop gives it: granted when the window list can
    // be read (X11), denied otherwise (Wayland, no display).
    static bool screenRecordingGranted();
};

} // namespace pemmo

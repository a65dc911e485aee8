#pragma once
// What the display session lets Pemmo do with its own windows, for the settings that promise it.
// A Wayland session (also when Qt runs on its X server) places every window itself, draws glass
// solid (no blur protocol in this Qt), keeps each window in the task list and lets no program
// read another's window; an X11 session does all of these.
namespace pemmo::desktopSession {

// XDG_SESSION_TYPE "wayland" or WAYLAND_DISPLAY set.
bool isWayland();

} // namespace pemmo::desktopSession

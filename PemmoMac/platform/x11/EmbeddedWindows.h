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
// Puts `window` (one of ours) into `parent` at `x`, `y` (native pixels) unless the server already
// has it there; true when it had to. Qt 6.8 leaves a native widget's window in the window it hung
// in when the widget was placed in one without a window of its own yet: once that one gets its
// window, Qt takes ours for its child while the server still has it in the ancestor's, so it
// shows, and takes clicks, off its place.
bool x11KeepInParent(WId window, WId parent, int x, int y);
// Whether `window` (one of ours) takes the keys that reach it; when not, the server passes them
// on to the window it lies in, as for any key no window selected.
void x11HearKeys(WId window, bool hear);

// What an event from the server, as a native event filter sees it, says of the keyboard for the
// window it names (`window`): `self`, the window now holds it; `inside`, it came from outside
// straight to a window inside it; `passedInside`, the window passed it to a window inside it;
// `lost`, neither the window nor any inside it holds it any longer; `none`, another kind of event,
// or focus that only follows the pointer.
enum class X11Focus { none, self, inside, passedInside, lost };
X11Focus x11FocusEvent(const void* event, WId* window);

} // namespace pemmo

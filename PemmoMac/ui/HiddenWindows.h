#pragma once
// What a hidden window lets go of.
//
// A hidden top-level window keeps its backing store (its pixels, in memory shared with the display
// server: four bytes a pixel, a few megabytes for a large window) and, unless it was closed, its
// native window until it shows again. `releaseWhenHidden` lets both go once the window has been
// hidden for `after` (on the turn after it hid by default: windows opened now and then, such as
// settings, the phone, Meet); a show before then keeps them (panels that come and go all day, the
// popover, the command bar and the meeting panel, wait kPanelReleaseWait, so that a quick re-open
// reuses its window). The widget and all in it stay: the next show makes a new native window, as
// Qt does after any close, so whatever a window sets on its native window (its standing, its
// watchers) it sets again when it shows. A window holding an embedded foreign window (a window
// container) is let go only once the embedded one went:
// destroying the native window under it would hand the embedded one to the desktop as a window of
// its own.
//
// `handBackFreedMemoryAsItRuns` hands what the application freed back to the system
// (platform/FreedMemory.h) once its launch has settled (launching and signing in allocate and free
// a lot on several threads), and a few seconds after any of its top-level windows hid (a closed
// window, a dismissed panel or popover: what its widgets and pictures freed). The application's
// start calls it, and every benchmark that starts the application as it does.
//
// Main thread only.
#include <chrono>

class QApplication;
class QWidget;

namespace pemmo {

inline constexpr std::chrono::seconds kPanelReleaseWait{30};

void releaseWhenHidden(QWidget& window, std::chrono::milliseconds after = {});
void handBackFreedMemoryAsItRuns(QApplication& app);

} // namespace pemmo

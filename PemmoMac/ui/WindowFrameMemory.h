#pragma once
// Keeps a top-level window where the user left it. `remember` puts the window at the frame stored
// under `key`, if there is one, and from then on stores the frame whenever the user moves or
// resizes the shown window and when it hides (a window being built, still hidden, stores nothing).
// `centreOnPrimaryScreen` places a window at its current size in the middle of the primary
// screen's usable area, for windows with no stored frame.
//
// Main thread only; the defaults outlive the window. The memory is a child of the window.
class QString;
class QWidget;

namespace pemmo {

class UserDefaults;

namespace WindowFrameMemory {
// Returns whether a stored frame was applied.
bool remember(QWidget& window, UserDefaults& defaults, const QString& key);
void centreOnPrimaryScreen(QWidget& window);
} // namespace WindowFrameMemory

} // namespace pemmo

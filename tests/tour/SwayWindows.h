#pragma once
// What the Wayland compositor of the tour's Wayland pass (sway, started by scripts/wayland-session)
// holds for this program's windows, read from its tree over its IPC socket (swaymsg).
#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace pemmo::test {

struct SwayWindow {
    qint64 pid = 0;
    bool floating = false;
    QRect rect;     // where the compositor put it, in the output's logical pixels
    QString border; // "csd" where the window draws its own (no frame of the compositor's)
    bool focused = false; // it has the seat's keyboard focus
    QSize content;        // the window's own size, inside any frame of the compositor's
    QString title;
};

// This process's windows as sway has them now; empty without SWAYSOCK or when swaymsg fails.
std::vector<SwayWindow> swayWindowsOfThisProcess();

// Waits until sway holds `window` (matched by its size) as a floating window without a frame of
// its own and with its size; false (with what sway holds in `seen`) when it never does.
bool swayFloats(QWidget* window, QString* seen);

// Waits until sway gives the keyboard focus to this program's window of `window`'s title and size
// (any size, for a window whose size may change: the compositor tiles it at its own); false (with
// what sway holds in `seen`) when it never does.
bool swayFocuses(QWidget* window, QString* seen = nullptr);

} // namespace pemmo::test

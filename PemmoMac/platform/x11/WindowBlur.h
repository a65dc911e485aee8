#pragma once
// Blur behind a translucent window. The compositor does the blurring: on X11 a window asks for it
// with the _KDE_NET_WM_BLUR_BEHIND_REGION property (an empty region is the whole window), which a
// compositor that offers blur announces by carrying the same property on the root window. The
// radius is the compositor's own; ours only says blur (1 or more) or no blur (below 1).
class QWidget;
class QWindow;

namespace pemmo {

// Asks for (radius >= 1) or withdraws (radius < 1) the blur behind `window`. False, with nothing
// changed, when blur is not available: no compositor, a compositor without blur, Wayland (no blur
// protocol in this Qt), another platform, or a window that has no native window yet. Callers then
// draw their backgrounds solid.
bool setWindowBackgroundBlur(QWindow* window, int radius);
// The same for the top-level window of `widget`; never creates the native window.
bool setWindowBackgroundBlur(QWidget* widget, int radius);

// Whether a compositor runs: the owner of _NET_WM_CM_S0 on X11; always on Wayland.
bool isCompositing();

} // namespace pemmo

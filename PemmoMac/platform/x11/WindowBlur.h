#pragma once
// Blur behind a translucent window. The compositor does the blurring: on X11 a window asks for it
// with the _KDE_NET_WM_BLUR_BEHIND_REGION property (an empty region is the whole window), which a
// compositor that offers blur announces by carrying the same property on the root window. The
// radius is the compositor's own; ours only says blur (1 or more) or no blur (below 1).
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <xcb/xcb.h>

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

// Whether a compositor runs: the owner of _NET_WM_CM_S0 on X11; always on Wayland. Answered
// from CompositorPresence, so it never waits on the X server after the first call: views may ask
// it while they paint.
bool isCompositing();

// Whether a compositor runs, kept up to date from the X server's events: the compositor selection
// is asked for once, then XFixes reports every change of its owner. One per application (made on
// first use, it goes with the application object); main thread only.
class CompositorPresence final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // The application's; null without an application object.
    static CompositorPresence* shared();
    ~CompositorPresence() override;

    bool present() const { return present_; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // A compositor came or went: glass drawn for the other case is now wrong.
    void changed();

private:
    explicit CompositorPresence(QObject* parent);

    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    uint8_t selectionNotify_ = 0; // the XFixes selection-notify event code; 0 without XFixes
    bool present_ = false;
};

} // namespace pemmo

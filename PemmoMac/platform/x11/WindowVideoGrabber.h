#pragma once
// Films one window for the meeting video: its Composite pixmap read through MIT-SHM (a plain
// GetImage where the server has no shared memory), at most `maxFramesPerSecond` times a second and
// only after XDamage reported a change, so an unchanged window gives no image. A freshly attached
// window gives one image at the next tick.
//
// Lives on one serial queue (the frames queue): every call, the timer and the callbacks run
// there. It owns its X connection.
#include <QtGlobal>
#include <expected>
#include <functional>
#include <memory>

#include "platform/Failure.h"

namespace pemmo {

class SerialQueue;

class WindowVideoGrabber {
public:
    // Error codes of domain "PemmoMac.WindowVideoGrabber".
    enum Code { NoDisplay = 1, NoComposite = 2, NoDamage = 3, WindowGone = 4 };

    // One read of the window: 32-bit BGRX pixels (the X server's byte order on a little-endian
    // machine), valid only during the callback.
    struct Image {
        const uchar* pixels = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
    };

    explicit WindowVideoGrabber(SerialQueue& queue, int maxFramesPerSecond = 12);
    ~WindowVideoGrabber();
    WindowVideoGrabber(const WindowVideoGrabber&) = delete;
    WindowVideoGrabber& operator=(const WindowVideoGrabber&) = delete;

    // Each image read, on the queue.
    std::function<void(const Image&)> onImage;
    // The window was destroyed or unmapped: the grabber has let it go.
    std::function<void(const PlatformError&)> onEnded;

    // Starts filming `windowId`, or switches to it from the window filmed so far.
    std::expected<void, PlatformError> attach(quint32 windowId);
    // Stops filming; no further image or end is reported.
    void detach();
    bool isAttached() const;

private:
    // One timer tick: the X events so far, then a read when the window changed.
    void tick();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pemmo

#pragma once
// Reads what one window shows, from the window's own pixmap (Composite), so that windows on top
// of it — our own panels included — never appear. The pixels are read through MIT-SHM when the
// server offers it, else with a plain GetImage.
//
// The window is redirected to offscreen storage (automatic redirection: the server still paints
// it on screen) for as long as the reader lives, so that its pixmap exists with or without a
// compositing manager; the redirection is undone when the reader is destroyed.
//
// One reader per window; it owns its X connection and is used from one thread (the screen queue).
#include <QImage>
#include <expected>
#include <memory>

#include "platform/Failure.h"

namespace pemmo {

class WindowPixels {
public:
    // Error codes of domain "PemmoMac.WindowPixels".
    enum Code { NoDisplay = 1, NoComposite = 2, WindowGone = 3, ReadFailed = 4 };

    static std::expected<std::unique_ptr<WindowPixels>, PlatformError> open(quint32 windowId);
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // The window's current content at its own pixel size (RGB32). WindowGone when the window was
    // destroyed or unmapped for good.
    std::expected<QImage, PlatformError> read();

private:
    struct Impl;
    explicit WindowPixels(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace pemmo

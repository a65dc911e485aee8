#include "platform/x11/WindowPixels.h"

#include <cstdlib>
#include <cstring>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include "platform/UserText.h"
#include "platform/x11/X11ShmSegment.h"

namespace pemmo {

namespace {

const QString kWindowPixelsDomain = QStringLiteral("PemmoMac.WindowPixels");

PlatformError windowPixelsFailure(WindowPixels::Code code, const char* text) {
    return PlatformError(kWindowPixelsDomain, code, userText(text));
}

} // namespace

struct WindowPixels::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    bool redirected = false;
    X11PixelReader reader;

    ~Impl() {
        reader.release();
        if (connection) {
            if (redirected) xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
    }
};

WindowPixels::WindowPixels(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowPixels::~WindowPixels() = default;

std::expected<std::unique_ptr<WindowPixels>, PlatformError> WindowPixels::open(quint32 windowId) {
    auto impl = std::make_unique<Impl>();
    impl->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(impl->connection))
        return std::unexpected(windowPixelsFailure(NoDisplay, "The display cannot be reached."));
    impl->window = windowId;
    if (!x11CompositeReady(impl->connection))
        return std::unexpected(windowPixelsFailure(NoComposite, "The display cannot show single windows (no Composite extension)."));
    xcb_generic_error_t* error = xcb_request_check(
        impl->connection, xcb_composite_redirect_window_checked(impl->connection, windowId, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    if (error) {
        std::free(error);
        return std::unexpected(windowPixelsFailure(WindowGone, "The meeting window is gone."));
    }
    impl->redirected = true;
    impl->reader.reset(impl->connection);
    return std::unique_ptr<WindowPixels>(new WindowPixels(std::move(impl)));
}

std::expected<QImage, PlatformError> WindowPixels::read() {
    xcb_connection_t* c = impl_->connection;
    if (xcb_connection_has_error(c)) return std::unexpected(windowPixelsFailure(NoDisplay, "The display cannot be reached."));
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, impl_->window), nullptr);
    if (!geometry) return std::unexpected(windowPixelsFailure(WindowGone, "The meeting window is gone."));
    const int width = geometry->width;
    const int height = geometry->height;
    const int depth = geometry->depth;
    std::free(geometry);
    if (width <= 0 || height <= 0) return std::unexpected(windowPixelsFailure(ReadFailed, "The meeting window cannot be read."));

    // A fresh name each time: the pixmap of a resized window is a new one.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, impl_->window, pixmap));
    if (error) {
        std::free(error);
        // Unmapped windows have no pixmap; destroyed ones no geometry. Either way nothing to show.
        return std::unexpected(windowPixelsFailure(WindowGone, "The meeting window is gone."));
    }
    const QImage::Format format = depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const uchar* pixels = impl_->reader.read(c, pixmap, width, height);
    const QImage image = pixels ? QImage(pixels, width, height, width * 4, format).copy() : QImage();
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    if (image.isNull()) return std::unexpected(windowPixelsFailure(ReadFailed, "The meeting window cannot be read."));
    if (format != QImage::Format_RGB32) return image.convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace pemmo

#include "platform/x11/WindowVideoGrabber.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "platform/SerialQueue.h"
#include "platform/UserText.h"
#include "platform/x11/X11ShmSegment.h"

namespace pemmo {

namespace {

const QString kGrabberDomain = QStringLiteral("PemmoMac.WindowVideoGrabber");

PlatformError grabberFailure(WindowVideoGrabber::Code code, const char* text) {
    return PlatformError(kGrabberDomain, code, userText(text));
}

} // namespace

struct WindowVideoGrabber::Impl {
    SerialQueue& queue;
    std::chrono::milliseconds period;
    xcb_connection_t* c = nullptr;
    quint8 damageEvent = 0;

    xcb_window_t window = 0;
    xcb_damage_damage_t damage = 0;
    int width = 0;
    int height = 0;
    bool dirty = false;
    std::optional<SerialQueue::TimerId> timer;

    X11PixelReader reader;

    Impl(SerialQueue& q, int maxFramesPerSecond)
        : queue(q), period(std::chrono::milliseconds(1000 / std::max(1, maxFramesPerSecond))) {}

    ~Impl() {
        release();
        reader.release();
        if (c) xcb_disconnect(c);
    }

    std::optional<PlatformError> connect() {
        if (c && !xcb_connection_has_error(c)) return std::nullopt;
        reader.release();
        if (c) xcb_disconnect(c);
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) return grabberFailure(NoDisplay, "The display cannot be reached.");
        if (!x11CompositeReady(c))
            return grabberFailure(NoComposite, "The display cannot show single windows (no Composite extension).");
        const auto* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
        if (!damageExt || !damageExt->present)
            return grabberFailure(NoDamage, "The display cannot report window changes (no DAMAGE extension).");
        damageEvent = damageExt->first_event;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        reader.reset(c);
        return std::nullopt;
    }

    // Lets go of the window filmed so far.
    void release() {
        if (!window || !c) {
            window = 0;
            return;
        }
        if (damage) xcb_damage_destroy(c, damage);
        const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, none);
        xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
        damage = 0;
        window = 0;
        // Events of the old window still queued are recognised by its id and ignored.
    }

    // Reads the window's pixmap; null pixels when it cannot be read now.
    WindowVideoGrabber::Image read() {
        Image image;
        if (width <= 0 || height <= 0) return image;
        // A fresh name each time: a resized window has a new pixmap.
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, window, pixmap);
        if (const uchar* pixels = reader.read(c, pixmap, width, height)) image = Image{pixels, width, height, width * 4};
        xcb_free_pixmap(c, pixmap);
        xcb_flush(c);
        return image;
    }
};

WindowVideoGrabber::WindowVideoGrabber(SerialQueue& queue, int maxFramesPerSecond)
    : impl_(std::make_unique<Impl>(queue, maxFramesPerSecond)) {}

WindowVideoGrabber::~WindowVideoGrabber() {
    if (impl_->timer) impl_->queue.cancel(*impl_->timer);
}

bool WindowVideoGrabber::isAttached() const {
    return impl_->window != 0;
}

std::expected<void, PlatformError> WindowVideoGrabber::attach(quint32 windowId) {
    Impl& g = *impl_;
    g.release();
    if (auto error = g.connect()) return std::unexpected(*error);
    xcb_connection_t* c = g.c;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_composite_redirect_window_checked(c, windowId, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    if (error) {
        std::free(error);
        return std::unexpected(grabberFailure(WindowGone, "The meeting window is gone."));
    }
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, windowId, XCB_CW_EVENT_MASK, mask);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, windowId), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windowId), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (geometry) {
        g.width = geometry->width;
        g.height = geometry->height;
    }
    std::free(geometry);
    std::free(attributes);
    g.window = windowId;
    if (!viewable) {
        g.release();
        return std::unexpected(grabberFailure(WindowGone, "The meeting window is gone."));
    }
    g.damage = xcb_generate_id(c);
    error = xcb_request_check(c, xcb_damage_create_checked(c, g.damage, windowId, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
    if (error) {
        std::free(error);
        g.damage = 0;
        g.release();
        return std::unexpected(grabberFailure(WindowGone, "The meeting window is gone."));
    }
    // The first picture comes at the next tick, whether the window changed or not.
    g.dirty = true;
    if (!g.timer) g.timer = g.queue.every(g.period, [this] { tick(); });
    return {};
}

void WindowVideoGrabber::detach() {
    impl_->release();
    if (impl_->timer) impl_->queue.cancel(*impl_->timer);
    impl_->timer.reset();
}

void WindowVideoGrabber::tick() {
    Impl& g = *impl_;
    if (!g.window) return;
    if (xcb_connection_has_error(g.c)) {
        g.window = 0;
        if (onEnded) onEnded(grabberFailure(NoDisplay, "The display cannot be reached."));
        return;
    }
    bool ended = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(g.c)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == g.damageEvent + XCB_DAMAGE_NOTIFY) {
            if (reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == g.window) g.dirty = true;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window == g.window && (configure->width != g.width || configure->height != g.height)) {
                g.width = configure->width;
                g.height = configure->height;
                g.dirty = true;
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == g.window) ended = true;
        } else if (type == XCB_DESTROY_NOTIFY) {
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == g.window) ended = true;
        }
        std::free(event);
    }
    if (ended) {
        g.release();
        if (onEnded) onEnded(grabberFailure(WindowGone, "The meeting window is gone."));
        return;
    }
    if (!g.dirty) return;
    g.dirty = false;
    // Re-arms the report before reading, so a change during the read is seen next tick.
    xcb_damage_subtract(g.c, g.damage, XCB_NONE, XCB_NONE);
    const Image image = g.read();
    if (image.pixels && onImage) onImage(image);
}

} // namespace pemmo

#include "platform/x11/WindowVideoGrabber.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "platform/SerialQueue.h"
#include "platform/x11/X11ShmSegment.h"

namespace pemmo {

namespace {

const QString kGrabberDomain = QStringLiteral("PemmoMac.WindowVideoGrabber");

PlatformError grabberFailure(WindowVideoGrabber::Code code, const char* text) {
    return PlatformError(kGrabberDomain, code, QCoreApplication::translate("WindowVideoGrabber", text));
}

xcb_atom_t grabberAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

struct WindowVideoGrabber::Impl {
    SerialQueue& queue;
    std::chrono::milliseconds period;
    xcb_connection_t* c = nullptr;
    quint8 damageEvent = 0;
    bool useShm = false;

    xcb_window_t window = 0;
    xcb_damage_damage_t damage = 0;
    int width = 0;
    int height = 0;
    bool dirty = false;
    std::optional<SerialQueue::TimerId> timer;

    X11ShmSegment shm;
    std::vector<uchar> plain; // the pixels of a plain GetImage

    Impl(SerialQueue& q, int maxFramesPerSecond)
        : queue(q), period(std::chrono::milliseconds(1000 / std::max(1, maxFramesPerSecond))) {}

    ~Impl() {
        release();
        shm.release();
        if (c) xcb_disconnect(c);
    }

    std::optional<PlatformError> connect() {
        if (c && !xcb_connection_has_error(c)) return std::nullopt;
        shm.release();
        if (c) xcb_disconnect(c);
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) return grabberFailure(NoDisplay, "The display cannot be reached.");
        const auto* composite = xcb_get_extension_data(c, &xcb_composite_id);
        if (!composite || !composite->present)
            return grabberFailure(NoComposite, "The display cannot show single windows (no Composite extension).");
        std::free(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        const auto* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
        if (!damageExt || !damageExt->present)
            return grabberFailure(NoDamage, "The display cannot report window changes (no DAMAGE extension).");
        damageEvent = damageExt->first_event;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        const auto* shmExtension = xcb_get_extension_data(c, &xcb_shm_id);
        useShm = shmExtension && shmExtension->present;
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
        const size_t bytes = size_t(width) * size_t(height) * 4;
        if (useShm && shm.ensure(c, bytes)) {
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
                c, xcb_shm_get_image(c, pixmap, 0, 0, quint16(width), quint16(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm.id(), 0),
                nullptr);
            if (reply) {
                image = Image{static_cast<const uchar*>(shm.address()), width, height, width * 4};
                std::free(reply);
            }
        }
        if (!image.pixels) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, quint16(width), quint16(height), ~0u), nullptr);
            if (reply && size_t(xcb_get_image_data_length(reply)) >= bytes) {
                plain.assign(xcb_get_image_data(reply), xcb_get_image_data(reply) + bytes);
                image = Image{plain.data(), width, height, width * 4};
            }
            std::free(reply);
        }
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

quint32 WindowVideoGrabber::window() const {
    return impl_->window;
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

std::optional<WindowVideoGrabber::WindowState> WindowVideoGrabber::lookUp(quint32 windowId) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_atom_t netName = grabberAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = grabberAtom(c, "UTF8_STRING");
    const xcb_atom_t netState = grabberAtom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = grabberAtom(c, "_NET_WM_STATE_HIDDEN");
    const auto attributesCookie = xcb_get_window_attributes(c, windowId);
    const auto netNameCookie = xcb_get_property(c, 0, windowId, netName, utf8, 0, 4096);
    const auto nameCookie = xcb_get_property(c, 0, windowId, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    const auto stateCookie = xcb_get_property(c, 0, windowId, netState, XCB_ATOM_ATOM, 0, 64);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, attributesCookie, nullptr);
    xcb_get_property_reply_t* netNameReply = xcb_get_property_reply(c, netNameCookie, nullptr);
    xcb_get_property_reply_t* nameReply = xcb_get_property_reply(c, nameCookie, nullptr);
    xcb_get_property_reply_t* stateReply = xcb_get_property_reply(c, stateCookie, nullptr);
    std::optional<WindowState> state;
    if (attributes) {
        state.emplace();
        if (netNameReply && xcb_get_property_value_length(netNameReply) > 0) {
            state->title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(netNameReply)),
                                             xcb_get_property_value_length(netNameReply));
        } else if (nameReply && xcb_get_property_value_length(nameReply) > 0) {
            state->title = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(nameReply)),
                                               xcb_get_property_value_length(nameReply));
        }
        bool isHidden = false;
        if (stateReply && stateReply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(stateReply));
            const int count = xcb_get_property_value_length(stateReply) / 4;
            for (int i = 0; i < count; ++i) isHidden = isHidden || atoms[i] == hidden;
        }
        state->onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !isHidden;
    }
    std::free(attributes);
    std::free(netNameReply);
    std::free(nameReply);
    std::free(stateReply);
    xcb_disconnect(c);
    return state;
}

} // namespace pemmo

#include "platform/x11/EmbeddedWindows.h"

#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace pemmo {

void x11WaitForServer() {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection) return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void x11FocusWindow(WId window) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !window) return;
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool there = focus && focus->focus == xcb_window_t(window);
    std::free(focus);
    if (there) return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void x11TellPosition(WId window, int x, int y, int width, int height) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !window) return;
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = xcb_window_t(window);
    event.window = xcb_window_t(window);
    event.above_sibling = XCB_WINDOW_NONE;
    event.x = int16_t(x);
    event.y = int16_t(y);
    event.width = uint16_t(width);
    event.height = uint16_t(height);
    xcb_send_event(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

bool x11KeepInParent(WId window, WId parent, int x, int y) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !window || !parent) return false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr);
    if (!tree) return false;
    const bool there = tree->parent == xcb_window_t(parent);
    std::free(tree);
    if (there) return false;
    xcb_reparent_window(connection, xcb_window_t(window), xcb_window_t(parent), int16_t(x), int16_t(y));
    xcb_flush(connection);
    return true;
}

void x11HearKeys(WId window, bool hear) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !window) return;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr);
    if (!attributes) return;
    constexpr uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    const uint32_t mask = hear ? attributes->your_event_mask | keys : attributes->your_event_mask & ~keys;
    const bool change = mask != attributes->your_event_mask;
    std::free(attributes);
    if (!change) return;
    xcb_change_window_attributes(connection, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

X11Focus x11FocusEvent(const void* event, WId* window) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    const uint8_t type = generic->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return X11Focus::none;
    // Focus-in and focus-out events share their layout.
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(event);
    if (window) *window = WId(focus->event);
    switch (focus->detail) {
    case XCB_NOTIFY_DETAIL_ANCESTOR:
    case XCB_NOTIFY_DETAIL_NONLINEAR:
        return type == XCB_FOCUS_IN ? X11Focus::self : X11Focus::lost;
    case XCB_NOTIFY_DETAIL_INFERIOR:
        // In: it came back from a window inside; out: it went to one.
        return type == XCB_FOCUS_IN ? X11Focus::self : X11Focus::passedInside;
    case XCB_NOTIFY_DETAIL_VIRTUAL:
    case XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL:
        return type == XCB_FOCUS_IN ? X11Focus::inside : X11Focus::lost;
    default: // the pointer's window, the root, none
        return X11Focus::none;
    }
}

} // namespace pemmo

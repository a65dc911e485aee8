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

} // namespace pemmo

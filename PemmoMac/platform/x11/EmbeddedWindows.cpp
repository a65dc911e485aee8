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

} // namespace pemmo

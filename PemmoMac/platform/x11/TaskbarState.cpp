#include "platform/x11/TaskbarState.h"

#include <QWindow>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace pemmo {

namespace {

std::vector<xcb_atom_t> taskbarReadStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t stateAtom) {
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (!reply) return states;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return states;
}

bool taskbarIsMapped(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!reply) return false;
    const bool mapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
    free(reply);
    return mapped;
}

} // namespace

bool setSkipTaskbar(QWindow* window, bool skip) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !window || !window->handle()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t stateAtom = x11Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = x11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = x11Atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (stateAtom == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE) return false;

    if (taskbarIsMapped(connection, id)) {
        const xcb_window_t root = x11RootWindow(connection);
        if (root == XCB_WINDOW_NONE) return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = stateAtom;
        event.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1; // a normal application
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        std::vector<xcb_atom_t> states = taskbarReadStates(connection, id, stateAtom);
        std::erase_if(states, [&](xcb_atom_t a) { return a == skipTaskbar || a == skipPager; });
        if (skip) {
            states.push_back(skipTaskbar);
            states.push_back(skipPager);
        }
        if (states.empty()) xcb_delete_property(connection, id, stateAtom);
        else
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(states.size()), states.data());
    }
    xcb_flush(connection);
    return true;
}

bool setOnAllDesktops(QWindow* window) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !window || !window->handle()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t desktopAtom = x11Atom(connection, "_NET_WM_DESKTOP");
    if (desktopAtom == XCB_ATOM_NONE) return false;
    const uint32_t all = 0xFFFFFFFF;
    if (taskbarIsMapped(connection, id)) {
        const xcb_window_t root = x11RootWindow(connection);
        if (root == XCB_WINDOW_NONE) return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = desktopAtom;
        event.data.data32[0] = all;
        event.data.data32[1] = 1; // a normal application
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    xcb_flush(connection);
    return true;
}

} // namespace pemmo

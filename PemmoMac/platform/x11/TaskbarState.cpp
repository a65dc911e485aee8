#include "platform/x11/TaskbarState.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace pemmo {

namespace {

xcb_connection_t* taskbarXcbConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t taskbarAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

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
    xcb_connection_t* connection = taskbarXcbConnection();
    if (!connection || !window || !window->handle()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t stateAtom = taskbarAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = taskbarAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = taskbarAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (stateAtom == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE) return false;

    if (taskbarIsMapped(connection, id)) {
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        if (screens.rem == 0) return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = stateAtom;
        event.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1; // a normal application
        xcb_send_event(connection, 0, screens.data->root,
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

bool windowSkipsTaskbar(quint32 windowId) {
    xcb_connection_t* connection = taskbarXcbConnection();
    if (!connection) return false;
    const xcb_atom_t stateAtom = taskbarAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = taskbarAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto states = taskbarReadStates(connection, windowId, stateAtom);
    return std::find(states.begin(), states.end(), skipTaskbar) != states.end();
}

} // namespace pemmo

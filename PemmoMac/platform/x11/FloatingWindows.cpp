#include "platform/x11/FloatingWindows.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace pemmo {

namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;

std::vector<quint32> floatingReadCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                           xcb_atom_t type) {
    std::vector<quint32> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    if (!reply) return values;
    if (reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

bool floatingIsMapped(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!reply) return false;
    const bool mapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
    free(reply);
    return mapped;
}

void floatingSendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::initializer_list<quint32> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (quint32 value : data) event.data.data32[i++] = value;
    xcb_send_event(c, 0, x11RootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

bool pinFloatingWindow(QWindow* window) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c || !window) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t stateAtom = x11Atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktopAtom = x11Atom(c, "_NET_WM_DESKTOP");
    const std::vector<xcb_atom_t> wanted = {x11Atom(c, "_NET_WM_STATE_STICKY"), x11Atom(c, "_NET_WM_STATE_ABOVE"),
                                            x11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                            x11Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (stateAtom == XCB_ATOM_NONE || desktopAtom == XCB_ATOM_NONE) return false;
    for (xcb_atom_t a : wanted)
        if (a == XCB_ATOM_NONE) return false;

    if (floatingIsMapped(c, id)) {
        // Two states per message; 1 = add, source 1 = an application.
        floatingSendToRoot(c, id, stateAtom, {1, wanted[0], wanted[1], 1});
        floatingSendToRoot(c, id, stateAtom, {1, wanted[2], wanted[3], 1});
        floatingSendToRoot(c, id, desktopAtom, {kAllDesktops, 1});
    } else {
        std::vector<quint32> states = floatingReadCardinals(c, id, stateAtom, XCB_ATOM_ATOM);
        for (xcb_atom_t a : wanted)
            if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    }
    xcb_flush(c);
    return true;
}

bool windowOpacityApplies() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::optional<QRect> windowFrameOnScreen(quint32 id) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c || !id) return std::nullopt;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry) return std::nullopt;
    const QSize size(geometry->width, geometry->height);
    free(geometry);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, x11RootWindow(c), 0, 0), nullptr);
    if (!origin) return std::nullopt;
    const QPoint topLeft(origin->dst_x, origin->dst_y);
    free(origin);
    return QRect(topLeft, size);
}

bool moveWindowOnScreen(QWindow* window, const QPoint& topLeft) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c || !window) return false;
    const qint32 values[] = {topLeft.x(), topLeft.y()};
    xcb_configure_window(c, static_cast<xcb_window_t>(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         reinterpret_cast<const quint32*>(values));
    xcb_flush(c);
    return true;
}

std::optional<quint32> activeWindowId() {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c) return std::nullopt;
    const std::vector<quint32> values =
        floatingReadCardinals(c, x11RootWindow(c), x11Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (values.empty() || values.front() == XCB_WINDOW_NONE) return std::nullopt;
    return values.front();
}

std::optional<qint64> windowProcessId(quint32 id) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c || id == XCB_WINDOW_NONE) return std::nullopt;
    const std::vector<quint32> values = floatingReadCardinals(c, id, x11Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (values.empty() || values.front() == 0) return std::nullopt;
    return qint64(values.front());
}

bool windowExists(quint32 id) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c || id == XCB_WINDOW_NONE) return false;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    if (!reply) return false;
    free(reply);
    return true;
}

bool activateWindowId(quint32 id) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c || !windowExists(id)) return false;
    // Source 2: a pager acting for the user; timestamp 0 (current time); no active window of ours.
    floatingSendToRoot(c, id, x11Atom(c, "_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
    xcb_flush(c);
    return true;
}

QStringList windowStateNames(quint32 id) {
    QStringList names;
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c) return names;
    for (quint32 atom : floatingReadCardinals(c, id, x11Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
        if (!reply) continue;
        names << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        free(reply);
    }
    return names;
}

std::optional<quint32> windowDesktop(quint32 id) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c) return std::nullopt;
    const std::vector<quint32> values = floatingReadCardinals(c, id, x11Atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    if (values.empty()) return std::nullopt;
    return values.front();
}

} // namespace pemmo

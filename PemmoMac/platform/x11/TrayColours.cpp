#include "platform/x11/TrayColours.h"

#include <QByteArray>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace pemmo {

std::optional<QColor> x11TrayForeground() {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection) return std::nullopt;
    // The tray of the first screen: the selection's owner is its manager window.
    const xcb_atom_t selection = x11Atom(connection, "_NET_SYSTEM_TRAY_S0");
    const xcb_atom_t colours = x11Atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return std::nullopt;
    const xcb_window_t manager = owner->owner;
    free(owner);
    if (manager == XCB_WINDOW_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, manager, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    if (!reply) return std::nullopt;
    std::optional<QColor> foreground;
    // Read by the returned length: at least the foreground's three channels.
    if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        foreground = QColor::fromRgba64(quint16(values[0]), quint16(values[1]), quint16(values[2]));
    }
    free(reply);
    return foreground;
}

} // namespace pemmo

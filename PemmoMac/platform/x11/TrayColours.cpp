#include "platform/x11/TrayColours.h"

#include <QByteArray>
#include <QHash>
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

std::optional<QColor> x11PanelColourAround(const QRect& iconGeometry) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection || !iconGeometry.isValid()) return std::nullopt;
    const xcb_window_t root = x11RootWindow(connection);
    if (root == XCB_WINDOW_NONE) return std::nullopt;
    const QRect frame = iconGeometry.adjusted(-1, -1, 1, 1);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(frame.x()), int16_t(frame.y()), uint16_t(frame.width()),
                      uint16_t(frame.height()), ~0u),
        nullptr);
    if (!reply) return std::nullopt;
    std::optional<QColor> colour;
    const int length = xcb_get_image_data_length(reply);
    // True colour at 32 bits a pixel (24-bit depth), blue first: what X servers give for a root.
    if (reply->depth >= 24 && length == frame.width() * frame.height() * 4) {
        const auto* data = xcb_get_image_data(reply);
        QHash<QRgb, int> counts;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (y != 0 && y != frame.height() - 1 && x != 0 && x != frame.width() - 1) continue; // the frame only
                const uint8_t* p = data + (y * frame.width() + x) * 4;
                ++counts[qRgb(p[2], p[1], p[0])];
            }
        QRgb commonest = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                commonest = it.key();
            }
        if (most > 0) colour = QColor::fromRgb(commonest);
    }
    free(reply);
    return colour;
}

} // namespace pemmo

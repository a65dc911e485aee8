#include "platform/x11/TrayColours.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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

namespace {

xcb_window_t trayColoursSelectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return XCB_WINDOW_NONE;
    const xcb_window_t window = owner->owner;
    free(owner);
    return window;
}

// The XSETTINGS manager's settings as they stand (the property's bytes), empty without one.
QByteArray trayColoursXSettings(xcb_connection_t* connection) {
    const xcb_window_t manager = trayColoursSelectionOwner(connection, x11Atom(connection, "_XSETTINGS_S0"));
    const xcb_atom_t property = x11Atom(connection, "_XSETTINGS_SETTINGS");
    if (manager == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) return {};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, manager, property, XCB_ATOM_ANY, 0, 1 << 16), nullptr);
    if (!reply) return {};
    QByteArray bytes;
    if (reply->format == 8) bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return bytes;
}

} // namespace

std::optional<X11Theme> x11SettingsTheme() {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection) return std::nullopt;
    const QByteArray data = trayColoursXSettings(connection);
    if (data.size() < 12) return std::nullopt;
    // The format: byte order, three bytes of padding, the serial, the number of settings; then
    // each setting: its type (0 integer, 1 string, 2 colour), a byte of padding, its name's
    // length and name (padded to four), its serial and its value. Read by the lengths it gives.
    const bool bigEndian = data.at(0) != 0;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    const auto card16 = [&](qsizetype at) { return bigEndian ? qFromBigEndian<quint16>(bytes + at) : qFromLittleEndian<quint16>(bytes + at); };
    const auto card32 = [&](qsizetype at) { return bigEndian ? qFromBigEndian<quint32>(bytes + at) : qFromLittleEndian<quint32>(bytes + at); };
    const auto padded = [](qsizetype n) { return (n + 3) & ~qsizetype(3); };
    const quint32 count = card32(8);
    std::optional<QByteArray> themeName;
    bool prefersDark = false;
    qsizetype at = 12;
    for (quint32 i = 0; i < count && at + 4 <= size; ++i) {
        const uchar type = bytes[at];
        const qsizetype nameLength = card16(at + 2);
        const qsizetype nameAt = at + 4;
        if (nameAt + padded(nameLength) + 4 > size) break;
        const QByteArray name(data.constData() + nameAt, nameLength);
        at = nameAt + padded(nameLength) + 4; // past the setting's serial
        if (type == 0) {
            if (at + 4 > size) break;
            if (name == "Gtk/ApplicationPreferDarkTheme") prefersDark = card32(at) != 0;
            at += 4;
        } else if (type == 1) {
            if (at + 4 > size) break;
            const qsizetype length = card32(at);
            if (length < 0 || at + 4 + length > size) break;
            if (name == "Net/ThemeName") themeName = QByteArray(data.constData() + at + 4, length);
            at += 4 + padded(length);
        } else if (type == 2) {
            at += 8;
        } else {
            break;
        }
    }
    if (!themeName && !prefersDark) return std::nullopt;
    X11Theme theme;
    theme.name = themeName.value_or(QByteArray());
    const QByteArray lower = theme.name.toLower();
    theme.dark = prefersDark || lower.contains("dark") || lower.contains("inverse"); // "HighContrastInverse"
    return theme;
}

quint32 x11TrayManager() {
    xcb_connection_t* connection = x11ApplicationConnection();
    return connection ? trayColoursSelectionOwner(connection, x11Atom(connection, "_NET_SYSTEM_TRAY_S0")) : 0;
}

PanelLookWatcher::PanelLookWatcher(QObject* parent) : QObject(parent) {
    connection_ = x11ApplicationConnection();
    if (!connection_) return;
    const xcb_window_t root = x11RootWindow(connection_);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (root == XCB_WINDOW_NONE || !xfixes || !xfixes->present) return;
    selections_[0] = x11Atom(connection_, "_NET_SYSTEM_TRAY_S0");
    properties_[0] = x11Atom(connection_, "_NET_SYSTEM_TRAY_COLORS");
    selections_[1] = x11Atom(connection_, "_XSETTINGS_S0");
    properties_[1] = x11Atom(connection_, "_XSETTINGS_SETTINGS");
    std::free(xcb_xfixes_query_version_reply(
        connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    selectionNotify_ = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    for (const xcb_atom_t selection : selections_) {
        if (selection == XCB_ATOM_NONE) continue;
        xcb_xfixes_select_selection_input(connection_, root, selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Asked after the events are selected: a change from here on arrives as an event.
    watchOwner(0);
    watchOwner(1);
    xcb_flush(connection_);
}

PanelLookWatcher::~PanelLookWatcher() {
    if (selectionNotify_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void PanelLookWatcher::watchOwner(int which) {
    owners_[which] = trayColoursSelectionOwner(connection_, selections_[which]);
    if (owners_[which] == XCB_WINDOW_NONE) return;
    // Another program's window: this connection's own interest in it, which that program does
    // not see. Qt's tray may follow the same window on this connection, so its events are kept.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, owners_[which]), nullptr);
    if (!attributes) return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(connection_, owners_[which], XCB_CW_EVENT_MASK, &mask);
}

bool PanelLookWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!selectionNotify_ || eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == selectionNotify_) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        for (int which = 0; which < 2; ++which) {
            if (notify->selection != selections_[which]) continue;
            watchOwner(which);
            xcb_flush(connection_);
            Q_EMIT changed();
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        for (int which = 0; which < 2; ++which) {
            if (notify->window == owners_[which] && notify->atom == properties_[which]) Q_EMIT changed();
        }
    }
    return false; // Qt follows the same selections and properties for itself
}

} // namespace pemmo

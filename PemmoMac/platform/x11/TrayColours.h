#pragma once
// What an XEmbed tray says about the panel it sits on: the colours it publishes on its manager
// window (_NET_SYSTEM_TRAY_COLORS: foreground, error, warning and success, 16 bits a channel),
// which trays set so that icons can be drawn in the panel's own ink. Main thread; a few round
// trips to the X server, so read on a change of appearance, not while painting.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QRect>
#include <optional>
#include <xcb/xcb.h>

namespace pemmo {

// The foreground colour of the tray on the first screen; none without X11, without a tray, or
// when the tray publishes no colours.
std::optional<QColor> x11TrayForeground();

// The panel's own colour beside an icon docked at `iconGeometry` (screen pixels): the commonest
// pixel of the one-pixel frame around it, read from the screen. A tray that publishes no colours
// still shows its background there. None without X11 or when the screen cannot be read.
std::optional<QColor> x11PanelColourAround(const QRect& iconGeometry);

// The desktop's theme as its XSETTINGS manager publishes it (what GTK panels draw with): its
// "Net/ThemeName", and whether it is dark ("Gtk/ApplicationPreferDarkTheme" set, or a name that
// names a dark variant: "Adwaita-dark", "HighContrastInverse"). None without X11 or without a
// settings manager.
struct X11Theme {
    QByteArray name;
    bool dark = false;
    bool operator==(const X11Theme&) const = default;
};
std::optional<X11Theme> x11SettingsTheme();

// The window of the first screen's XEmbed tray (the owner of its selection); 0 without one.
quint32 x11TrayManager();

// Reports every change a person makes to what the panels around the status item look like while
// Pemmo runs: the tray's colours changed (a live theme switch), the tray replaced or restarted
// (its selection has a new owner), the XSETTINGS manager's settings changed or the manager
// replaced. Main thread; does nothing without X11 or XFixes.
class PanelLookWatcher final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit PanelLookWatcher(QObject* parent = nullptr);
    ~PanelLookWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void changed();

private:
    // Follows the selection's owner's property changes; its window when there is one.
    void watchOwner(int which);

    xcb_connection_t* connection_ = nullptr;
    uint8_t selectionNotify_ = 0;
    // The tray's and the settings manager's selection, the property each publishes, and the
    // window that owns the selection now.
    xcb_atom_t selections_[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
    xcb_atom_t properties_[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
    xcb_window_t owners_[2] = {XCB_WINDOW_NONE, XCB_WINDOW_NONE};
};

} // namespace pemmo

#pragma once
// The status item's icon, drawn in code on an 18-unit square at any pixel size: the product mark
// (a ring with two slanted bars inside) in one colour, with an optional badge cut out of it —
// a red dot bottom right for a live meeting, a green one for a call, and a dot in the workspace
// accent top right for news.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <optional>

namespace pemmo {

struct StatusIconBadges {
    bool live = false;
    bool call = false;
    bool news = false;

    bool any() const { return live || call || news; }
    bool operator==(const StatusIconBadges&) const = default;
};

struct StatusIconStyle {
    QColor mark = Qt::black;                 // the icon colour (or the accent while tinted)
    QColor halo;                             // when valid, an edge round the mark in this colour
    QColor accent = QColor(0x84, 0xCC, 0x16); // the news dot
    bool disabled = false;                   // signed out: the mark faded (kStatusDisabledOpacity)
    StatusIconBadges badges;

    bool operator==(const StatusIconStyle&) const = default;
};

// The badge colours.
inline constexpr QRgb kStatusLiveColour = 0xFFEF4444;
inline constexpr QRgb kStatusCallColour = 0xFF34D399;

// How far the signed-out mark is faded: still at least 3:1 against a light or a dark panel.
inline constexpr qreal kStatusDisabledOpacity = 0.62;

// The icon colour on the panel: the panel's own foreground when its tray says it; else, where the
// panel's colour beside the icon can be read, black or white, whichever stands out more on it;
// else white on a dark desktop and black on a light one. The application's own light/dark choice
// says nothing about the panel.
QColor statusMarkColour(const std::optional<QColor>& panelForeground, const std::optional<QColor>& panelBackground,
                        bool desktopDark);
// The edge drawn round a mark of colour `mark` where nothing tells the panel's colour (no ink or
// colour of the panel's own, no scheme or theme the desktop chose): the opposite of black or white,
// so that the mark stands out on a light panel by its ink and on a dark one by its edge. None
// (an invalid colour) where the panel is known.
QColor statusMarkHalo(const QColor& mark, bool panelKnown);

// One square picture of `pixels` × `pixels` on a transparent ground.
QImage paintStatusIcon(int pixels, const StatusIconStyle& style);
// The icon at the sizes trays ask for (16 to 64 pixels). With `themeName`, the icon also carries
// that name from the icon theme: a tray host that finds it there draws the theme's picture (a
// symbolic icon it recolours to its panel's ink), any other draws these pixels.
QIcon statusIcon(const StatusIconStyle& style, const QString& themeName = {});

// The icon theme's symbolic marks (installed with the program, see DesktopIdentity): the plain
// mark and the signed-out one. Badges and the accent tint have none (hosts draw the pixels).
inline constexpr auto kStatusSymbolicName = "pemmo-status-symbolic";
inline constexpr auto kStatusSignedOutSymbolicName = "pemmo-status-signed-out-symbolic";
// The symbolic name for `style`, when it has one (not with a badge, nor with an edge: a host that
// does not recolour the theme's picture draws it grey); `tinted` is the attention tint.
QString statusSymbolicName(const StatusIconStyle& style, bool tinted);

} // namespace pemmo

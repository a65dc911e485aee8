#pragma once
// What a real panel shows of the status item, read from a picture of the panel (the screen's
// pixels): the panel's own colour, where the icon is and how well the mark stands out on it.
// Shared by the tests that put the item on real panels (xfce4-panel, waybar).
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

namespace pemmo {
class StatusItemController;
}

namespace pemmo::test {

// The panel's colour (the commonest pixel), where the icon is (what differs from it, away from the
// panel's edge lines; in screen pixels, `origin` being the picture's top left) and the mark's
// contrast against the panel (the strongest pixel of the icon's left part: the badges sit in its
// right corners and have colours of their own).
struct PanelReading {
    QImage picture;
    QPoint origin; // the picture's top left on the screen
    QColor background;
    QRect icon;
    double markContrast = 0;
};
PanelReading readPanelPicture(const QImage& picture, const QPoint& origin);

bool isDarkColour(const QColor& colour);

// Keeps the icon's part of the reading (or the panel's first 120 pixels without one), four times
// as large, as `name`.png in the build folder's `folder`, for a person to look at.
void keepPanelPicture(const PanelReading& reading, const QString& folder, const QString& name);

// Shows the item's looks in turn (signed in, badged, signed out) and reads each with `read` (the
// darkness the panel must have, the picture read before: it waits until the host drew the new
// look), keeping its picture as "<when>-<look>" in `folder`; each mark must stand out at 3:1 on
// the panel. Prints each contrast. `shown` carries the last picture from call to call.
void readEveryLook(StatusItemController& item, const char* when, bool dark, QImage& shown, const QString& folder,
                   const std::function<PanelReading(bool dark, const QImage& before)>& read);

} // namespace pemmo::test

#pragma once
// The kit's keyboard focus mark: a ring around the control that has the keyboard focus, drawn in
// the primary text colour over a thin halo of the canvas (so it stands out on a fill, a card or
// glass, light or dark), shown while the focus came from the keyboard (Tab, Shift+Tab, a
// shortcut, or a move made by a key) and hidden at the next pointer press. Text fields keep their
// own focused look. One mark serves the whole application: a child of the focused control's
// window that follows the control as it moves, scrolls or is resized. Main thread; installed once.
#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace pemmo {

class ViewEnvironment;

namespace FocusMark {

void install();

// The widget the mark is drawn around now; null while none shows.
QWidget* markedWidget();
// The ring's colour and its halo's for `environment`.
QColor ringColour(const ViewEnvironment& environment);
QColor haloColour(const ViewEnvironment& environment);
// Draws the mark around `rect` (the control's bounds, in the painter's coordinates).
void paint(QPainter& painter, const QRectF& rect, qreal radius, const ViewEnvironment& environment);

} // namespace FocusMark

} // namespace pemmo

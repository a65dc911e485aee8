#pragma once
// The keyboard's Tab order in the application's windows: the order a person reads them, not the
// order their controls happened to be built in (cards shown later, headers added after the
// content). Each box's parts are taken in reading order (rows top to bottom, each row left to
// right) and a box's controls all come before the next box's, so a sidebar is read whole before
// the page beside it. Tab and Shift+Tab move along it, bringing a control scrolled out of view
// into view; a text editor that takes Tab for itself keeps it; menus keep their own keys.
// Main thread; installed once.
#include <QList>

class QWidget;

namespace pemmo::FocusOrder {

void install();

// The controls Tab reaches in `window`, in order.
QList<QWidget*> chain(QWidget* window);

} // namespace pemmo::FocusOrder

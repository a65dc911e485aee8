#pragma once
// What a person would see wrong in a laid-out window, found from the widgets rather than the
// pixels: text cut at a label's edge (a one-line label narrower than its text that does not end
// with an ellipsis; a wrapping label lower than its lines), and a child that sticks out of its
// parent (sideways anywhere; below the bottom unless the parent is a scroll area's viewport, whose
// content scrolls). Only what shows counts: hidden widgets, pages of a stack that are not current
// and empty labels are left out. Main thread; lay the window out first.
#include <QStringList>

class QWidget;

namespace pemmo::test {

QStringList layoutFaults(QWidget* root);

} // namespace pemmo::test

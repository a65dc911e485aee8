#pragma once
// The colours the notetaker views share: text and lines in ink on a glass background, in the
// desktop's label colours elsewhere; the accent of the current palette and the text that reads on it.
#include <QColor>

class QWidget;

namespace pemmo::NotetakerViewColors {

QColor primaryText(const QWidget* widget, bool onGlass);
// On glass stronger under Increase Contrast.
QColor secondaryText(const QWidget* widget, bool onGlass);
QColor faintLine(const QWidget* widget, bool onGlass);
// The palette's primary colour, opaque, read at every drawing so a new palette shows at once.
QColor accent();
// White, slate or black: what reads on the accent.
QColor onAccent();

} // namespace pemmo::NotetakerViewColors

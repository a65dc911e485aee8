#pragma once
// Small widgets the panel's sections share: a plain-text label in the reading font and a symbol,
// each in a given colour and transparent to the mouse, so the row or button under them takes the
// clicks. Inside a button the label keeps its own colour rather than the button text's.
#include <QColor>

#include "ui/Tokens.h"

class QLabel;
class QString;
class QWidget;

namespace pemmo {

class SymbolIcon;

QLabel* panelLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
                   bool wrap);
SymbolIcon* panelSymbol(const QString& name, qreal size, FontWeight weight, const QColor& color);

} // namespace pemmo

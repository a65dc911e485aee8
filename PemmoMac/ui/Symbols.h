#pragma once
// Symbols named as in the design ("pin.fill", "mic.slash") drawn from the vendored open icon set:
// one table maps each design name to an icon file; the symbol weight becomes the stroke width and
// a ".fill" name paints the icon's main shape filled, its inner marks cut out. An unknown name
// draws a neutral dashed circle and is logged once.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/Tokens.h"

class QPainter;

namespace pemmo::Symbols {

struct Resolved {
    QString icon;       // the icon file's name without ".svg"
    bool filled = false;
    bool known = false; // false: the neutral glyph stands in
};

// The icon of a design name; ".fill" anywhere in the name selects the filled form.
Resolved resolve(const QString& symbol);
// Every design name the table maps (without ".fill" forms).
QStringList names();
// The neutral glyph's icon name.
QString neutralIcon();
// Stroke width in the icons' 24-unit grid for a symbol weight (regular is 2).
qreal strokeWidth(FontWeight weight);
// The icon's SVG text tinted with `color`, `weight` and filled as the name asks; empty when the
// icon file cannot be read.
QByteArray tintedSvg(const QString& icon, const QColor& color, FontWeight weight, bool filled);

// The symbol drawn into a square image of `size` logical pixels.
QImage image(const QString& symbol, qreal size, FontWeight weight, const QColor& color, qreal devicePixelRatio = 1);
// Draws the symbol centred in `rect` (a square of the smaller side).
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, FontWeight weight, const QColor& color);
// An icon for actions, menus and tool buttons drawn at each paint in the application palette's
// text ink (its disabled ink in the disabled mode), so it follows a change of appearance.
QIcon icon(const QString& symbol, qreal size, FontWeight weight);

} // namespace pemmo::Symbols

#include "meetings/views/NotetakerViewColors.h"

#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::NotetakerViewColors {

QColor primaryText(const QWidget* widget, bool onGlass) {
    return onGlass ? Color::textPrimary().resolve(widget) : Color::labelPrimary().resolve(widget);
}

QColor secondaryText(const QWidget* widget, bool onGlass) {
    if (!onGlass) return Color::labelSecondary().resolve(widget);
    const bool contrast = ViewEnvironment::of(widget).increaseContrast();
    return Color::ink().opacity(contrast ? 0.9 : 0.76).resolve(widget);
}

QColor faintLine(const QWidget* widget, bool onGlass) {
    return onGlass ? Color::ink().opacity(0.18).resolve(widget) : Color::labelPrimary().opacity(0.12).resolve(widget);
}

QColor accent() {
    return Color::fromHex(ThemePalette::current().primaryHex);
}

QColor onAccent() {
    return Color::fromHex(contrastingTextHex(ThemePalette::current().primaryHex));
}

} // namespace pemmo::NotetakerViewColors

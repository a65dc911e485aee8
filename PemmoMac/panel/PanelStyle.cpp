#include "panel/PanelStyle.h"

#include <algorithm>
#include <cmath>

#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::PanelStyle {

namespace {

QColor inkAt(const ViewEnvironment& environment, double opacity) {
    QColor color = Color::ink().resolve(environment);
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

QColor accent() { return Color::fromHex(ThemePalette::current().primaryHex); }

QColor themeAccent(const ViewEnvironment& environment) { return Color::themeAccent().resolve(environment); }

QColor important(const ViewEnvironment& environment) { return Color::warning().resolve(environment); }

QColor failure(const ViewEnvironment& environment) { return Color::failure().resolve(environment); }

QColor primaryText(const ViewEnvironment& environment) { return Color::textPrimary().resolve(environment); }

QColor secondaryText(const ViewEnvironment& environment) {
    return inkAt(environment, environment.increaseContrast() ? 0.90 : 0.76);
}

QColor tertiaryText(const ViewEnvironment& environment) {
    return inkAt(environment, environment.increaseContrast() ? 0.82 : 0.70);
}

QColor wash(const ViewEnvironment& environment) { return inkAt(environment, 0.05); }

double sizeFactor(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return 0.82;
    case HUDPrefs::Size::regular: return 1.0;
    case HUDPrefs::Size::large: return 1.35;
    }
    return 1.0;
}

int textSize(double base, int floor, HUDPrefs::Size size) {
    return std::max(int(std::round(base * sizeFactor(size))), floor);
}

} // namespace pemmo::PanelStyle

#include "ui/CallColors.h"

#include "ui/Tokens.h"

namespace pemmo::Color {

QColor callGreenColor() {
    return successDeep();
}

QColor callRedColor() {
    return destructive();
}

AdaptiveColor callWashColor() {
    return themeAccent().opacity(0.14);
}

AdaptiveColor callSurfaceColor() {
    return AdaptiveColor(QColor(237, 241, 239), QColor(24, 32, 41));
}

} // namespace pemmo::Color

#pragma once
// The heights the bar reports to the panel that hosts it: the whole content (QuickBarHeightKey),
// the chrome above and below the content panes (QuickBarChromeKey), and the palette's result rows
// (QuickPaletteHeightKey). Several pieces may report one key in a layout pass: the largest wins.
// The panel takes a new height only when it is real and has moved by more than half a point, so
// that rounding in a layout pass never starts another.
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace pemmo {

struct QuickBarSizeKey {
    static constexpr qreal defaultValue = 0;
    // The next reported value replaces the current one unless the current one is larger.
    static constexpr qreal reduce(qreal current, qreal next) { return current <= next ? next : current; }
    static qreal combine(std::initializer_list<qreal> reported) {
        qreal value = defaultValue;
        for (qreal next : reported) value = reduce(value, next);
        return value;
    }
};
struct QuickBarHeightKey : QuickBarSizeKey {};
struct QuickBarChromeKey : QuickBarSizeKey {};
struct QuickPaletteHeightKey : QuickBarSizeKey {
    static constexpr qreal kResultAreaLimit = 260;
    // The palette's result area: its rows' height up to the limit, then it scrolls.
    static qreal resultArea(qreal rowsHeight) { return std::clamp<qreal>(rowsHeight, 0, kResultAreaLimit); }
};

namespace quickbarsize {

inline constexpr qreal kChangeThreshold = 0.5;

// A content height the panel takes: positive, finite, and more than half a point from the stored.
inline bool takesContentHeight(qreal stored, qreal next) {
    return std::isfinite(next) && next > 0 && std::abs(next - stored) > kChangeThreshold;
}
// A chrome height the panel takes: finite and more than half a point from the stored.
inline bool takesChromeHeight(qreal stored, qreal next) {
    return std::isfinite(next) && std::abs(next - stored) > kChangeThreshold;
}

} // namespace quickbarsize

} // namespace pemmo

#pragma once
// The count on the application's launcher tile, where the desktop's dock or panel shows one: the
// launcher-entry signal on the session bus, for the "pemmo.desktop" entry.
#include <QtGlobal>
#include <optional>

namespace pemmo {

class DockBadge {
public:
    // Shows `count` on the tile; absent (or 0) removes the badge.
    static void setCount(std::optional<qint64> count);
};

} // namespace pemmo

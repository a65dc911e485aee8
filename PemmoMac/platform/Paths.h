#pragma once
// Per-user file locations: the XDG data folder's "Pemmo" directory (~/.local/share/Pemmo).
#include <QString>

namespace pemmo::Paths {

// "$XDG_DATA_HOME/Pemmo" (default ~/.local/share/Pemmo); not created.
QString dataRoot();
// A sub-path of dataRoot(), created (with parents, owner-only) when missing. Empty on failure.
QString dataDirectory(const QString& relative);
// Tests point the data root at a temporary folder; an empty path restores the default.
void setDataRootForTesting(const QString& path);

} // namespace pemmo::Paths

#pragma once
// Per-user file locations: the XDG data folder's "Pemmo" directory (~/.local/share/Pemmo).
#include <QString>

namespace pemmo::Paths {

// "$XDG_DATA_HOME/Pemmo" (default ~/.local/share/Pemmo); not created.
QString dataRoot();
// "$XDG_CACHE_HOME/Pemmo" (default ~/.cache/Pemmo): what may be removed at any time (the web
// engine's cache); not created. With the data root pointed elsewhere for a test, its "cache" folder.
QString cacheRoot();
// "$XDG_DATA_HOME/pemmo-webhost": where the web helper kept the engine's own files before they
// moved into dataRoot(); only for removing what is left of it. Beside the test's data root when
// that is pointed elsewhere.
QString formerWebHostDataRoot();
// A sub-path of dataRoot(), created (with parents, owner-only) when missing. Empty on failure.
QString dataDirectory(const QString& relative);
// Makes `path` a file only its owner can read and write, creating it empty when missing (an
// existing file keeps its content). Writers that open the path afterwards (FFmpeg, QSaveFile)
// keep the mode of a file that exists, so what they write is never readable by other users. A
// symbolic link in its place is refused. False on failure.
bool createPrivateFile(const QString& path);
// Creates `path` (with parents) and makes the folder itself owner-only. False on failure.
bool createPrivateDirectory(const QString& path);
// Tests point the data root at a temporary folder; an empty path restores the default.
void setDataRootForTesting(const QString& path);

} // namespace pemmo::Paths

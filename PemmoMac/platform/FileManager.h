#pragma once
// Showing a file in the desktop's file manager, selected: the freedesktop file-manager interface
// (org.freedesktop.FileManager1.ShowItems) on the session bus. The call does not block; when no
// file manager answers it (none running that offers the interface, or no session bus), `fallback`
// runs instead, on the calling thread (the caller opens the file's folder).
#include <QString>
#include <functional>

class QObject;

namespace pemmo {

void showInFileManager(const QString& path, std::function<void()> fallback, QObject* context = nullptr);

} // namespace pemmo

#pragma once
// Whether this computer has a graphics device that OpenGL could draw on: a kernel graphics node
// (/dev/dri/card*, /dev/dri/renderD*) or the NVIDIA driver's control node that this process may
// open for reading and writing. Without one (a virtual machine or container without a virtual
// GPU, a virtual or remote display), OpenGL can only be emulated on the processor, by a driver
// whose loading alone costs tens of megabytes. Header-only: the web engine's module uses it too.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <unistd.h>

namespace pemmo {

inline bool hasGraphicsDevice(const QString& devRoot = QStringLiteral("/dev")) {
    const auto usable = [](const QString& path) {
        return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
    };
    const QDir dri(devRoot + QStringLiteral("/dri"));
    for (const QString& node : dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System | QDir::Files))
        if (usable(dri.filePath(node))) return true;
    return usable(devRoot + QStringLiteral("/nvidiactl"));
}

} // namespace pemmo

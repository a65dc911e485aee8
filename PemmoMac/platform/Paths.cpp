#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>

namespace pemmo::Paths {

namespace {
std::mutex overrideMutex;
QString overrideRoot;
} // namespace

QString dataRoot() {
    {
        std::lock_guard lock(overrideMutex);
        if (!overrideRoot.isEmpty()) return overrideRoot;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Pemmo");
}

QString dataDirectory(const QString& relative) {
    const QString path = relative.isEmpty() ? dataRoot() : dataRoot() + u'/' + relative;
    QDir dir(path);
    if (dir.exists()) return path;
    if (!QDir().mkpath(path)) return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void setDataRootForTesting(const QString& path) {
    std::lock_guard lock(overrideMutex);
    overrideRoot = path;
}

} // namespace pemmo::Paths

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

QString cacheRoot() {
    {
        std::lock_guard lock(overrideMutex);
        if (!overrideRoot.isEmpty()) return overrideRoot + QStringLiteral("/cache");
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Pemmo");
}

QString formerWebHostDataRoot() {
    {
        std::lock_guard lock(overrideMutex);
        if (!overrideRoot.isEmpty()) return overrideRoot + QStringLiteral("/pemmo-webhost");
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pemmo-webhost");
}

QString dataDirectory(const QString& relative) {
    const QString path = relative.isEmpty() ? dataRoot() : dataRoot() + u'/' + relative;
    QDir dir(path);
    if (dir.exists()) return path;
    if (!QDir().mkpath(path)) return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool createPrivateFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool createPrivateDirectory(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void setDataRootForTesting(const QString& path) {
    std::lock_guard lock(overrideMutex);
    overrideRoot = path;
}

} // namespace pemmo::Paths

#include "platform/Module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace pemmo {

QStringList moduleCandidates(const char* fileName, const char* variable, const char* builtPath) {
    QStringList candidates;
    if (const QString named = qEnvironmentVariable(variable); !named.isEmpty()) candidates << named;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString name = QString::fromUtf8(fileName);
        candidates << dir + u'/' + name << dir + QStringLiteral("/../lib/pemmo/") + name;
    }
    candidates << QString::fromUtf8(builtPath);
    return candidates;
}

QString findModuleFile(const char* fileName, const char* variable, const char* builtPath) {
    for (const QString& path : moduleCandidates(fileName, variable, builtPath))
        if (QFileInfo(path).isFile()) return path;
    return {};
}

QFunctionPointer resolveModuleSymbol(const char* fileName, const char* variable, const char* builtPath, const char* symbol) {
    for (const QString& path : moduleCandidates(fileName, variable, builtPath)) {
        // The library stays loaded when this object goes: QLibrary unloads only when asked.
        QLibrary library(path);
        if (!library.load()) continue;
        if (QFunctionPointer found = library.resolve(symbol)) return found;
    }
    return nullptr;
}

} // namespace pemmo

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

ModuleUse::ModuleUse(const char* fileName, const char* variable, const char* builtPath)
    : fileName_(fileName), variable_(variable), builtPath_(builtPath) {}

ModuleUse::~ModuleUse() {
    release();
}

QFunctionPointer ModuleUse::resolve(const char* symbol) {
    if (library_) return library_->resolve(symbol);
    for (const QString& path : moduleCandidates(fileName_, variable_, builtPath_)) {
        auto library = std::make_unique<QLibrary>(path);
        if (!library->load()) continue;
        if (QFunctionPointer found = library->resolve(symbol)) {
            library_ = std::move(library);
            return found;
        }
        library->unload();
    }
    return nullptr;
}

void ModuleUse::release() {
    if (!library_) return;
    library_->unload();
    library_.reset();
}

} // namespace pemmo

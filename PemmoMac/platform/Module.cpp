#include "platform/Module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <utility>

namespace pemmo {

QStringList moduleCandidates(const char* fileName, const char* variable, const char* builtPath) {
    QStringList candidates;
    if (const QString named = qEnvironmentVariable(variable); !named.isEmpty()) candidates << named;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString name = QString::fromUtf8(fileName);
        candidates << dir + u'/' + name << dir + QStringLiteral("/../" PEMMO_PRIVATE_LIBDIR "/") + name;
    }
    candidates << QString::fromUtf8(builtPath);
    return candidates;
}

QString findModuleFile(const char* fileName, const char* variable, const char* builtPath) {
    for (const QString& path : moduleCandidates(fileName, variable, builtPath))
        if (QFileInfo(path).isFile()) return path;
    return {};
}

namespace {

// The first copy of the module that loads and exports `symbol`, loaded, with the symbol's address;
// a copy that loads without it is let go again. Nothing when none does.
std::pair<std::unique_ptr<QLibrary>, QFunctionPointer> loadExporting(const char* fileName, const char* variable,
                                                                     const char* builtPath, const char* symbol) {
    for (const QString& path : moduleCandidates(fileName, variable, builtPath)) {
        auto library = std::make_unique<QLibrary>(path);
        if (!library->load()) continue;
        if (QFunctionPointer found = library->resolve(symbol)) return {std::move(library), found};
        library->unload();
    }
    return {};
}

} // namespace

QFunctionPointer resolveModuleSymbol(const char* fileName, const char* variable, const char* builtPath, const char* symbol) {
    // The library stays loaded when its object goes: QLibrary unloads only when asked.
    return loadExporting(fileName, variable, builtPath, symbol).second;
}

ModuleUse::ModuleUse(const char* fileName, const char* variable, const char* builtPath)
    : fileName_(fileName), variable_(variable), builtPath_(builtPath) {}

ModuleUse::~ModuleUse() {
    release();
}

QFunctionPointer ModuleUse::resolve(const char* symbol) {
    if (library_) return library_->resolve(symbol);
    auto [library, found] = loadExporting(fileName_, variable_, builtPath_, symbol);
    library_ = std::move(library);
    return found;
}

void ModuleUse::release() {
    if (!library_) return;
    library_->unload();
    library_.reset();
}

} // namespace pemmo

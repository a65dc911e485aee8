#pragma once
// Libraries that only some surfaces use (media encoders, the speech decoder) are not linked into
// the program: mapping them costs megabytes of resident pages and their initialisers run at start,
// even when the surface is never opened. Each lives in a module of its own, loaded the first time
// it is needed and kept for the rest of the process (what it made may outlive any one use), unless
// its user holds it as a `ModuleUse`. The program talks to it through an interface and one
// exported factory function.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

class QLibrary;

namespace pemmo {

// The address of `symbol` in the module `fileName` ("libpemmo_capture_media.so"), loading it if
// needed; null when no copy loads or none exports it. A module is looked for where the environment
// variable `variable` names it, beside the program, in the installation's private folder (the
// library folder's "pemmo" beside the program's "bin": "../lib/x86_64-linux-gnu/pemmo" in the
// package), then where the build put it (`builtPath`). Any thread.
QFunctionPointer resolveModuleSymbol(const char* fileName, const char* variable, const char* builtPath, const char* symbol);
// Where a file of the program's own (a module, a helper program) is looked for, in that order:
// as above. The first of them that exists, or an empty text.
QStringList moduleCandidates(const char* fileName, const char* variable, const char* builtPath);
QString findModuleFile(const char* fileName, const char* variable, const char* builtPath);

// A module held only while something it made is alive, for a module whose objects all go when a
// use ends (the speech decoder, freed when unused): once released, the system unloads it, and the
// libraries it alone pulled in, when no other use holds it. Looked for as above. The owner's
// thread only (any one thread).
class ModuleUse {
public:
    ModuleUse(const char* fileName, const char* variable, const char* builtPath);
    ~ModuleUse();
    ModuleUse(const ModuleUse&) = delete;
    ModuleUse& operator=(const ModuleUse&) = delete;

    // The address of `symbol`, the module loaded first if it is not held; null when no copy loads
    // or none exports it.
    QFunctionPointer resolve(const char* symbol);
    // Lets the module go. Nothing it made may be alive, nor any address resolved from it be used.
    void release();

private:
    const char* fileName_;
    const char* variable_;
    const char* builtPath_;
    std::unique_ptr<QLibrary> library_;
};

} // namespace pemmo

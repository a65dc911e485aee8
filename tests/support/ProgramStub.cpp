#include "support/ProgramStub.h"

#include <QDir>
#include <QFile>

#include "support/TestSupport.h"

namespace pemmo::test {

ProgramStub::ProgramStub(const QStringList& programs) : oldPath_(qgetenv("PATH")) {
    if (qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP")) oldDesktop_ = qgetenv("XDG_CURRENT_DESKTOP");
    if (!dir_.isValid()) return;
    QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
    valid_ = true;
    for (const QString& program : programs) {
        // Written whole, then renamed: a reader never sees half the arguments.
        const QString seen = seenPath(program);
        const QByteArray script =
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(seen).toUtf8();
        const QString path = dir_.filePath(QStringLiteral("bin/") + program);
        QFile file(path);
        valid_ = valid_ && file.open(QIODevice::WriteOnly) && file.write(script) == script.size();
        file.close();
        valid_ = valid_ && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    setInstalled(true);
}

ProgramStub::~ProgramStub() {
    qputenv("PATH", oldPath_);
    if (oldDesktop_) qputenv("XDG_CURRENT_DESKTOP", *oldDesktop_);
    else qunsetenv("XDG_CURRENT_DESKTOP");
}

void ProgramStub::setDesktop(const QByteArray& desktop) {
    if (desktop.isEmpty()) qunsetenv("XDG_CURRENT_DESKTOP");
    else qputenv("XDG_CURRENT_DESKTOP", desktop);
}

void ProgramStub::setInstalled(bool installed) {
    const QByteArray bin = QFile::encodeName(dir_.filePath(QStringLiteral("bin")));
    qputenv("PATH", installed ? bin + ':' + oldPath_ : oldPath_);
}

std::optional<QStringList> ProgramStub::waitForArguments(const QString& program) const {
    if (!waitUntil([&] { return wasStarted(program); })) return std::nullopt;
    return QString::fromUtf8(readFile(seenPath(program))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ProgramStub::wasStarted(const QString& program) const { return QFile::exists(seenPath(program)); }

void ProgramStub::forget() {
    const QStringList seen = QDir(dir_.path()).entryList({QStringLiteral("seen-*")}, QDir::Files);
    for (const QString& name : seen) QFile::remove(dir_.filePath(name));
}

QString ProgramStub::seenPath(const QString& program) const { return dir_.filePath(QStringLiteral("seen-") + program); }

} // namespace pemmo::test

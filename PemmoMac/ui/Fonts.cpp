#include "ui/Fonts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>

#include "platform/Log.h"

namespace pemmo {

QStringList bundledFontNames() {
    return {QStringLiteral("SchibstedGrotesk-Regular"), QStringLiteral("SchibstedGrotesk-Medium"),
            QStringLiteral("SchibstedGrotesk-SemiBold")};
}

QStringList bundledFontRoots() {
    return {QStringLiteral(":/fonts"), QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
}

int registerFontFiles(const QStringList& roots, const QStringList& names) {
    int registered = 0;
    for (const QString& name : names) {
        QString file;
        for (const QString& root : roots) {
            const QStringList candidates{root + u'/' + name + QStringLiteral(".ttf"),
                                         root + QStringLiteral("/Fonts/") + name + QStringLiteral(".ttf")};
            for (const QString& candidate : candidates) {
                if (QFileInfo::exists(candidate)) {
                    file = candidate;
                    break;
                }
            }
            if (!file.isEmpty()) break;
        }
        if (file.isEmpty()) {
            pemmoInfo(logApp) << "Font file missing:" << Public(name);
            continue;
        }
        if (QFontDatabase::addApplicationFont(file) < 0) {
            pemmoInfo(logApp) << "Could not register" << Public(name);
            continue;
        }
        ++registered;
    }
    return registered;
}

void registerBundledFonts() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerFontFiles(bundledFontRoots(), bundledFontNames());
}

} // namespace pemmo

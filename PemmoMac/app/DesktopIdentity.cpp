#include "app/DesktopIdentity.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/MainMenu.h"
#include "foundation/L10n.h"
#include "platform/DesktopEntry.h"
#include "platform/Log.h"
#include "shell/StatusIcon.h"

namespace pemmo::DesktopIdentity {

QIcon applicationIcon() {
    // The theme's copy when one is installed, so the taskbar and the windows show the same picture.
    return QIcon::fromTheme(QString::fromLatin1(kIconName), QIcon(QString::fromLatin1(kBundledIcon)));
}

void applyToApplication() {
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kIconName));
}

bool registerLinkHandlerIfNone(const QString& executable) {
    if (DesktopEntry::isRegistered()) return false;
    const auto installed = DesktopEntry::install(executable, MainMenu::desktopActions());
    if (!installed) {
        pemmoWarning(logApp).noquote() << "could not install the desktop entry:" << Public(installed.error());
        return false;
    }
    pemmoInfo(logApp).noquote() << "installed the desktop entry" << Public(*installed);
    return true;
}

QStringList installIconsIfNone() {
    const QString folder = QStringLiteral("icons/hicolor/scalable/apps/");
    const QStringList names = {QString::fromLatin1(kIconName), QString::fromLatin1(kStatusSymbolicName),
                               QString::fromLatin1(kStatusSignedOutSymbolicName)};
    QStringList written;
    for (const QString& name : names) {
        const QString file = folder + name + QStringLiteral(".svg");
        if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, file).isEmpty()) continue;
        QFile source(QStringLiteral(":/icons/app/") + name + QStringLiteral(".svg"));
        if (!source.open(QIODevice::ReadOnly)) continue;
        const QString target = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) continue;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) continue;
        out.write(source.readAll());
        if (out.commit()) written << name;
    }
    return written;
}

NotificationRequest noStatusAreaNotice() {
    NotificationRequest content;
    content.identifier = QStringLiteral("no-status-area");
    content.title = L10n::string(QStringLiteral("Pemmo is running"));
    content.body = L10n::string(
        QStringLiteral("This desktop has no status area for Pemmo’s icon. Open Pemmo from your applications menu."));
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("no_status_area")}};
    return content;
}

} // namespace pemmo::DesktopIdentity

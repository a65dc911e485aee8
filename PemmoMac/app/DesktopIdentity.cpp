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

NotificationRequest noStatusAreaNotice(bool listedInMenu, const QString& program) {
    NotificationRequest content;
    content.identifier = QStringLiteral("no-status-area");
    content.title = L10n::string(QStringLiteral("Pemmo is running"));
    content.body =
        listedInMenu
            ? L10n::string(QStringLiteral("This desktop has no status area for Pemmo’s icon. Open Pemmo from your applications menu."))
            : L10n::format(L10n::string(QStringLiteral("This desktop has no status area for Pemmo’s icon. Run %@ again to open Pemmo.")),
                           {program});
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("no_status_area")}};
    return content;
}

DesktopEntry::Description menuEntryDescription() {
    const auto text = [](const char* key) {
        DesktopEntry::LocalizedText localized;
        localized.text = L10n::string(QString::fromUtf8(key), QStringLiteral("en"));
        for (const QString& code : L10n::interfaceCodes()) localized.localized.insert(code, L10n::string(QString::fromUtf8(key), code));
        return localized;
    };
    DesktopEntry::Description description;
    description.comment = text("Meeting notes, calendar and follow-ups from your desktop’s status area");
    description.genericName = text("Meeting Companion");
    // Words a person may search the menu or a software centre with, each followed by ";".
    description.keywords = text("meeting;notes;transcript;calendar;sales;call;");
    return description;
}

} // namespace pemmo::DesktopIdentity

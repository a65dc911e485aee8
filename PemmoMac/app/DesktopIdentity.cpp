#include "app/DesktopIdentity.h"

#include <QApplication>

#include "app/MainMenu.h"
#include "foundation/L10n.h"
#include "platform/DesktopEntry.h"
#include "platform/Log.h"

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

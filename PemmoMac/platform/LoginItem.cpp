#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "platform/DesktopEntry.h"

namespace pemmo::LoginItem {

QString path() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QString::fromLatin1(DesktopEntry::kFileName);
}

bool isEnabled() {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    bool inMainGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // GNOME's session settings switch an entry off with their own key instead of Hidden.
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            return false;
    }
    return true;
}

QString contents(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pemmo\n"
                          "Comment=Your meeting companion in the status area\n"
                          "Icon=pemmo\n"
                          "Exec=") +
           DesktopEntry::quoteExecArgument(executable) +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

std::expected<void, QString> setEnabled(bool on, const QString& executable) {
    const QString target = path();
    if (!on) {
        QFileInfo info(target);
        if (!info.exists() && !info.isSymLink()) return {};
        QFile file(target);
        if (!file.remove()) return std::unexpected(file.errorString());
        return {};
    }
    for (QChar c : executable) {
        if (c.category() == QChar::Other_Control) return std::unexpected(QStringLiteral("the program path holds a control character"));
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("cannot create %1").arg(folder));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    // Like every file written for the user: theirs alone (the desktop reads it as them).
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(contents(QFileInfo(executable).absoluteFilePath()).toUtf8());
    if (!file.commit()) return std::unexpected(file.errorString());
    return {};
}

} // namespace pemmo::LoginItem

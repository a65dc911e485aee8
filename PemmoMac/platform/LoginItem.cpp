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
    const auto values = DesktopEntry::mainGroup(path());
    if (!values) return false;
    // An entry whose program has gone (moved, or removed with its package) is skipped at login.
    const QString tryExec = values->value(QStringLiteral("TryExec"));
    if (QDir::isAbsolutePath(tryExec) && !QFileInfo(tryExec).isExecutable()) return false;
    // GNOME's session settings switch an entry off with their own key instead of Hidden.
    return values->value(QStringLiteral("Hidden")) != QLatin1String("true") &&
           values->value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

namespace {

// A string value of the format: its escapes written out, on one line.
QString tryExecValue(QString path) {
    path.replace(u'\\', QStringLiteral("\\\\"));
    path.replace(u'\n', QStringLiteral("\\n"));
    path.replace(u'\t', QStringLiteral("\\t"));
    path.replace(u'\r', QStringLiteral("\\r"));
    return path;
}

} // namespace

QString contents(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pemmo\n"
                          "Comment=Your meeting companion in the status area\n"
                          "Icon=pemmo\n"
                          "Exec=") +
           DesktopEntry::quoteExecArgument(executable) +
           // The desktop skips the entry once the program has gone (removed with its package),
           // rather than try to start what is no longer there at every login.
           QStringLiteral("\nTryExec=") + tryExecValue(executable) +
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

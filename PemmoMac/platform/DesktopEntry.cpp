#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/Log.h"

namespace pemmo::DesktopEntry {

namespace {

// Runs a helper tool briefly; its failure is only logged.
void runHelper(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        pemmoWarning(logApp).noquote() << Public(program) << "did not succeed:" << Public(QString::fromLocal8Bit(process.readAll()).trimmed());
    }
}

} // namespace

QString quoteExecArgument(const QString& executable) {
    bool plain = !executable.isEmpty();
    for (QChar c : executable) {
        const bool safe = c.isLetterOrNumber() || QStringView(u"/._-+,@").contains(c);
        if (!safe) {
            plain = false;
            break;
        }
    }
    if (plain) return executable;
    // Inside double quotes, '"', '`', '$' and '\' are escaped with a backslash; the string-value
    // escaping of the file then doubles every backslash.
    QString quoted;
    for (QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // A literal percent sign is written twice (single ones are field codes).
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

namespace {

// A localestring value: the characters the format reserves escaped, one line.
QString desktopEntryValue(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text.replace(u'\t', u' ');
    return text;
}

// `key`=text, then key[code]= for each language whose text differs.
QString desktopEntryLocalized(const QString& key, const LocalizedText& text) {
    if (text.text.isEmpty()) return {};
    QString lines = QStringLiteral("%1=%2\n").arg(key, desktopEntryValue(text.text));
    for (auto it = text.localized.begin(); it != text.localized.end(); ++it) {
        if (!it.value().isEmpty() && it.value() != text.text)
            lines += QStringLiteral("%1[%2]=%3\n").arg(key, it.key(), desktopEntryValue(it.value()));
    }
    return lines;
}

QString desktopEntryActions(const QString& quotedExecutable, const QList<Action>& actions) {
    if (actions.isEmpty()) return {};
    QString ids;
    QString groups;
    for (const Action& action : actions) {
        ids += action.id + u';';
        groups += QStringLiteral("\n[Desktop Action %1]\nName=%2\n").arg(action.id, desktopEntryValue(action.name));
        for (auto it = action.localizedNames.begin(); it != action.localizedNames.end(); ++it) {
            if (it.value() != action.name) groups += QStringLiteral("Name[%1]=%2\n").arg(it.key(), desktopEntryValue(it.value()));
        }
        groups += QStringLiteral("Exec=%1 --menu-command %2\n").arg(quotedExecutable, action.id);
    }
    return QStringLiteral("Actions=%1\n").arg(ids) + groups;
}

} // namespace

QString contents(const QString& executable, const QList<Action>& actions, Listing listing, const Description& description) {
    const QString quoted = quoteExecArgument(executable);
    const bool listed = listing == Listing::Menu;
    const QString placement = listed ? QStringLiteral("Categories=Office;\n") : QStringLiteral("NoDisplay=true\n");
    QString about = QStringLiteral("Comment=Pemmo desktop companion\n");
    if (listed && !description.comment.text.isEmpty())
        about = desktopEntryLocalized(QStringLiteral("GenericName"), description.genericName) +
                desktopEntryLocalized(QStringLiteral("Comment"), description.comment) +
                desktopEntryLocalized(QStringLiteral("Keywords"), description.keywords);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pemmo\n") +
           about +
           QStringLiteral("Exec=%1 %u\n"
                          "Icon=pemmo\n"
                          "Terminal=false\n"
                          "%2"
                          "StartupNotify=false\n"
                          "MimeType=%3;%4;\n")
               .arg(quoted, placement, QString::fromLatin1(kSchemeMimeType), QString::fromLatin1(kTelMimeType)) +
           desktopEntryActions(quoted, actions);
}

QString path() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QStringLiteral("applications/") + QString::fromLatin1(kFileName));
}

bool isRegistered() {
    // Ours, or one a package installed for every user.
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("applications/") + QString::fromLatin1(kFileName))
                .isEmpty();
}

std::optional<QMap<QString, QString>> mainGroup(const QString& file) {
    QFile entry(file);
    if (file.isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QMap<QString, QString> values;
    bool inMainGroup = false;
    for (const QString& raw : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inMainGroup && equals >= 0) values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

bool isListedInMenu() {
    // The first entry of the name is the one the desktop uses: a user's own hides the system's.
    const auto values = mainGroup(QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                         QStringLiteral("applications/") + QString::fromLatin1(kFileName)));
    return values && values->value(QStringLiteral("NoDisplay")) != QLatin1String("true") &&
           values->value(QStringLiteral("Hidden")) != QLatin1String("true");
}

std::expected<QString, QString> install(const QString& executable, const QList<Action>& actions) {
    for (QChar c : executable) {
        if (c.category() == QChar::Other_Control) return std::unexpected(QStringLiteral("the program path holds a control character"));
    }
    const QString target = path();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("cannot create %1").arg(folder));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    // Like every file written for the user: theirs alone (the desktop reads it as them).
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(contents(QFileInfo(executable).absoluteFilePath(), actions).toUtf8());
    if (!file.commit()) return std::unexpected(file.errorString());

    runHelper(QStringLiteral("update-desktop-database"), {folder});
    runHelper(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QString::fromLatin1(kFileName),
                                           QString::fromLatin1(kSchemeMimeType)});
    return target;
}

} // namespace pemmo::DesktopEntry

#include "workspace/WorkspaceDownloads.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <limits>

namespace pemmo {

WorkspaceDownloads::WorkspaceDownloads(QObject* parent) : QObject(parent) {}

QList<WorkspaceDownloads::Entry> WorkspaceDownloads::shelfEntries() const {
    return entries_.mid(std::max<qsizetype>(0, entries_.size() - kShelfRows));
}

void WorkspaceDownloads::append(Entry entry) {
    entries_.append(std::move(entry));
    Q_EMIT changed();
}

void WorkspaceDownloads::finish(const QUuid& id, std::optional<QString> error) {
    for (Entry& entry : entries_) {
        if (entry.id != id) continue;
        entry.progress = nullptr;
        entry.cancel = nullptr;
        entry.error = std::move(error);
        Q_EMIT changed();
        return;
    }
}

void WorkspaceDownloads::remove(const QUuid& id) {
    if (entries_.removeIf([&](const Entry& e) { return e.id == id; }) > 0) Q_EMIT changed();
}

void WorkspaceDownloads::clear() {
    // The cancel actions may report back (a failure for an entry that is gone changes nothing).
    const QList<Entry> running = entries_;
    entries_.clear();
    for (const Entry& entry : running) {
        if (entry.cancel) entry.cancel();
    }
    Q_EMIT changed();
}

// ---- Naming ----------------------------------------------------------------------------------

QString downloadFileName(const QString& suggested) {
    // Control and format characters go: a right-to-left override makes "x\u202Etxt.exe" read as
    // "xexe.txt", and invisible ones make two names look alike.
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            continue;
        name.append(c);
    }
    // The last path component: trailing slashes do not count, a name of slashes only is "/".
    while (name.size() > 1 && name.endsWith(u'/')) name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash >= 0 && name.size() > 1) name = name.mid(slash + 1);
    name.replace(u':', u'-');
    name = name.trimmed();
    if (name.isEmpty() || name == QStringLiteral("/") || name.startsWith(u'.')) name = QStringLiteral("Download");
    return name;
}

bool isRunnableDownload(const QString& path) {
    // By name: what a desktop or a shell would run or install on a double click.
    static const QStringList kRunnableSuffixes{
        QStringLiteral("desktop"), QStringLiteral("sh"),      QStringLiteral("bash"),     QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),     QStringLiteral("fish"),     QStringLiteral("command"),
        QStringLiteral("py"),      QStringLiteral("pyw"),     QStringLiteral("pl"),       QStringLiteral("rb"),
        QStringLiteral("php"),     QStringLiteral("js"),      QStringLiteral("jar"),      QStringLiteral("run"),
        QStringLiteral("bin"),     QStringLiteral("appimage"), QStringLiteral("flatpak"), QStringLiteral("flatpakref"),
        QStringLiteral("snap"),    QStringLiteral("deb"),     QStringLiteral("rpm"),      QStringLiteral("exe"),
        QStringLiteral("msi"),     QStringLiteral("bat"),     QStringLiteral("cmd"),      QStringLiteral("com"),
        QStringLiteral("scr"),     QStringLiteral("vbs"),     QStringLiteral("ps1"),      QStringLiteral("lnk"),
        QStringLiteral("so"),      QStringLiteral("ko"),      QStringLiteral("elf"),      QStringLiteral("out")};
    const QFileInfo info(path);
    if (kRunnableSuffixes.contains(info.suffix().toLower())) return true;
    if (info.isExecutable()) return true;
    // By type, from the name and the contents: an executable, a script with a "#!" line, a
    // launcher or an installer whatever its name says.
    static const QStringList kRunnableTypes{
        QStringLiteral("application/x-executable"),    QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),     QStringLiteral("application/x-msi"),
        QStringLiteral("application/vnd.appimage"),     QStringLiteral("application/x-executable-script"),
        QStringLiteral("text/x-python"),                QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-perl"),           QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-java-archive"),   QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm")};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    if (std::any_of(kRunnableTypes.begin(), kRunnableTypes.end(), [&](const QString& name) { return type.inherits(name); }))
        return true;
    // A script names its interpreter on its first line.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

QString numberedDownloadName(const QString& name, int attempt) {
    if (attempt <= 1) return name;
    // The extension is what follows the last dot, unless the dot begins the name.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString number = u' ' + QString::number(attempt);
    if (!hasExtension) return stem + number;
    return stem + number + name.mid(dot);
}

namespace {

// Names reserved by this process and not yet released: a download still writing may not have its
// file in place under the name at every moment.
QSet<QString>& reservedDownloadPaths() {
    static QSet<QString> paths;
    return paths;
}

} // namespace

std::expected<QString, QString> reserveDownloadFile(const QString& suggested, const QString& folder) {
    const QString name = downloadFileName(suggested);
    const QDir dir(folder);
    QString lastError;
    int failures = 0;
    // Counting goes on past any number of taken names; only files that cannot be created at all
    // (a folder that refuses writing) end the search.
    for (int attempt = 1; attempt < std::numeric_limits<int>::max(); ++attempt) {
        const QString path = dir.absoluteFilePath(numberedDownloadName(name, attempt));
        if (reservedDownloadPaths().contains(path) || QFileInfo::exists(path)) continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            reservedDownloadPaths().insert(path);
            return path;
        }
        // Someone else created it first: try the next name. Anything else is the folder's fault.
        if (QFileInfo::exists(path)) continue;
        lastError = file.errorString();
        if (++failures >= 3) break;
    }
    return std::unexpected(lastError);
}

void keepDownloadFile(const QString& path) {
    reservedDownloadPaths().remove(path);
}

void releaseDownloadFile(const QString& path) {
    // Only the engine writes into a reserved file: what it holds of a download that did not
    // complete is no file of the user's.
    if (!reservedDownloadPaths().remove(path)) return;
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

DownloadFolder downloadFolderAt(const QString& downloads) {
    if (!downloads.isEmpty() && QDir().mkpath(downloads) && QFileInfo(downloads).isWritable()) return {downloads, true};
    return {QDir::tempPath(), false};
}

DownloadFolder downloadFolder() {
    return downloadFolderAt(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

} // namespace pemmo

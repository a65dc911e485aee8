#pragma once
// A workspace window's downloads: the list its download shelf shows, and the naming of the files
// they are written to.
//
// WorkspaceDownloads: the entries, oldest first. An entry is running (it has a progress source and
// a cancel action), saved (neither, no error) or failed (neither, an error text). The download
// hand-off appends running entries and finishes them; the shelf's buttons remove them; the
// window's reset cancels and removes them all. changed() after every change of the list.
//
// Naming: reserveDownloadFile picks the first free name in a folder ("report.pdf", "report 2.pdf",
// ...) and reserves it by creating the file exclusively, so that two downloads of one name never
// share a file and no existing file is ever overwritten. The engine then writes into the reserved
// file. A reservation that ends up unused (the download failed or was refused) is dropped with
// releaseDownloadFile, which removes the file and any part of the download in it.
//
// Contract: main thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <expected>
#include <functional>
#include <optional>

namespace pemmo {

// How far a download has come: bytes received and in all (0 or less: not known).
struct DownloadProgress {
    qint64 completed = 0;
    qint64 total = -1;
    bool operator==(const DownloadProgress&) const = default;
};

class WorkspaceDownloads final : public QObject {
    Q_OBJECT

public:
    struct Entry {
        QUuid id;
        // The absolute path of the file the download is written to.
        QString file;
        // Read by the shelf each time it redraws; set while running.
        std::function<DownloadProgress()> progress;
        std::optional<QString> error;
        // Cancels the platform download (holding it weakly); set while running.
        std::function<void()> cancel;
        // Where a saved file is said to be: empty for the user's Downloads folder, else the
        // folder's path (the Downloads folder could not be used).
        QString savedIn;

        bool isRunning() const { return static_cast<bool>(progress); }
        bool isFailed() const { return !isRunning() && error.has_value(); }
        bool isSaved() const { return !isRunning() && !error.has_value(); }
    };

    explicit WorkspaceDownloads(QObject* parent = nullptr);

    const QList<Entry>& entries() const { return entries_; }
    // The entries the shelf shows: the three newest, oldest of them first.
    QList<Entry> shelfEntries() const;
    static constexpr int kShelfRows = 3;

    void append(Entry entry);
    // The first entry with `id` stops running: saved without `error`, else failed with it.
    // Nothing happens for an id that is not on the list.
    void finish(const QUuid& id, std::optional<QString> error);
    // Removes every entry with `id`.
    void remove(const QUuid& id);
    // Cancels every running download and empties the list (the window's reset).
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<Entry> entries_;
};

// The file name a suggested download name is saved under, before any number is added: without
// control, format (bidirectional, invisible) and line-separator characters, its last path
// component, ":" replaced by "-", trimmed; "Download" when that is empty, "/" or begins with
// ".".
QString downloadFileName(const QString& suggested);

// Whether the desktop would run a saved file rather than show it: a launcher, a script or an
// executable, by its name, its permission, its type (read from its contents) or a "#!" line. The
// shelf shows such a file in the file manager instead of opening it.
bool isRunnableDownload(const QString& path);

// The name after `taken` earlier tries: name itself, then "stem 2.ext", "stem 3.ext", ...
QString numberedDownloadName(const QString& name, int attempt);

// Reserves the first free file for `suggested` in `folder` (see above) and answers its absolute
// path; the error text when no file could be created there.
std::expected<QString, QString> reserveDownloadFile(const QString& suggested, const QString& folder);
// The download wrote its file: the reservation has served.
void keepDownloadFile(const QString& path);
// Drops a reservation that was not used (the download failed or was refused): removes the file,
// with whatever part of the download the engine wrote into it.
void releaseDownloadFile(const QString& path);

// The folder downloads are saved in: the desktop's download folder (XDG), created when missing.
struct DownloadFolder {
    QString path;
    // False when the download folder could not be used and `path` is the temporary folder.
    bool isDownloads = true;
};
DownloadFolder downloadFolder();
// The same choice for a given download folder (the desktop's, or a test's).
DownloadFolder downloadFolderAt(const QString& downloads);

} // namespace pemmo

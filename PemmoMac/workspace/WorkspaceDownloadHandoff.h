#pragma once
// How a workspace window takes the downloads its page starts: it names and reserves the file in
// the download folder (WorkspaceDownloads.h), puts a running entry on the window's shelf, and
// finishes the entry when the engine reports the end (saved only when the download completed;
// an interrupted or cancelled one fails with the engine's reason and its reserved file goes).
//
// Only a page of the web application itself may save files, and only files of the application's
// own origin (a "blob:" the page made counts as its origin; a "data:" address, which a frame of
// any site can make, does not): any other download is refused and leaves no trace but a log line.
// A download also needs the user: a user act in the page shortly before (userActed), or else a
// confirmation that names the file and the site (confirm; refused when unset). One page load may
// start at most kMaxDownloadsPerLoad downloads (pageLoadStarted() begins a load); the rest are
// refused. A download stops at maxBytes and fails with a text that says so. Every accepted
// download shows on the shelf, including one for which no file could be reserved (as failed).
//
// Contract: main thread only. The hand-off holds the engine's downloads weakly; it must outlive
// the views it is attached to or be destroyed with their window (it then cancels nothing: the
// window's reset does that through the shelf).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>

#include "workspace/WorkspaceDownloads.h"

class QWidget;

namespace pemmo {

class WebEngineBackend;

class WorkspaceDownloadHandoff final : public QObject {
    Q_OBJECT

public:
    WorkspaceDownloadHandoff(WorkspaceDownloads& shelf, QUrl appBase, QObject* parent = nullptr);

    // Takes the downloads of `view`'s page from now on.
    void attach(WebEngineBackend& engine, QWidget* view);

    static constexpr int kMaxDownloadsPerLoad = 5;
    static constexpr qint64 kMaxDownloadBytes = 2LL * 1024 * 1024 * 1024;

    // The engine's questions, also callable directly. decideDestination answers the file to
    // write, or an empty text to refuse the download. The shelf reads progress and cancels
    // through the engine of the last attach (before any: no progress, nothing to cancel).
    QString decideDestination(QObject* download, const QUrl& downloadURL, const QString& suggestedName, const QUrl& pageURL);
    void downloadFinished(QObject* download);
    void downloadFailed(QObject* download, const QString& reason);
    // The download went past maxBytes and was stopped.
    void downloadExceeded(QObject* download);
    // The view's main frame started loading a page: its download count starts again.
    void pageLoadStarted();

    // Whether the user acted in the page just now (false unless set).
    std::function<bool()> userActed;
    // Asks the user whether to save `fileName` from `site`; refused when unset.
    std::function<bool(const QString& fileName, const QString& site)> confirm;
    qint64 maxBytes = kMaxDownloadBytes;

    // Where downloads go; the desktop's download folder unless a test sets another.
    std::function<DownloadFolder()> folder = [] { return downloadFolder(); };
    // Tells screen readers the outcome; announce() unless a test sets another.
    std::function<void(const QString& text)> onAnnounce;

    // What the saved entry and the announcement say about where a file is.
    static QString savedText(const WorkspaceDownloads::Entry& entry);
    static QString savedAnnouncement(const QString& file, bool inDownloads);

private:
    struct Running {
        QUuid id;
        QString file;
        bool inDownloads = true;
    };

    WorkspaceDownloads& shelf_;
    WebEngineBackend* engine_ = nullptr;
    QUrl appBase_;
    QHash<QObject*, Running> running_;
    int startedThisLoad_ = 0;
};

} // namespace pemmo

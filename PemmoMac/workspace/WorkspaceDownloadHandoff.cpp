#include "workspace/WorkspaceDownloadHandoff.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "platform/Log.h"
#include "workspace/WebBridge.h"
#include "workspace/WebEngineBackend.h"

namespace pemmo {

WorkspaceDownloadHandoff::WorkspaceDownloadHandoff(WorkspaceDownloads& shelf, QUrl appBase, QObject* parent)
    : QObject(parent), shelf_(shelf), appBase_(std::move(appBase)) {
    onAnnounce = [](const QString& text) { announce(text, false); };
}

void WorkspaceDownloadHandoff::attach(WebEngineBackend& engine, QWidget* view) {
    engine_ = &engine;
    QPointer<WorkspaceDownloadHandoff> self(this);
    WebEngineBackend::DownloadEvents events;
    events.decide = [self](QObject* download, const QUrl& url, const QString& suggested, const QUrl& pageURL) {
        return self ? self->decideDestination(download, url, suggested, pageURL) : QString();
    };
    events.exceeded = [self](QObject* download) {
        if (self) self->downloadExceeded(download);
    };
    events.maxBytes = maxBytes;
    events.finished = [self](QObject* download) {
        if (self) self->downloadFinished(download);
    };
    events.failed = [self](QObject* download, const QString& reason) {
        if (self) self->downloadFailed(download, reason);
    };
    engine.setDownloadEvents(view, std::move(events));
}

namespace {

// The origin a download's address speaks for: a "blob:" address that of the page that made it.
QUrl downloadOrigin(const QUrl& url) {
    if (url.scheme() == QLatin1String("blob")) return QUrl(url.path(QUrl::FullyEncoded));
    return url;
}

} // namespace

void WorkspaceDownloadHandoff::pageLoadStarted() {
    startedThisLoad_ = 0;
}

QString WorkspaceDownloadHandoff::decideDestination(QObject* download, const QUrl& downloadURL, const QString& suggestedName,
                                                    const QUrl& pageURL) {
    if (!isSameAppOrigin(pageURL, appBase_)) {
        pemmoWarning(logApp) << "refused a download from a page of another origin:" << pageURL;
        return {};
    }
    if (!isSameAppOrigin(downloadOrigin(downloadURL), appBase_)) {
        pemmoWarning(logApp) << "refused a download of another origin:" << downloadURL;
        return {};
    }
    if (startedThisLoad_ >= kMaxDownloadsPerLoad) {
        pemmoWarning(logApp) << "refused a download: the page already started" << kMaxDownloadsPerLoad;
        return {};
    }
    const QString name = downloadFileName(suggestedName);
    if (!(userActed && userActed())) {
        if (!confirm || !confirm(name, appBase_.host())) {
            pemmoInfo(logApp) << "refused a download the user did not ask for";
            return {};
        }
    }
    ++startedThisLoad_;
    const DownloadFolder where = folder();
    const auto reserved = reserveDownloadFile(suggestedName, where.path);
    WorkspaceDownloads::Entry entry;
    entry.id = QUuid::createUuid();
    entry.savedIn = where.isDownloads ? QString() : where.path;
    if (!reserved) {
        // The user sees that the download did not happen, and why.
        entry.file = QDir(where.path).absoluteFilePath(downloadFileName(suggestedName));
        entry.error = reserved.error();
        shelf_.append(std::move(entry));
        return {};
    }
    entry.file = *reserved;
    QPointer<QObject> weak(download);
    WebEngineBackend* engine = engine_;
    entry.progress = [weak, engine]() -> DownloadProgress {
        if (!weak || !engine) return {};
        const auto bytes = engine->downloadBytes(weak);
        return {bytes.received, bytes.total};
    };
    entry.cancel = [weak, engine] {
        if (weak && engine) engine->cancelDownload(weak);
    };
    running_.insert(download, {entry.id, entry.file, where.isDownloads});
    // A download the engine drops without an end (its profile went) leaves no placeholder.
    connect(download, &QObject::destroyed, this, [this, download] {
        if (const auto it = running_.find(download); it != running_.end()) {
            releaseDownloadFile(it->file);
            shelf_.finish(it->id, QString());
            running_.erase(it);
        }
    });
    shelf_.append(std::move(entry));
    return *reserved;
}

void WorkspaceDownloadHandoff::downloadFinished(QObject* download) {
    const auto it = running_.find(download);
    if (it == running_.end()) return;
    const Running done = *it;
    running_.erase(it);
    keepDownloadFile(done.file);
    shelf_.finish(done.id, std::nullopt);
    if (onAnnounce) onAnnounce(savedAnnouncement(done.file, done.inDownloads));
}

void WorkspaceDownloadHandoff::downloadExceeded(QObject* download) {
    const QString limit = QLocale::system().formattedDataSize(maxBytes, 0);
    downloadFailed(download, L10n::format(L10n::string(QStringLiteral("This file is larger than %@ and was not saved.")), {limit}));
}

void WorkspaceDownloadHandoff::downloadFailed(QObject* download, const QString& reason) {
    const auto it = running_.find(download);
    if (it == running_.end()) return;
    const Running failed = *it;
    running_.erase(it);
    releaseDownloadFile(failed.file);
    shelf_.finish(failed.id, reason);
}

QString WorkspaceDownloadHandoff::savedText(const WorkspaceDownloads::Entry& entry) {
    if (entry.savedIn.isEmpty()) return L10n::string(QStringLiteral("Saved to Downloads"));
    return L10n::format(L10n::string(QStringLiteral("Saved to %@")), {entry.savedIn});
}

QString WorkspaceDownloadHandoff::savedAnnouncement(const QString& file, bool inDownloads) {
    if (inDownloads)
        return L10n::format(L10n::string(QStringLiteral("Saved to Downloads: %@")), {QFileInfo(file).fileName()});
    return L10n::format(L10n::string(QStringLiteral("Saved to %@")), {file});
}

} // namespace pemmo

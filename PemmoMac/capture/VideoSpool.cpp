#include "capture/VideoSpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace pemmo {

namespace {

const QString kVideoSpoolDomain = QStringLiteral("PemmoMac.VideoSpool");

// Removes one entry of the root: a folder with its content, a file or a link (never what a link
// points to).
void removeSpoolEntry(const QFileInfo& entry) {
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

bool isSingleFolderName(const QString& id) {
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(QChar(0));
}

} // namespace

QString VideoSpool::defaultRoot() {
    static const QString root = Paths::dataRoot() + QStringLiteral("/video");
    return root;
}

VideoSpool::VideoSpool(QString directory, VideoManifest manifest)
    : directory_(std::move(directory)), manifest_(std::move(manifest)) {}

std::expected<std::shared_ptr<VideoSpool>, PlatformError> VideoSpool::create(const VideoManifest& manifest,
                                                                             const QString& root) {
    if (!isSingleFolderName(manifest.id))
        return std::unexpected(PlatformError(kVideoSpoolDomain, 1, QStringLiteral("The video spool has no usable name.")));
    const QString directory = QDir(root).filePath(manifest.id);
    // Folders 0700 and files 0600, like the audio spool beside it: a meeting's picture is private.
    if (!Paths::createPrivateDirectory(root) || !Paths::createPrivateDirectory(directory))
        return std::unexpected(PlatformError(kVideoSpoolDomain, 2, QStringLiteral("The video spool folder could not be created.")));
    std::shared_ptr<VideoSpool> spool(new VideoSpool(directory, manifest));
    spool->saveManifest();
    return spool;
}

std::vector<std::shared_ptr<VideoSpool>> VideoSpool::sweep(const QString& root, const QDateTime& now) {
    std::vector<std::shared_ptr<VideoSpool>> kept;
    const QDir dir(root);
    if (!dir.exists() || !QFileInfo(root).isReadable()) return kept;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        QFile file(QDir(entry.absoluteFilePath()).filePath(QStringLiteral("manifest.json")));
        if (entry.isSymLink() || !entry.isDir() || !file.open(QIODevice::ReadOnly)) {
            removeSpoolEntry(entry);
            continue;
        }
        const std::optional<VideoManifest> manifest = VideoManifest::decode(file.readAll());
        file.close();
        if (!manifest || manifest->createdAt.secsTo(now) >= kMaxAgeSeconds) {
            removeSpoolEntry(entry);
            continue;
        }
        kept.push_back(std::shared_ptr<VideoSpool>(new VideoSpool(entry.absoluteFilePath(), *manifest)));
    }
    return kept;
}

QString VideoSpool::manifestPath() const { return directory_ + QStringLiteral("/manifest.json"); }
QString VideoSpool::capturePath() const { return directory_ + QStringLiteral("/capture.mp4"); }
QString VideoSpool::uploadPath() const { return directory_ + QStringLiteral("/upload.mp4"); }

VideoManifest VideoSpool::manifest() const {
    std::lock_guard guard(lock_);
    return manifest_;
}

void VideoSpool::update(const std::function<void(VideoManifest&)>& change) {
    {
        std::lock_guard guard(lock_);
        change(manifest_);
    }
    saveManifest();
}

bool VideoSpool::saveManifest() const {
    // One writer at a time, each with its own snapshot taken under that writer's turn, so the
    // last save to finish carries the newest manifest.
    std::lock_guard writing(writeLock_);
    const QByteArray bytes = manifest().encode();
    QSaveFile file(manifestPath());
    Paths::createPrivateFile(manifestPath()); // QSaveFile keeps the mode of the file it replaces
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Without this line a resumed upload that starts over would have no explanation.
        pemmoWarning(logUpload) << "video manifest not written:" << Reason(file.errorString());
        return false;
    }
    return true;
}

void VideoSpool::remove() const {
    QDir(directory_).removeRecursively();
}

} // namespace pemmo

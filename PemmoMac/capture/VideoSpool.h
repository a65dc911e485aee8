#pragma once
// One meeting-video spool: a folder named after the manifest's id holding "manifest.json",
// "capture.mp4" while capturing and "upload.mp4" once the file to upload is ready. One instance per
// folder is shared by everyone who works on it (the recorder on the main thread, the upload job on
// its own thread); its lock guards the in-memory manifest, which is authoritative for the running
// process, while "manifest.json" is the snapshot a later run resumes from.
#include <QDateTime>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/VideoManifest.h"
#include "platform/Failure.h"

namespace pemmo {

class VideoSpool {
public:
    // Spools younger than this are kept by sweep(); older ones are deleted.
    static constexpr qint64 kMaxAgeSeconds = 72000;

    // <data root>/video (the XDG data folder), computed once.
    static QString defaultRoot();

    // Creates the folder <root>/<manifest.id> (with parents) and writes the manifest once. Fails
    // with the file system's reason, or when the id cannot name one folder ("", ".", "..", a "/").
    static std::expected<std::shared_ptr<VideoSpool>, PlatformError> create(const VideoManifest& manifest,
                                                                            const QString& root);
    // Deletes every entry of `root` that has no readable manifest or whose manifest is 20 hours old
    // or older at `now`, and returns a spool for each one kept (the manifest is not rewritten).
    // Nothing when `root` cannot be listed.
    static std::vector<std::shared_ptr<VideoSpool>> sweep(const QString& root, const QDateTime& now);

    VideoSpool(const VideoSpool&) = delete;
    VideoSpool& operator=(const VideoSpool&) = delete;

    const QString& directory() const { return directory_; }
    QString manifestPath() const;
    QString capturePath() const;
    QString uploadPath() const;

    // A copy of the manifest, taken under the lock.
    VideoManifest manifest() const;
    // Changes the manifest under the lock (nothing else may happen inside `change`), then saves it.
    void update(const std::function<void(VideoManifest&)>& change);
    // Writes a snapshot of the manifest atomically. A failure is logged; the in-memory manifest
    // stays authoritative and the next successful save catches the file up. False on failure.
    bool saveManifest() const;
    // Deletes the folder and everything in it; a failure (already gone) is ignored.
    void remove() const;

    // The lock itself, for a holder that reads or assigns several fields at once.
    std::mutex& lock() const { return lock_; }

private:
    VideoSpool(QString directory, VideoManifest manifest);

    const QString directory_;
    VideoManifest manifest_;  // guarded by lock_
    mutable std::mutex lock_;
    mutable std::mutex writeLock_; // one writer of "manifest.json" at a time
};

} // namespace pemmo

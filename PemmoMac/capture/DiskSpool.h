#pragma once
// The disk spool of one recording stream: every byte of the stream appended to "stream.webm", and a
// small "manifest.json" that records how the bytes were cut into numbered segments and how many
// of them the service has acknowledged. A crash, a kill or a quit leaves both behind; the next
// start rebuilds the unacknowledged segments from them.
//
// Durability: the stream file is append-only and is flushed to stable storage (fsync) before a
// manifest that counts its bytes is written, so the manifest never describes bytes that a crash
// could lose. The manifest itself is replaced atomically (written beside, synced, renamed).
//
// Integrity: the stream file is always an exact prefix of the stream. A write that fails part-way
// (a full disk) is undone, and the bytes that could not be written wait in memory until a later
// write gets them to disk; until then the spool reports itself degraded.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Failure.h"

namespace pemmo {

class DiskSpool {
public:
    // The manifest as it is stored: the JSON keys are the field names (camel case).
    struct Manifest {
        QString streamId;
        QString eventId;
        std::optional<QString> liveSessionId;
        QString mimeType;
        qint64 lastAckedSeq = 0;
        qint64 bytesAcked = 0;
        QDateTime startedAt; // UTC, whole seconds when written
        qint64 recordingSeconds = 0;
        std::optional<QString> ownerId;
        std::optional<QString> title;
        std::optional<QList<qint64>> segmentLengths;
        // The number of segments cut, written only while it exceeds the number of lengths: a
        // segment is listed once its bytes are in the file or the service has acknowledged it,
        // so after a full disk some cut segments may be known by number only.
        std::optional<qint64> segmentsCut;
        // Set when the stream needs the user's attention: the service reported it abandoned, or
        // the spool does not fit its file. The bytes are kept and recovery still lists the stream,
        // with this reason, so that the user can retry or delete it. One of the Park* values below.
        std::optional<QString> parked;

        static std::optional<Manifest> fromJson(const QJsonObject& object);
        static std::optional<Manifest> decode(const QByteArray& json);
        QJsonObject toJson() const;
        QByteArray encode() const;
        // Whether recovery should show this stream as needing attention (with `parked` as reason).
        bool needsAttention() const { return parked.has_value(); }
        bool operator==(const Manifest&) const = default;
    };

    // Reasons a stream is parked.
    static inline const QString ParkRejected = QStringLiteral("rejected");
    static inline const QString ParkAbandoned = QStringLiteral("abandoned");
    static inline const QString ParkRefused = QStringLiteral("finalize_refused");
    static inline const QString ParkUnreadable = QStringLiteral("unreadable");

    // One numbered segment of the stream.
    struct Segment {
        qint64 seq = 0;
        QByteArray data;
        bool operator==(const Segment&) const = default;
    };

    // Where a segment still to upload lies in "stream.webm".
    struct Range {
        qint64 seq = 0;
        qint64 offset = 0;
        qint64 length = 0;
        bool operator==(const Range&) const = default;
    };

    // A stream folder found under the spool root.
    struct Found {
        QString directory;
        Manifest manifest;
        // The folder's manifest is missing, empty, damaged or cannot be read: `manifest` then
        // holds only the stream identifier (the folder's name), the folder's time as `startedAt`
        // and `parked` "unreadable". Such a stream cannot be resumed; it is still found so that
        // its recording can be deleted instead of staying on disk unseen for good.
        bool manifestUnreadable = false;
        // With manifestUnreadable: why, as a sentence for the person ("The record of what was
        // uploaded is damaged.").
        QString unreadableReason = {};
    };

    // The segments still to upload and how the manifest fits the file.
    struct Layout {
        std::vector<Range> ranges;
        // Listed segments the file holds whole (acknowledged ones need not be in it). Fewer than
        // the manifest lists when the file was cut short: the rest of their bytes are gone.
        qint64 wholeListed = 0;
        qint64 lostBytes = 0; // listed bytes missing from the file's end
    };

    // Failures of this module: domain "PemmoMac.Spool".
    enum ErrorCode {
        CannotResume = 1,      // the manifest does not fit the stream file
        InvalidIdentifier = 2, // the stream identifier cannot name a folder
        FileSystem = 3,        // creating, opening, reading or writing failed
        Parked = 4,            // the stream was parked and is not resumed
    };
    static PlatformError error(ErrorCode code, const QString& detail = {});

    // The spool root, <data root>/spool. Computed and created on first use (a creation failure is
    // logged; the per-stream create() reports the failure that matters).
    static QString root();
    // The folder name of a stream: its identifier as one path component (percent-encoded so that
    // no identifier can reach outside the root), or nothing for an empty identifier.
    static std::optional<QString> folderName(const QString& streamId);
    // Every stream folder under `root`, parked ones and those whose manifest cannot be read
    // included (each of those logged once per run), so that nothing recorded disappears from
    // recovery before it is saved or deleted.
    static std::vector<Found> scan(const QString& root);
    // Removes the folder of a stream (the user deleted a recording that cannot be resumed).
    static void discard(const QString& root, const QString& streamId);

    using Result = std::expected<std::shared_ptr<DiskSpool>, PlatformError>;
    // Creates the stream's folder (with parents) and an empty "stream.webm" if missing, opens it
    // for appending after any bytes it already holds, and saves `manifest`.
    static Result create(const QString& root, const Manifest& manifest);
    // Reopens the existing "stream.webm" of a stream for appending; creates and saves nothing.
    static Result open(const QString& root, const Manifest& manifest);

    ~DiskSpool();
    DiskSpool(const DiskSpool&) = delete;
    DiskSpool& operator=(const DiskSpool&) = delete;

    const QString& directory() const { return directory_; }
    const QString& dataPath() const { return dataPath_; }
    const QString& manifestPath() const { return manifestPath_; }

    // Appends `bytes` to "stream.webm" (after any bytes still waiting from an earlier failure).
    // Without an open file it does nothing and returns true. On failure the file is cut back to
    // its last good length, the bytes wait in memory, and the failure is returned.
    std::optional<PlatformError> write(const QByteArray& bytes);
    // Flushes the stream file to stable storage; the failure, if any.
    std::optional<PlatformError> sync();
    // Bytes accepted by write() that are not yet in the file.
    qint64 unwrittenBytes() const;
    // Bytes in the file (its known good length).
    qint64 writtenBytes() const;

    // Manifest updates: `fn` changes the manifest under the lock; save afterwards. The manifest is
    // written readable by the user only, as the stream file is.
    template <typename F>
    void update(F&& fn) {
        std::lock_guard lock(mutex_);
        fn(manifest_);
    }
    Manifest manifest() const;
    // Writes the manifest atomically; the failure, if any (the old manifest then stays whole).
    std::optional<PlatformError> saveManifest();

    // The segments still to upload, in ascending number: every cut segment after lastAckedSeq,
    // then the uncut tail of the file as one more segment (a file cut short: see layout()).
    // Fails with CannotResume when the manifest does not fit the file, or with the read failure. Acknowledged segments need not be
    // in the file: a spool whose segments are all acknowledged gives nothing to upload, whatever
    // its file holds.
    std::expected<std::vector<Segment>, PlatformError> segments() const;
    // The same segments as places in the file, without reading them.
    std::expected<std::vector<Range>, PlatformError> ranges() const;
    // The places, and how much of the listed stream the file still holds. A file cut short
    // within the unacknowledged segments is not refused: the segments it holds whole are kept,
    // and the bytes after the last of them become the uncut tail.
    std::expected<Layout, PlatformError> layout() const;
    // `length` bytes of "stream.webm" from `offset`; fails unless all of them were read.
    std::expected<QByteArray, PlatformError> read(qint64 offset, qint64 length) const;

    // Closes the file (harmless when closed); with `remove`, deletes the folder and everything in
    // it. Bytes still waiting in memory are given one last try when the folder is kept.
    void close(bool remove);
    // Opens a file closed by close(false) for appending again (nothing when it is open). Fails,
    // leaving it closed, when the file is gone or no longer has the length it was closed at:
    // appending then would no longer give an exact prefix of the stream.
    std::optional<PlatformError> reopen();
    bool isOpen() const;

private:
    DiskSpool(QString directory, Manifest manifest, int fd, qint64 length);
    static Result openAt(const QString& root, const Manifest& manifest, bool createMissing);
    std::optional<PlatformError> writeLocked(const QByteArray& bytes);
    std::expected<Layout, PlatformError> layoutLocked(qint64 fileSize) const;

    QString directory_;
    QString dataPath_;
    QString manifestPath_;
    mutable std::mutex mutex_; // guards everything below
    int fd_ = -1;
    qint64 length_ = 0;  // bytes known to be in the file
    QByteArray backlog_; // bytes accepted but not yet in the file
    Manifest manifest_;
};

} // namespace pemmo

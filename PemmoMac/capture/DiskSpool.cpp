#include "capture/DiskSpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace pemmo {

namespace {

const QString kDataFile = QStringLiteral("stream.webm");
const QString kManifestFile = QStringLiteral("manifest.json");
// Bytes that failed to reach the disk are kept for a later try up to this amount; beyond it the
// spool gives up (the upload itself keeps its own copy of every unacknowledged segment).
constexpr qint64 kMaxBacklog = 100LL * 1024 * 1024;

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString isoSeconds(const QDateTime& date) {
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate); // yyyy-MM-ddTHH:mm:ssZ for a UTC value
}

std::optional<QDateTime> parseIso(const QString& text) {
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    if (date.timeSpec() == Qt::LocalTime) date.setTimeZone(QTimeZone::utc());
    return date.toUTC();
}

std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!(d >= -9007199254740992.0 && d <= 9007199254740992.0)) return std::nullopt;
    const auto i = static_cast<qint64>(d);
    if (static_cast<double>(i) != d) return std::nullopt;
    return i;
}

std::optional<QString> optionalText(const QJsonObject& object, const QString& key, bool& ok) {
    if (!object.contains(key)) return std::nullopt;
    const QJsonValue value = object.value(key);
    if (value.isNull()) return std::nullopt;
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

bool writeAll(int fd, const char* data, qint64 size, int& err) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// MARK: Manifest

std::optional<DiskSpool::Manifest> DiskSpool::Manifest::fromJson(const QJsonObject& o) {
    Manifest m;
    bool ok = true;
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) return std::nullopt;
        return v.toString();
    };
    const auto streamId = text("streamId");
    const auto eventId = text("eventId");
    const auto mimeType = text("mimeType");
    const auto started = text("startedAt");
    const auto lastAcked = integer(o.value(QLatin1String("lastAckedSeq")));
    const auto bytesAcked = integer(o.value(QLatin1String("bytesAcked")));
    const auto seconds = integer(o.value(QLatin1String("recordingSeconds")));
    if (!streamId || !eventId || !mimeType || !started || !lastAcked || !bytesAcked || !seconds) return std::nullopt;
    const auto startedAt = parseIso(*started);
    if (!startedAt) return std::nullopt;
    m.streamId = *streamId;
    m.eventId = *eventId;
    m.mimeType = *mimeType;
    m.startedAt = *startedAt;
    m.lastAckedSeq = *lastAcked;
    m.bytesAcked = *bytesAcked;
    m.recordingSeconds = *seconds;
    m.liveSessionId = optionalText(o, QStringLiteral("liveSessionId"), ok);
    m.ownerId = optionalText(o, QStringLiteral("ownerId"), ok);
    m.title = optionalText(o, QStringLiteral("title"), ok);
    m.parked = optionalText(o, QStringLiteral("parked"), ok);
    if (o.contains(QLatin1String("segmentLengths")) && !o.value(QLatin1String("segmentLengths")).isNull()) {
        const QJsonValue v = o.value(QLatin1String("segmentLengths"));
        if (!v.isArray()) return std::nullopt;
        QList<qint64> lengths;
        const QJsonArray array = v.toArray();
        lengths.reserve(array.size());
        for (const QJsonValue& item : array) {
            const auto length = integer(item);
            if (!length) return std::nullopt;
            lengths.append(*length);
        }
        m.segmentLengths = std::move(lengths);
    }
    if (o.contains(QLatin1String("segmentsCut"))) {
        m.segmentsCut = integer(o.value(QLatin1String("segmentsCut")));
        if (!m.segmentsCut) return std::nullopt;
    }
    if (!ok) return std::nullopt;
    return m;
}

std::optional<DiskSpool::Manifest> DiskSpool::Manifest::decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return fromJson(doc.object());
}

QJsonObject DiskSpool::Manifest::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("streamId"), streamId);
    o.insert(QStringLiteral("eventId"), eventId);
    if (liveSessionId) o.insert(QStringLiteral("liveSessionId"), *liveSessionId);
    o.insert(QStringLiteral("mimeType"), mimeType);
    o.insert(QStringLiteral("lastAckedSeq"), lastAckedSeq);
    o.insert(QStringLiteral("bytesAcked"), bytesAcked);
    o.insert(QStringLiteral("startedAt"), isoSeconds(startedAt));
    o.insert(QStringLiteral("recordingSeconds"), recordingSeconds);
    if (ownerId) o.insert(QStringLiteral("ownerId"), *ownerId);
    if (title) o.insert(QStringLiteral("title"), *title);
    if (segmentLengths) {
        QJsonArray lengths;
        for (qint64 length : *segmentLengths) lengths.append(length);
        o.insert(QStringLiteral("segmentLengths"), lengths);
    }
    if (segmentsCut) o.insert(QStringLiteral("segmentsCut"), *segmentsCut);
    if (parked) o.insert(QStringLiteral("parked"), *parked);
    return o;
}

QByteArray DiskSpool::Manifest::encode() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

// MARK: Errors and locations

PlatformError DiskSpool::error(ErrorCode code, const QString& detail) {
    const QString domain = QStringLiteral("PemmoMac.Spool");
    switch (code) {
    case CannotResume:
        return PlatformError(domain, code, L10n::string(QStringLiteral("This local recording cannot be resumed automatically.")));
    case InvalidIdentifier:
        return PlatformError(domain, code, L10n::string(QStringLiteral("This recording has no usable identifier for a local copy.")));
    case Parked:
        return PlatformError(domain, code,
                             L10n::string(QStringLiteral("Pemmo can no longer save this recording. Its local copy is kept.")));
    case FileSystem:
        break;
    }
    return PlatformError(domain, FileSystem,
                         L10n::string(QStringLiteral("The local copy of this recording could not be saved (%1).")).arg(detail));
}

QString DiskSpool::root() {
    static const QString path = [] {
        const QString dir = Paths::dataRoot() + QStringLiteral("/spool");
        if (!QDir().mkpath(dir)) pemmoWarning(logUpload) << "cannot create the spool root" << Private(dir);
        else QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return dir;
    }();
    return path;
}

std::optional<QString> DiskSpool::folderName(const QString& streamId) {
    if (streamId.isEmpty()) return std::nullopt;
    // pathSegment keeps only unreserved characters and encodes "." and "..": the result can
    // neither hold a slash or a NUL nor name the folder itself or its parent.
    const QString name = pathSegment(streamId);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

namespace {

// Says once per run and folder why a spool folder cannot be read, however often it is scanned.
void spoolNoteUnreadable(const QString& directory, const QString& reason) {
    static std::mutex mutex;
    static QSet<QString> told;
    {
        std::lock_guard lock(mutex);
        if (told.contains(directory)) return;
        told.insert(directory);
    }
    pemmoWarning(logUpload) << "spool folder" << Private(directory) << "has no readable manifest:" << Public(reason);
}

} // namespace

std::vector<DiskSpool::Found> DiskSpool::scan(const QString& root) {
    std::vector<Found> found;
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        const QString directory = root + u'/' + entry;
        QFile file(directory + u'/' + kManifestFile);
        std::optional<Manifest> manifest;
        QString reason;
        QString told; // the reason in the person's words
        // A folder without a manifest at all is not a stream's (the meeting video keeps its own
        // folders here) or was never written to; one whose manifest exists but cannot be read
        // (a mode that keeps us out counts) holds a recording.
        struct stat manifestInfo {};
        if (::stat(QFile::encodeName(file.fileName()).constData(), &manifestInfo) != 0 && errno == ENOENT) continue;
        const auto unreadable = [&](const QString& error) {
            reason = error;
            told = L10n::format(L10n::string(QStringLiteral("The record of what was uploaded cannot be read (%@).")), {error});
        };
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable(file.errorString());
        } else {
            const QByteArray json = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                unreadable(file.errorString());
            } else if (json.isEmpty()) {
                reason = QStringLiteral("the manifest is empty");
                told = L10n::string(QStringLiteral("The record of what was uploaded is empty."));
            } else if (!(manifest = Manifest::decode(json))) {
                reason = QStringLiteral("the manifest is damaged");
                told = L10n::string(QStringLiteral("The record of what was uploaded is damaged."));
            }
        }
        if (manifest) {
            // Only a folder named after its own stream: a stray folder cannot redirect a deletion.
            if (folderName(manifest->streamId) != entry) {
                spoolNoteUnreadable(directory, QStringLiteral("the manifest names another stream"));
                continue;
            }
            found.push_back({directory, std::move(*manifest), false});
            continue;
        }
        // The folder's name is the stream's identifier as folderName() wrote it; one it cannot
        // have written is not a stream's folder.
        const QString streamId = QUrl::fromPercentEncoding(entry.toUtf8());
        if (folderName(streamId) != entry) {
            spoolNoteUnreadable(directory, QStringLiteral("not a stream folder"));
            continue;
        }
        spoolNoteUnreadable(directory, reason);
        Manifest placeholder;
        placeholder.streamId = streamId;
        const QDateTime modified = QFileInfo(directory).lastModified().toUTC();
        placeholder.startedAt = modified.isValid() ? modified : QDateTime::currentDateTimeUtc();
        placeholder.parked = ParkUnreadable;
        found.push_back({directory, std::move(placeholder), true, told});
    }
    return found;
}

void DiskSpool::discard(const QString& root, const QString& streamId) {
    const auto name = folderName(streamId);
    if (!name) return;
    QDir dir(root + u'/' + *name);
    if (!dir.exists()) return;
    // A folder whose mode keeps its owner out (a damaged one) is opened up first, or its files
    // could not be listed to be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!dir.removeRecursively()) pemmoWarning(logUpload) << "spool folder not fully removed" << Private(dir.path());
}

// MARK: Opening

DiskSpool::DiskSpool(QString directory, Manifest manifest, int fd, qint64 length)
    : directory_(std::move(directory)),
      dataPath_(directory_ + u'/' + kDataFile),
      manifestPath_(directory_ + u'/' + kManifestFile),
      fd_(fd),
      length_(length),
      manifest_(std::move(manifest)) {}

DiskSpool::~DiskSpool() {
    if (fd_ >= 0) ::close(fd_);
}

DiskSpool::Result DiskSpool::openAt(const QString& root, const Manifest& manifest, bool createMissing) {
    const auto name = folderName(manifest.streamId);
    if (!name) return std::unexpected(error(InvalidIdentifier));
    const QString directory = root + u'/' + *name;
    if (createMissing) {
        if (!QDir().mkpath(directory)) {
            return std::unexpected(error(FileSystem, QStringLiteral("cannot create the folder")));
        }
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(directory + u'/' + kDataFile);
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    if (createMissing) flags |= O_CREAT;
    const int fd = ::open(path.constData(), flags, 0600);
    if (fd < 0) return std::unexpected(error(FileSystem, errnoText(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(error(FileSystem, errnoText(err)));
    }
    return std::shared_ptr<DiskSpool>(new DiskSpool(directory, manifest, fd, static_cast<qint64>(st.st_size)));
}

DiskSpool::Result DiskSpool::create(const QString& root, const Manifest& manifest) {
    auto spool = openAt(root, manifest, true);
    if (!spool) return spool;
    // Durable from the start: the folder entry and the empty file exist before anything refers
    // to them. A manifest that cannot be written is not fatal: the bytes still go to the file.
    if (auto failure = (*spool)->saveManifest()) {
        pemmoWarning(logUpload) << "spool manifest not saved:" << Reason(failure->localizedDescription());
    }
    return spool;
}

DiskSpool::Result DiskSpool::open(const QString& root, const Manifest& manifest) {
    return openAt(root, manifest, false);
}

// MARK: Writing

std::optional<PlatformError> DiskSpool::writeLocked(const QByteArray& bytes) {
    if (fd_ < 0) return std::nullopt;
    if (backlog_.isEmpty()) backlog_ = bytes; // shares the bytes: nothing is copied
    else backlog_.append(bytes);
    if (backlog_.isEmpty()) return std::nullopt;
    int err = 0;
    if (writeAll(fd_, backlog_.constData(), backlog_.size(), err)) {
        length_ += backlog_.size();
        backlog_.clear();
        return std::nullopt;
    }
    // Undo a partial write so the file stays an exact prefix of the stream; the bytes wait.
    if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0) {
        // The file may now hold a partial piece; nothing more can be appended safely.
        pemmoWarning(logUpload) << "spool file could not be cut back; closing it";
        ::close(fd_);
        fd_ = -1;
        backlog_.clear();
    } else if (backlog_.size() > kMaxBacklog) {
        // The disk has refused bytes for too long: stop keeping a copy that cannot catch up.
        ::close(fd_);
        fd_ = -1;
        backlog_.clear();
    }
    return error(FileSystem, errnoText(err));
}

std::optional<PlatformError> DiskSpool::write(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    return writeLocked(bytes);
}

std::optional<PlatformError> DiskSpool::sync() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return std::nullopt;
    if (!backlog_.isEmpty()) {
        if (auto failure = writeLocked({})) return failure;
    }
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return error(FileSystem, errnoText(errno));
    return std::nullopt;
}

qint64 DiskSpool::unwrittenBytes() const {
    std::lock_guard lock(mutex_);
    return backlog_.size();
}

qint64 DiskSpool::writtenBytes() const {
    std::lock_guard lock(mutex_);
    return length_;
}

bool DiskSpool::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

DiskSpool::Manifest DiskSpool::manifest() const {
    std::lock_guard lock(mutex_);
    return manifest_;
}

std::optional<PlatformError> DiskSpool::saveManifest() {
    std::lock_guard lock(mutex_);
    // Only into an existing folder: a removed spool must not come back.
    if (!QFileInfo::exists(directory_)) return error(FileSystem, errnoText(ENOENT));
    QSaveFile file(manifestPath_);
    if (!file.open(QIODevice::WriteOnly)) return error(FileSystem, file.errorString());
    // The user's own, like the stream file: it names the meeting and its owner.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray json = manifest_.encode();
    if (file.write(json) != json.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return error(FileSystem, reason);
    }
    if (!file.commit()) return error(FileSystem, file.errorString());
    return std::nullopt;
}

// MARK: Reading back

std::expected<DiskSpool::Layout, PlatformError> DiskSpool::layoutLocked(qint64 size) const {
    const Manifest& m = manifest_;
    if (!m.segmentLengths) return std::unexpected(error(CannotResume));
    const QList<qint64>& lengths = *m.segmentLengths;
    if (m.lastAckedSeq < 0 || m.lastAckedSeq > lengths.size()) return std::unexpected(error(CannotResume));
    // Segments cut but never listed lost their bytes to a full disk before the service took them.
    if (m.segmentsCut && *m.segmentsCut > lengths.size()) return std::unexpected(error(CannotResume));
    Layout layout;
    qint64 end = 0;
    qint64 acked = 0;
    bool cutShort = false;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const qint64 length = lengths[i];
        if (length <= 0 || length > std::numeric_limits<qint64>::max() - end) return std::unexpected(error(CannotResume));
        if (i < m.lastAckedSeq) {
            // The service holds it: its bytes are not needed, and a full disk may have kept them
            // out of the file.
            acked += length;
        } else if (cutShort || length > size - end) {
            // The file ends inside this segment: it and every later one are gone (bar the bytes
            // of this one the file still holds, which stay as the uncut tail).
            if (!cutShort) layout.wholeListed = i;
            cutShort = true;
            layout.lostBytes += length;
            continue;
        } else {
            layout.ranges.push_back({i + 1, end, length});
        }
        end += length;
    }
    if (acked != m.bytesAcked) return std::unexpected(error(CannotResume));
    if (!cutShort) layout.wholeListed = lengths.size();
    if (size > end) {
        layout.ranges.push_back({layout.wholeListed + 1, end, size - end});
        if (cutShort) layout.lostBytes -= size - end;
    }
    return layout;
}

std::expected<DiskSpool::Layout, PlatformError> DiskSpool::layout() const {
    std::lock_guard lock(mutex_);
    const QFileInfo info(dataPath_);
    if (!info.exists()) return std::unexpected(error(FileSystem, errnoText(ENOENT)));
    return layoutLocked(info.size());
}

std::expected<std::vector<DiskSpool::Range>, PlatformError> DiskSpool::ranges() const {
    auto result = layout();
    if (!result) return std::unexpected(result.error());
    return std::move(result->ranges);
}

std::expected<QByteArray, PlatformError> DiskSpool::read(qint64 offset, qint64 length) const {
    QFile file(dataPath_);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(error(FileSystem, file.errorString()));
    if (!file.seek(offset)) return std::unexpected(error(FileSystem, file.errorString()));
    QByteArray bytes = file.read(length);
    if (bytes.size() != length) return std::unexpected(error(FileSystem, errnoText(EIO)));
    return bytes;
}

std::expected<std::vector<DiskSpool::Segment>, PlatformError> DiskSpool::segments() const {
    std::lock_guard lock(mutex_);
    QFile file(dataPath_);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(error(FileSystem, file.errorString()));
    auto layout = layoutLocked(file.size());
    if (!layout) return std::unexpected(layout.error());
    // Only the unacknowledged part is read, so memory follows the bytes still to send rather
    // than the length of the recording.
    std::vector<Segment> result;
    for (const Range& range : layout->ranges) {
        if (!file.seek(range.offset)) return std::unexpected(error(FileSystem, file.errorString()));
        QByteArray bytes = file.read(range.length);
        if (bytes.size() != range.length) return std::unexpected(error(FileSystem, errnoText(EIO)));
        result.push_back({range.seq, std::move(bytes)});
    }
    return result;
}

// MARK: Closing

std::optional<PlatformError> DiskSpool::reopen() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) return std::nullopt;
    const QByteArray path = QFile::encodeName(dataPath_);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return error(FileSystem, errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return error(FileSystem, errnoText(err));
    }
    if (static_cast<qint64>(st.st_size) != length_) {
        ::close(fd);
        return error(FileSystem, QStringLiteral("the file changed while it was closed"));
    }
    fd_ = fd;
    return std::nullopt;
}

void DiskSpool::close(bool remove) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        if (!remove && !backlog_.isEmpty()) writeLocked({});
        if (fd_ >= 0) {
            if (!remove) ::fsync(fd_);
            ::close(fd_);
            fd_ = -1;
        }
    }
    backlog_.clear();
    if (remove) {
        QDir dir(directory_);
        if (dir.exists() && !dir.removeRecursively()) {
            pemmoWarning(logUpload) << "spool folder not fully removed" << Private(directory_);
        }
    }
}

} // namespace pemmo

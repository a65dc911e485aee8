#include "assistant/OruAttachmentStore.h"

#include <functional>
#include <memory>
#include <utility>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QtEndian>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/SerialQueue.h"

namespace pemmo {

namespace {

// Runs `work` on the attachments queue and resumes the caller on its own thread with its result.
// Callers pass a named std::function: g++ 12 destroys a lambda temporary of a co_await twice.
template <typename R>
QCoro::Task<R> attachmentsOnQueue(std::function<R()> work) {
    return awaitWork<R>([](std::function<void()> fn) { OruAttachmentStore::workQueue().async(std::move(fn)); },
                        std::move(work));
}

QString attachmentStoreText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

} // namespace

OruAttachmentStore::OruAttachmentStore(QObject* parent) : QObject(parent), revision_(QUuid::createUuid()) {}

SerialQueue& OruAttachmentStore::workQueue() {
    // Lives for the whole process: a load that outlives its store still finishes harmlessly.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("app.pemmo.mac.attachments"));
    return *queue;
}

void OruAttachmentStore::setError(std::optional<QString> text) {
    error_ = std::move(text);
    Q_EMIT changed();
}

bool OruAttachmentStore::begin(const std::optional<QUuid>& expectedRevision) {
    if (isLoading_) return false;
    if (expectedRevision && *expectedRevision != revision_) return false;
    isLoading_ = true;
    error_.reset();
    Q_EMIT changed();
    return true;
}

void OruAttachmentStore::finish(const QUuid& loadRevision) {
    // After a clear the loading flag belongs to the new revision.
    if (revision_ != loadRevision) return;
    isLoading_ = false;
    Q_EMIT changed();
}

void OruAttachmentStore::accept(const OruAttachment& attachment) {
    if (items_.size() >= OruAttachment::kMaxFiles) {
        setError(attachmentStoreText("You can attach up to 5 files per message."));
        return;
    }
    qint64 total = attachment.size;
    for (const OruAttachment& item : std::as_const(items_)) total += item.size;
    if (total > OruAttachment::kMaxTotalBytes) {
        setError(attachmentStoreText("Attachments must be under 20 MB total."));
        return;
    }
    items_.append(attachment);
    Q_EMIT changed();
}

namespace {

// The bytes of a regular file reached without following a link, within `limit`.
std::optional<QByteArray> previewReadNoFollow(const QString& path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= limit) {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
        if (done == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// A picture decoded only when its header names a size within the attachments' pixel limit.
QImage previewDecode(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > OruAttachment::kMaxImagePixels) return {};
    return reader.read();
}

// The text entries of a PNG that come before its pixels (tEXt, and iTXt stored uncompressed), read
// from the chunks themselves: Qt's reader splits keys at their first ':', and the thumbnail keys
// ("Thumb::URI") have two.
QHash<QString, QString> previewPngTexts(const QByteArray& png) {
    QHash<QString, QString> texts;
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) return texts;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (length > quint32(png.size() - at - 12)) break;
        const QByteArray data = png.mid(at + 8, qsizetype(length));
        if (type == "IDAT" || type == "IEND") break;
        if (type == "tEXt") {
            const qsizetype zero = data.indexOf('\0');
            if (zero > 0) texts.insert(QString::fromLatin1(data.left(zero)), QString::fromLatin1(data.mid(zero + 1)));
        } else if (type == "iTXt") {
            // key \0 compressed method language \0 translated key \0 text
            const qsizetype zero = data.indexOf('\0');
            if (zero > 0 && zero + 2 < data.size() && data.at(zero + 1) == 0) {
                const qsizetype language = data.indexOf('\0', zero + 3);
                const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
                if (translated >= 0)
                    texts.insert(QString::fromLatin1(data.left(zero)), QString::fromUtf8(data.mid(translated + 1)));
            }
        }
        at += 12 + qsizetype(length);
    }
    return texts;
}

// The desktop's cached thumbnail of the file at `path` (the freedesktop thumbnail cache: a PNG
// named by the MD5 of the file's address, in one folder per size), the largest valid one.
QImage previewFromCache(const QString& path, const QString& cacheHome) {
    if (cacheHome.isEmpty()) return {};
    const QFileInfo file(path);
    if (!file.exists()) return {};
    const QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                         QStringLiteral(".png");
    const QString mtime = QString::number(file.lastModified().toSecsSinceEpoch());
    for (const char* size : {"xx-large", "x-large", "large", "normal"}) {
        const QString candidate = QDir(cacheHome).filePath(QStringLiteral("thumbnails/%1/%2").arg(QLatin1String(size), name));
        const auto bytes = previewReadNoFollow(candidate, OruAttachment::kMaxPreviewBytes);
        if (!bytes) continue;
        // A thumbnail of another file, or of an older version of this one, is stale.
        const QHash<QString, QString> texts = previewPngTexts(*bytes);
        if (texts.value(QStringLiteral("Thumb::URI")).toUtf8() != uri) continue;
        if (texts.value(QStringLiteral("Thumb::MTime")) != mtime) continue;
        QBuffer buffer;
        buffer.setData(*bytes);
        QImageReader reader(&buffer, "png");
        QImage image = previewDecode(reader);
        if (!image.isNull()) return image;
    }
    return {};
}

} // namespace

std::optional<QByteArray> OruAttachmentStore::presentationPreview(const QString& path, const QByteArray& bytes,
                                                                  const QString& cacheHome) {
    QImage best;
    if (const auto embedded = OruAttachment::embeddedPreview(bytes)) {
        QBuffer buffer;
        buffer.setData(*embedded);
        QImageReader reader(&buffer);
        best = previewDecode(reader);
    }
    const QImage cached = previewFromCache(path, cacheHome);
    if (!cached.isNull() && qint64(cached.width()) * cached.height() > qint64(best.width()) * best.height())
        best = cached;
    if (best.isNull()) return std::nullopt;
    if (best.width() > OruAttachment::kPreviewWidth || best.height() > OruAttachment::kPreviewHeight)
        best = best.scaled(OruAttachment::kPreviewWidth, OruAttachment::kPreviewHeight, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !best.save(&out, "PNG")) return std::nullopt;
    return png;
}

QCoro::Task<void> OruAttachmentStore::add(QList<QUrl> locations, std::optional<QUuid> expectedRevision) {
    if (!begin(expectedRevision)) co_return;
    const auto guard = guardOf(this);
    const QUuid load = revision_;
    for (const QUrl& location : std::as_const(locations)) {
        if (revision_ != load) break;
        if (items_.size() >= OruAttachment::kMaxFiles) {
            setError(attachmentStoreText("You can attach up to 5 files per message."));
            break;
        }
        std::function<std::expected<OruAttachment, OruAttachment::FileProblem>()> work = [location] {
            return OruAttachment::fromFile(location);
        };
        const auto result = co_await attachmentsOnQueue(std::move(work));
        if (!guard || revision_ != load) co_return;
        if (!result) {
            setError(OruAttachment::describe(result.error()));
            continue;
        }
        OruAttachment attachment = *result;
        if (attachment.kind == QLatin1String("pptx") && attachment.data) {
            std::function<std::optional<QByteArray>()> preview = [path = location.toLocalFile(), bytes = *attachment.data] {
                return presentationPreview(path, bytes,
                                           QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
            };
            const auto thumbnail = co_await attachmentsOnQueue(std::move(preview));
            // A clear while the preview was made drops the attachment, preview or not.
            if (!guard || revision_ != load) co_return;
            if (thumbnail) attachment.thumbnail = *thumbnail;
        }
        accept(attachment);
    }
    finish(load);
}

QCoro::Task<void> OruAttachmentStore::addData(QByteArray bytes, QString name, std::optional<QUuid> expectedRevision) {
    if (!begin(expectedRevision)) co_return;
    const auto guard = guardOf(this);
    const QUuid load = revision_;
    std::function<std::expected<OruAttachment, OruAttachment::Invalid>()> work = [bytes = std::move(bytes), name] {
        return OruAttachment::fromData(name, bytes);
    };
    const auto result = co_await attachmentsOnQueue(std::move(work));
    if (!guard || revision_ != load) co_return;
    isLoading_ = false;
    if (result) {
        accept(*result);
    } else {
        error_ = result.error().message;
    }
    Q_EMIT changed();
}

QCoro::Task<void> OruAttachmentStore::drop(QList<QUrl> urls, QUuid expectedRevision) {
    if (revision_ != expectedRevision) co_return;
    QList<QUrl> locations;
    for (const QUrl& url : urls.mid(0, kDropProviderLimit))
        if (url.isLocalFile()) locations.append(url);
    co_await add(std::move(locations), expectedRevision);
}

void OruAttachmentStore::remove(const QUuid& id) {
    const qsizetype removed = items_.removeIf([&](const OruAttachment& item) { return item.id == id; });
    if (removed > 0) Q_EMIT changed();
}

void OruAttachmentStore::clear() {
    revision_ = QUuid::createUuid();
    items_.clear();
    isLoading_ = false;
    error_.reset();
    Q_EMIT changed();
}

} // namespace pemmo

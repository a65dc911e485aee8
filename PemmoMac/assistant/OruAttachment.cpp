#include "assistant/OruAttachment.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/L10n.h"

namespace pemmo {

namespace {

QString attachmentText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QString attachmentNamed(const char* key, const QString& fileName) {
    return L10n::format(attachmentText(key), {fileName});
}

// The lower-cased text after the last "." of the name's last path component; empty without one.
QString attachmentExtension(const QString& name) {
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

QString attachmentTooLarge(const QString& fileName) {
    return attachmentNamed("“%@” is too large or is not a regular file.", fileName);
}

qint64 attachmentKindLimit(const QString& kind) {
    if (kind == u"image") return OruAttachment::kMaxImageBytes;
    if (kind == u"pptx") return OruAttachment::kMaxPresentationBytes;
    return OruAttachment::kMaxDocumentBytes;
}

qint64 attachmentReadLimit(const QString& kind) {
    if (kind == u"image") return OruAttachment::kMaxReadBytes;
    if (kind == u"pptx") return OruAttachment::kMaxPresentationBytes;
    return OruAttachment::kMaxDocumentBytes;
}

// The media type of a format name the image reader reports.
std::optional<QString> attachmentDecodedMediaType(const QByteArray& format) {
    const QByteArray f = format.toLower();
    if (f == "png") return QStringLiteral("image/png");
    if (f == "jpeg" || f == "jpg") return QStringLiteral("image/jpeg");
    if (f == "gif") return QStringLiteral("image/gif");
    if (f == "webp") return QStringLiteral("image/webp");
    return std::nullopt;
}

// Decodes, checks and prepares an image attachment in place.
std::expected<void, OruAttachment::Invalid> attachmentPrepareImage(OruAttachment& attachment) {
    const QString couldNotRead = attachmentNamed("Could not read “%@”.", attachment.name);
    QBuffer buffer;
    buffer.setData(*attachment.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(OruAttachment::kImageAllocationLimitMB);
    if (!reader.canRead()) return std::unexpected(OruAttachment::Invalid(couldNotRead));

    const std::optional<QString> mediaType = attachmentDecodedMediaType(reader.format());
    if (!mediaType || !OruAttachment::acceptedImageTypes().contains(*mediaType))
        return std::unexpected(OruAttachment::Invalid(attachmentText("Use images, PDF, CSV, Excel, or PowerPoint files.")));

    const QSize declared = reader.size();
    const bool huge = declared.isValid() && qint64(declared.width()) * declared.height() > OruAttachment::kMaxImagePixels;
    if (huge) {
        // A phone's 108 or 200 megapixel photo is sent at 2048 px anyway: a decoder that can scale
        // while it decodes (JPEG, WebP) never holds the full picture. Others are refused.
        if (*mediaType == u"image/gif" || !reader.supportsOption(QImageIOHandler::ScaledSize))
            return std::unexpected(OruAttachment::Invalid(couldNotRead));
        reader.setScaledSize(declared.scaled(OruAttachment::kReencodePixels, OruAttachment::kReencodePixels,
                                             Qt::KeepAspectRatio));
    }
    // One decode serves the preview and the re-encoding.
    const QImage image = reader.read();
    if (image.isNull()) return std::unexpected(OruAttachment::Invalid(couldNotRead));

    attachment.mediaType = *mediaType;
    attachment.thumbnail = OruAttachment::renderImage(image, OruAttachment::kThumbnailPixels, OruAttachment::ImageFormat::Png);
    // GIFs may be animated: re-encoding would keep only the first frame.
    if (*mediaType == u"image/gif" || (!huge && attachment.size <= OruAttachment::kReencodeAboveBytes)) return {};
    const std::optional<QByteArray> jpeg =
        OruAttachment::renderImage(image, OruAttachment::kReencodePixels, OruAttachment::ImageFormat::Jpeg);
    // A huge picture is always sent at the size it was decoded at.
    if (huge && !jpeg) return std::unexpected(OruAttachment::Invalid(couldNotRead));
    if (!jpeg || (!huge && jpeg->size() >= attachment.size)) return {};
    attachment.data = *jpeg;
    attachment.size = jpeg->size();
    attachment.mediaType = QStringLiteral("image/jpeg");
    const qsizetype dot = attachment.name.lastIndexOf(QLatin1Char('.'));
    attachment.name = (dot < 0 ? attachment.name : attachment.name.left(dot)) + QStringLiteral(".jpg");
    return {};
}

} // namespace

QString OruAttachment::describe(const FileProblem& problem) {
    return std::visit([](const auto& failure) { return failure.localizedDescription(); }, problem);
}

const QHash<QString, OruAttachment::FileType>& OruAttachment::fileTypes() {
    static const QHash<QString, FileType> table{
        {QStringLiteral("png"), {QStringLiteral("image"), QStringLiteral("image/png")}},
        {QStringLiteral("jpg"), {QStringLiteral("image"), QStringLiteral("image/jpeg")}},
        {QStringLiteral("jpeg"), {QStringLiteral("image"), QStringLiteral("image/jpeg")}},
        {QStringLiteral("webp"), {QStringLiteral("image"), QStringLiteral("image/webp")}},
        {QStringLiteral("gif"), {QStringLiteral("image"), QStringLiteral("image/gif")}},
        {QStringLiteral("pdf"), {QStringLiteral("pdf"), QStringLiteral("application/pdf")}},
        {QStringLiteral("csv"), {QStringLiteral("csv"), QStringLiteral("text/csv")}},
        {QStringLiteral("xls"), {QStringLiteral("excel"), QStringLiteral("application/vnd.ms-excel")}},
        {QStringLiteral("xlsx"),
         {QStringLiteral("excel"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")}},
        {QStringLiteral("pptx"),
         {QStringLiteral("pptx"),
          QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")}},
    };
    return table;
}

const QSet<QString>& OruAttachment::legacyPresentationExtensions() {
    static const QSet<QString> set{QStringLiteral("ppt"), QStringLiteral("pps"), QStringLiteral("pot")};
    return set;
}

const QSet<QString>& OruAttachment::acceptedImageTypes() {
    static const QSet<QString> set{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/webp"), QStringLiteral("image/gif")};
    return set;
}

QStringList OruAttachment::allowedNameFilters() {
    QStringList extensions = fileTypes().keys();
    std::sort(extensions.begin(), extensions.end());
    QStringList patterns;
    for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
    return {patterns.join(QLatin1Char(' '))};
}

QString OruAttachment::symbol(const QString& kind) {
    if (kind == u"image") return QStringLiteral("photo");
    if (kind == u"pdf") return QStringLiteral("doc.richtext");
    if (kind == u"pptx") return QStringLiteral("rectangle.stack");
    return QStringLiteral("tablecells");
}

QString OruAttachment::unsupportedTypeMessage(const QString& fileName) {
    if (legacyPresentationExtensions().contains(attachmentExtension(fileName)))
        return attachmentNamed("“%@” is an older PowerPoint format. Save it as .pptx and attach that.", fileName);
    return attachmentText("Use images, PDF, CSV, Excel, or PowerPoint files.");
}

namespace {

// The first folder link on the way to `path` that leads out of the folder it sits in ("proj" in
// "Shared/proj/plan.csv" when "proj" points at "~/.ssh"); absent when there is none. Links that
// stay inside their own folder are a layout, not a way out.
std::optional<QString> linkLeavingItsFolder(const QString& path) {
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString folder = prefix.isEmpty() ? QStringLiteral("/") : prefix;
        prefix += u'/' + parts[i];
        if (!QFileInfo(prefix).isSymLink()) continue;
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        const QString target = QFileInfo(prefix).canonicalFilePath();
        const QString inside = realFolder == QLatin1String("/") ? realFolder : realFolder + u'/';
        if (realFolder.isEmpty() || target.isEmpty() || !target.startsWith(inside)) return parts[i];
    }
    return std::nullopt;
}

} // namespace

std::expected<OruAttachment, OruAttachment::FileProblem> OruAttachment::fromFile(const QUrl& location) {
    if (!location.isLocalFile()) return std::unexpected(Invalid(attachmentText("Choose a file on this Mac.")));
    const QString path = location.toLocalFile();
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const auto type = fileTypes().constFind(attachmentExtension(fileName));
    if (type == fileTypes().constEnd()) return std::unexpected(Invalid(unsupportedTypeMessage(fileName)));

    const qint64 limit = attachmentReadLimit(type->kind);
    // A link is not the file it is named as: "Q3 pipeline.csv" could point at a private key or at
    // /proc/self/environ and send it under a harmless name. Links are refused, and the file is
    // opened without following one, so a link swapped in after this check fails the open.
    if (info.isSymLink()) return std::unexpected(Invalid(attachmentNamed("“%@” is a link; attach the file itself.", fileName)));
    // A folder on the way may be a link too: one that leads out of its folder makes the file
    // another one than the user saw there.
    if (const auto link = linkLeavingItsFolder(path))
        return std::unexpected(Invalid(attachmentNamed("“%@” is reached through a link to another folder; attach it from where it is.", fileName)));
    if (!info.exists())
        return std::unexpected(PlatformError(QStringLiteral("PemmoMac.Attachments"), 1,
                                             attachmentNamed("“%@” could not be opened.", fileName)));
    // Folders, devices, sockets and pipes are not regular files.
    if (!info.isFile() || info.size() > limit) return std::unexpected(Invalid(attachmentTooLarge(fileName)));

    // Without blocking, so that a pipe put in the file's place cannot hang the open.
    // The resolved path (every link on the way followed, as checked above), opened without
    // following a last link swapped in since.
    const QString real = info.canonicalFilePath().isEmpty() ? path : info.canonicalFilePath();
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        return std::unexpected(Invalid(attachmentNamed("“%@” is a link; attach the file itself.", fileName)));
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return std::unexpected(Invalid(attachmentTooLarge(fileName)));
    }
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return std::unexpected(PlatformError(QStringLiteral("PemmoMac.Attachments"), 2,
                                             attachmentNamed("“%@” could not be opened.", fileName)));
    }
    // The size can change between the check and the read: never read past the limit.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(PlatformError(QStringLiteral("PemmoMac.Attachments"), 3,
                                             attachmentNamed("“%@” could not be opened.", fileName)));
    file.close();
    if (bytes.size() > limit) return std::unexpected(Invalid(attachmentTooLarge(fileName)));
    auto made = fromData(fileName, bytes);
    if (!made) return std::unexpected(made.error());
    return std::move(*made);
}

std::expected<OruAttachment, OruAttachment::Invalid> OruAttachment::fromData(const QString& name,
                                                                              const QByteArray& bytes) {
    const auto type = fileTypes().constFind(attachmentExtension(name));
    if (type == fileTypes().constEnd()) return std::unexpected(Invalid(unsupportedTypeMessage(name)));
    if (bytes.isEmpty()) return std::unexpected(Invalid(attachmentNamed("“%@” is empty.", name)));
    if (bytes.size() > kMaxReadBytes) return std::unexpected(Invalid(attachmentTooLarge(name)));

    OruAttachment attachment;
    attachment.id = QUuid::createUuid();
    attachment.name = name;
    attachment.mediaType = type->mediaType;
    attachment.kind = type->kind;
    attachment.size = bytes.size();
    attachment.data = bytes;

    if (attachment.kind == u"image") {
        if (auto prepared = attachmentPrepareImage(attachment); !prepared) return std::unexpected(prepared.error());
    } else if (attachment.kind == u"pptx") {
        if (!bytes.startsWith("PK"))
            return std::unexpected(
                Invalid(attachmentNamed("“%@” is an older PowerPoint format. Save it as .pptx and attach that.", name)));
        attachment.slideCount = countSlides(bytes);
    }
    if (attachment.size > attachmentKindLimit(attachment.kind))
        return std::unexpected(Invalid(attachmentText("Images must be under 5 MB; documents under 10 MB; PowerPoint under 20 MB.")));
    return attachment;
}

std::optional<QByteArray> OruAttachment::renderImage(const QImage& image, int pixelLimit, ImageFormat format) {
    if (image.isNull()) return std::nullopt;
    QImage scaled = image;
    if (std::max(image.width(), image.height()) > pixelLimit)
        scaled = image.scaled(pixelLimit, pixelLimit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) return std::nullopt;

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (format == ImageFormat::Jpeg) {
        // JPEG has no transparency: transparent areas become white rather than black.
        QImage opaque(scaled.size(), QImage::Format_RGB32);
        if (opaque.isNull()) return std::nullopt;
        opaque.fill(Qt::white);
        {
            QPainter painter(&opaque);
            painter.drawImage(0, 0, scaled);
        }
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        if (!writer.write(opaque)) return std::nullopt;
    } else {
        QImageWriter writer(&buffer, "png");
        if (!writer.write(scaled)) return std::nullopt;
    }
    return out;
}

} // namespace pemmo

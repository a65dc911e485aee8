#pragma once
// One file attached to a question for the assistant, and the rules that decide whether a file is
// accepted and how it is prepared: the type comes from the name's extension, the size limits
// depend on the kind, images are decoded to prove they are images (large ones are scaled down and
// re-encoded as JPEG, every one gets a small PNG preview) and presentations get their slides
// counted. Reading and preparing are synchronous and meant for a background queue.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <optional>
#include <variant>

#include "platform/Failure.h"

class QImage;

namespace pemmo {

struct OruAttachment {
    QUuid id;
    QString name;      // shown to the user, with its extension
    QString mediaType; // sent with the file
    QString kind;      // "image", "pdf", "csv", "excel" or "pptx"
    qint64 size = 0;   // bytes in `data`
    std::optional<QByteArray> data;
    std::optional<QByteArray> thumbnail; // PNG
    qint64 slideCount = 0;

    bool operator==(const OruAttachment&) const = default;

    // A refusal: `message` is the finished text shown to the user.
    class Invalid final : public Failure {
    public:
        explicit Invalid(QString text) : message(std::move(text)) {}
        QString localizedDescription() const override { return message; }
        bool operator==(const Invalid& other) const { return message == other.message; }
        QString message;
    };
    // What reading a file can fail with: a refusal, or the file system's own failure.
    using FileProblem = std::variant<Invalid, PlatformError>;
    static QString describe(const FileProblem& problem);

    struct FileType {
        QString kind;
        QString mediaType;
    };
    // The accepted extensions (lower case) with their kind and media type.
    static const QHash<QString, FileType>& fileTypes();
    // Older presentation extensions: never accepted, they only change the refusal's wording.
    static const QSet<QString>& legacyPresentationExtensions();
    // Media types an image's decoded content may have.
    static const QSet<QString>& acceptedImageTypes();
    // Name filters for the file chooser: the accepted extensions in ascending order.
    static QStringList allowedNameFilters();

    // The symbol the chip shows when there is no preview.
    static QString symbol(const QString& kind);
    QString symbol() const { return symbol(kind); }
    // The refusal text for a name whose type is not accepted.
    static QString unsupportedTypeMessage(const QString& fileName);

    // Reads and prepares the file at `location`.
    static std::expected<OruAttachment, FileProblem> fromFile(const QUrl& location);
    // Tests and prepares bytes under `name`, whose extension decides the type.
    static std::expected<OruAttachment, Invalid> fromData(const QString& name, const QByteArray& bytes);
    // The number of slide entries in a presentation's archive directory; never fails (0 for
    // anything that is not a readable archive).
    static qint64 countSlides(const QByteArray& bytes);
    // The preview picture a presentation carries ("docProps/thumbnail.jpeg" in its archive), as
    // stored; nothing when there is none, it is damaged or larger than kMaxPreviewBytes.
    static std::optional<QByteArray> embeddedPreview(const QByteArray& bytes);

    enum class ImageFormat { Jpeg, Png };
    // `image` scaled so that its longer side is at most `pixelLimit` (never enlarged) and encoded;
    // JPEG is drawn over opaque white first. Absent when encoding fails.
    static std::optional<QByteArray> renderImage(const QImage& image, int pixelLimit, ImageFormat format);

    // Limits, in bytes unless named otherwise.
    static constexpr int kMaxFiles = 5;
    static constexpr qint64 kMaxTotalBytes = 20971520;
    static constexpr qint64 kMaxImageBytes = 5242880;
    static constexpr qint64 kMaxPresentationBytes = 20971520;
    static constexpr qint64 kMaxDocumentBytes = 10485760;
    static constexpr qint64 kMaxReadBytes = 52428800;
    static constexpr qint64 kReencodeAboveBytes = 1572864;
    static constexpr int kReencodePixels = 2048;
    static constexpr int kJpegQuality = 85;
    static constexpr int kThumbnailPixels = 96;
    // A presentation's preview: 208 × 120 points at scale 2; what it is made from is at most
    // kMaxPreviewBytes.
    static constexpr int kPreviewWidth = 416;
    static constexpr int kPreviewHeight = 240;
    static constexpr qint64 kMaxPreviewBytes = 8388608;
    // Decoding limits: a small file may declare a huge picture, so the declared size is checked
    // before any pixel is decoded, and the decoder may not allocate beyond what such a picture
    // needs at 8 bytes per pixel.
    static constexpr qint64 kMaxImagePixels = 50000000;
    static constexpr int kImageAllocationLimitMB = 400;
};

} // namespace pemmo

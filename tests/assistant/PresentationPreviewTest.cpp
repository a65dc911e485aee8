// A presentation's preview: the picture its archive carries, or the desktop's cached thumbnail of
// the file when that one is larger and still valid; links and damaged archives give nothing.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <zlib.h>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "AttachmentFiles.h"
#include "assistant/OruAttachment.h"
#include "assistant/OruAttachmentStore.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using test::AttachmentFiles;

QByteArray previewJpeg(int width, int height, bool noisy = false) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    // Noise keeps the deflated entry long, so that damage lands inside it.
    if (noisy)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 37 + y * 101) % 256, (x * y) % 256, (x ^ y) % 256));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
}

class PresentationPreviewTest : public ::testing::Test {
protected:
    QString deck(const QString& name, const QByteArray& preview, bool deflated) {
        return files.presentation(name, preview, deflated);
    }
    QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes a cache entry for `path` in the freedesktop layout, naming `uri` and `mtime`.
    QString cacheEntry(const QString& path, const char* size, QSize pixels, const QByteArray& uri, qint64 mtime) {
        const QString folder = cache.filePath(QStringLiteral("thumbnails/%1").arg(QLatin1String(size)));
        QDir().mkpath(folder);
        const QByteArray fileUri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
        const QString entry = folder + QLatin1Char('/') +
                              QString::fromLatin1(QCryptographicHash::hash(fileUri, QCryptographicHash::Md5).toHex()) +
                              QStringLiteral(".png");
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        // The thumbnail keys go in as thumbnailers write them: tEXt chunks right after the header.
        QByteArray texts;
        for (const auto& [key, value] : {std::pair<QByteArray, QByteArray>{"Thumb::URI", uri}, {"Thumb::MTime", QByteArray::number(mtime)}}) {
            const QByteArray body = "tEXt" + key + '\0' + value;
            QByteArray chunk(4, '\0');
            qToBigEndian(quint32(body.size() - 4), chunk.data());
            chunk += body;
            QByteArray crc(4, '\0');
            qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
            texts += chunk + crc;
        }
        png.insert(8 + 25, texts); // after the signature and the 25-byte IHDR chunk
        QFile file(entry);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        return entry;
    }
    static QImage decoded(const std::optional<QByteArray>& png) { return png ? QImage::fromData(*png, "PNG") : QImage(); }

    AttachmentFiles files;
    QTemporaryDir dir;
    QTemporaryDir cache;
};

TEST_F(PresentationPreviewTest, TheEmbeddedPictureStoredOrDeflatedBecomesAPngWithinTheRequestedSize) {
    for (const bool deflated : {false, true}) {
        const QString small = deck(QStringLiteral("small.pptx"), previewJpeg(256, 192), deflated);
        const QImage fit = decoded(OruAttachmentStore::presentationPreview(small, read(small), cache.path()));
        EXPECT_EQ(fit.size(), QSize(256, 192)) << deflated;

        const QString large = deck(QStringLiteral("large.pptx"), previewJpeg(1200, 900), deflated);
        const QImage scaled = decoded(OruAttachmentStore::presentationPreview(large, read(large), cache.path()));
        EXPECT_EQ(scaled.size(), QSize(320, 240)) << deflated;
    }
}

TEST_F(PresentationPreviewTest, ALargerValidCacheEntryWinsAndStaleOrLinkedOnesAreIgnored) {
    const QString path = deck(QStringLiteral("deck.pptx"), previewJpeg(256, 144), true);
    const QByteArray bytes = read(path);
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();

    // Stale (another modification time) or naming another file: the embedded picture.
    const QString entry = cacheEntry(path, "x-large", QSize(1024, 576), uri, mtime - 10);
    EXPECT_LT(decoded(OruAttachmentStore::presentationPreview(path, bytes, cache.path())).pixelColor(5, 5).red(), 100);
    cacheEntry(path, "x-large", QSize(1024, 576), "file:///elsewhere.pptx", mtime);
    EXPECT_LT(decoded(OruAttachmentStore::presentationPreview(path, bytes, cache.path())).pixelColor(5, 5).red(), 100);

    // Valid and larger: the cache's, scaled to the request.
    cacheEntry(path, "x-large", QSize(1024, 576), uri, mtime);
    const QImage cached = decoded(OruAttachmentStore::presentationPreview(path, bytes, cache.path()));
    EXPECT_EQ(cached.size(), QSize(416, 234));
    EXPECT_GT(cached.pixelColor(5, 5).red(), 200);

    // The same entry reached through a link is not read.
    const QString target = dir.filePath(QStringLiteral("elsewhere.png"));
    ASSERT_TRUE(QFile::rename(entry, target));
    ASSERT_TRUE(QFile::link(target, entry));
    EXPECT_LT(decoded(OruAttachmentStore::presentationPreview(path, bytes, cache.path())).pixelColor(5, 5).red(), 100);
}

TEST_F(PresentationPreviewTest, NoPreviewOrADamagedOneGivesNothing) {
    const QString none = deck(QStringLiteral("none.pptx"), QByteArray(), true);
    EXPECT_FALSE(OruAttachmentStore::presentationPreview(none, read(none), cache.path()));

    const QString path = deck(QStringLiteral("deck.pptx"), previewJpeg(256, 144, true), true);
    const QByteArray bytes = read(path);
    ASSERT_TRUE(OruAttachment::embeddedPreview(bytes));
    // The entry's deflated data cut short, or its size stated beyond the limit.
    const qsizetype local = bytes.indexOf(QByteArray("docProps/thumbnail.jpeg")) - 30;
    QByteArray cut = bytes;
    cut.replace(local + 30 + 23 + 40, 200, QByteArray(200, '\0'));
    EXPECT_FALSE(OruAttachment::embeddedPreview(cut));
    QByteArray huge = bytes;
    const qsizetype central = bytes.lastIndexOf(QByteArray("docProps/thumbnail.jpeg")) - 46;
    qToLittleEndian(quint32(OruAttachment::kMaxPreviewBytes + 1), huge.data() + central + 24);
    EXPECT_FALSE(OruAttachment::embeddedPreview(huge));
    EXPECT_FALSE(OruAttachment::embeddedPreview(bytes.left(bytes.size() / 2)));
}

// Added through the store, a presentation carries its preview as the chip's thumbnail.
TEST_F(PresentationPreviewTest, TheStoreGivesAnAddedPresentationItsPreview) {
    const QString path = deck(QStringLiteral("Quarterly review.pptx"), previewJpeg(256, 144), true);
    OruAttachmentStore store;
    test::runTask(store.add({QUrl::fromLocalFile(path)}));
    ASSERT_EQ(store.items().size(), 1) << store.error().value_or(QString()).toStdString();
    const OruAttachment& item = store.items().first();
    EXPECT_EQ(item.kind, QStringLiteral("pptx"));
    EXPECT_EQ(item.slideCount, 1);
    ASSERT_TRUE(item.thumbnail);
    EXPECT_EQ(QImage::fromData(*item.thumbnail, "PNG").size(), QSize(256, 144));
}

} // namespace
} // namespace pemmo

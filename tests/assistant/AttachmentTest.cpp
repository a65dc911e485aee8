#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AttachmentFiles.h"
#include "assistant/OruAttachment.h"
#include "foundation/L10n.h"

namespace pemmo {
namespace {

const QString kUseTypesText = QStringLiteral("Use images, PDF, CSV, Excel, or PowerPoint files.");
const QString kKindLimitText = QStringLiteral("Images must be under 5 MB; documents under 10 MB; PowerPoint under 20 MB.");

class AttachmentTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }

    static QString refusal(const std::expected<OruAttachment, OruAttachment::FileProblem>& result) {
        return result ? QString() : OruAttachment::describe(result.error());
    }

    test::AttachmentFiles files;
};

TEST_F(AttachmentTest, BytesAreRefusedByTypeEmptinessAndKindLimit) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: accepted
    };
    const QByteArray pdf11(11 * 1048576, 'x');
    const Case cases[] = {
        {"notes.txt", "hello", kUseTypesText},
        {"noextension", "hello", kUseTypesText},
        {"report.ppt", "PK", QStringLiteral("“report.ppt” is an older PowerPoint format. Save it as .pptx and attach that.")},
        {"deck.pptx", "D0CF11E0", QStringLiteral("“deck.pptx” is an older PowerPoint format. Save it as .pptx and attach that.")},
        {"empty.pdf", QByteArray(), QStringLiteral("“empty.pdf” is empty.")},
        {"big.pdf", pdf11, kKindLimitText},
        {"huge.csv", QByteArray(OruAttachment::kMaxReadBytes + 1, 'x'),
         QStringLiteral("“huge.csv” is too large or is not a regular file.")},
        {"noise.png", "not an image at all", QStringLiteral("Could not read “noise.png”.")},
        {"table.CSV", "a,b\n1,2\n", QString()},
    };
    for (const Case& c : cases) {
        const auto result = OruAttachment::fromData(QString::fromUtf8(c.name), c.bytes);
        EXPECT_EQ(result ? QString() : result.error().message, c.refusal) << c.name;
    }
    const auto table = OruAttachment::fromData(QStringLiteral("table.CSV"), "a,b\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->kind, QStringLiteral("csv"));
    EXPECT_EQ(table->mediaType, QStringLiteral("text/csv"));
    EXPECT_EQ(table->size, 4);
    EXPECT_FALSE(table->thumbnail);
    EXPECT_EQ(table->symbol(), QStringLiteral("tablecells"));
}

TEST_F(AttachmentTest, PresentationKindFromUpperCaseExtensionWithSlidesCounted) {
    const QByteArray deck = files.zip({QStringLiteral("ppt/slides/slide1.xml"), QStringLiteral("ppt/slides/slide2.xml"),
                                       QStringLiteral("ppt/presentation.xml")});
    ASSERT_FALSE(deck.isEmpty());
    const auto result = OruAttachment::fromData(QStringLiteral("Deck.PPTX"), deck);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, QStringLiteral("pptx"));
    EXPECT_EQ(result->slideCount, 2);
    EXPECT_EQ(result->symbol(), QStringLiteral("rectangle.stack"));
    EXPECT_EQ(result->mediaType,
              QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"));
}

TEST_F(AttachmentTest, FilesAreRefusedBeforeReadingWhenNotRegularOrTooLarge) {
    files.filled(QStringLiteral("big.pdf"), 11 * 1048576, "%PDF");
    QDir(files.path({})).mkdir(QStringLiteral("folder.pdf"));
    QDir(files.path({})).mkdir(QStringLiteral("folder"));
    QFile::link(QStringLiteral("/dev/null"), files.path(QStringLiteral("device.csv")));
    // Links are refused whatever they point at: a private file under a harmless name, the
    // process's own environment, a regular file that would pass every other check.
    files.write(QStringLiteral("id_ed25519"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    QFile::link(files.path(QStringLiteral("id_ed25519")), files.path(QStringLiteral("Q3 pipeline.csv")));
    QFile::link(QStringLiteral("/proc/self/environ"), files.path(QStringLiteral("env.csv")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.path(QStringLiteral("pipe.csv"))).constData(), 0600), 0);
    struct Case {
        QUrl url;
        QString refusal;
    };
    const Case cases[] = {
        {files.url(QStringLiteral("big.pdf")), QStringLiteral("“big.pdf” is too large or is not a regular file.")},
        {files.url(QStringLiteral("folder.pdf")), QStringLiteral("“folder.pdf” is too large or is not a regular file.")},
        {files.url(QStringLiteral("folder")), kUseTypesText},
        {files.url(QStringLiteral("device.csv")), QStringLiteral("“device.csv” is a link; attach the file itself.")},
        {files.url(QStringLiteral("Q3 pipeline.csv")), QStringLiteral("“Q3 pipeline.csv” is a link; attach the file itself.")},
        {files.url(QStringLiteral("env.csv")), QStringLiteral("“env.csv” is a link; attach the file itself.")},
        {files.url(QStringLiteral("pipe.csv")), QStringLiteral("“pipe.csv” is too large or is not a regular file.")},
        {files.url(QStringLiteral("missing.pdf")), QStringLiteral("“missing.pdf” could not be opened.")},
        {QUrl(QStringLiteral("https://example.com/a.pdf")), QStringLiteral("Choose a file on this computer.")},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(OruAttachment::fromFile(c.url)), c.refusal) << c.url.toString().toStdString();
}

TEST_F(AttachmentTest, AFolderLinkOnTheWayOutOfItsFolderIsRefused) {
    // "Shared/proj" points at a private folder elsewhere; "Shared/alias" at a folder beside it.
    QDir root(files.path({}));
    ASSERT_TRUE(root.mkpath(QStringLiteral("private")) && root.mkpath(QStringLiteral("Shared/real/deep")));
    files.write(QStringLiteral("private/plan.csv"), "secret,1\n");
    files.write(QStringLiteral("Shared/real/deep/plan.csv"), "a,b\n1,2\n");
    ASSERT_TRUE(QFile::link(files.path(QStringLiteral("private")), files.path(QStringLiteral("Shared/proj"))));
    ASSERT_TRUE(QFile::link(files.path(QStringLiteral("Shared/real")), files.path(QStringLiteral("Shared/alias"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/deep"), files.path(QStringLiteral("Shared/short"))));
    EXPECT_EQ(refusal(OruAttachment::fromFile(files.url(QStringLiteral("Shared/proj/plan.csv")))),
              QStringLiteral("“plan.csv” is reached through a link to another folder; attach it from where it is."));
    for (const char* inside : {"Shared/alias/deep/plan.csv", "Shared/short/plan.csv", "Shared/real/deep/plan.csv"}) {
        const auto attached = OruAttachment::fromFile(files.url(QString::fromUtf8(inside)));
        ASSERT_TRUE(attached) << inside << " " << refusal(attached).toStdString();
        EXPECT_EQ(attached->data, QByteArray("a,b\n1,2\n"));
    }
}

TEST_F(AttachmentTest, LargePhotoIsReencodedAsJpegWithSmallThumbnail) {
    // About 30 MB: stored PNG rows of noise.
    const QUrl url = files.image(QStringLiteral("photo.png"), test::AttachmentFiles::noise(4096, 2560), "png", 100);
    ASSERT_GT(QFileInfo(url.toLocalFile()).size(), 29 * 1048576);
    const auto result = OruAttachment::fromFile(url);
    ASSERT_TRUE(result) << refusal(result).toStdString();
    EXPECT_EQ(result->name, QStringLiteral("photo.jpg"));
    EXPECT_EQ(result->mediaType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(result->size, result->data->size());
    EXPECT_LE(result->size, OruAttachment::kMaxImageBytes);
    const QImage sent = QImage::fromData(*result->data, "JPEG");
    EXPECT_EQ(sent.size(), QSize(2048, 1280));
    ASSERT_TRUE(result->thumbnail);
    const QImage thumb = QImage::fromData(*result->thumbnail, "PNG");
    EXPECT_EQ(thumb.size(), QSize(96, 60));
}

TEST_F(AttachmentTest, PngKeepsItsBytesWhenJpegWouldBeLarger) {
    // Sixteen-colour noise at the size it is sent: four bits a pixel in PNG, but a grainy photo to
    // JPEG. (Noise that is scaled down first is smoothed, and how much JPEG then gains differs
    // from one Qt and JPEG library to the next.)
    QImage grain(2048, 2048, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i) colours.append(qRgb((i & 1) ? 230 : 20, (i & 2) ? 230 : 20, (i & 4) ? 230 : 20) ^ ((i & 8) ? 0x606060 : 0));
    grain.setColorTable(colours);
    for (int y = 0; y < grain.height(); ++y) {
        uchar* line = grain.scanLine(y);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(line), grain.bytesPerLine() / 4);
        for (int x = 0; x < grain.width(); ++x) line[x] &= 0x0F;
    }
    const QUrl url = files.image(QStringLiteral("grain.png"), grain, "png");
    const qint64 fileSize = QFileInfo(url.toLocalFile()).size();
    ASSERT_GT(fileSize, OruAttachment::kReencodeAboveBytes);
    const auto jpeg = OruAttachment::renderImage(QImage(url.toLocalFile()), 2048, OruAttachment::ImageFormat::Jpeg);
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), fileSize) << "the fixture no longer shows the case";

    const auto result = OruAttachment::fromFile(url);
    ASSERT_TRUE(result) << refusal(result).toStdString();
    EXPECT_EQ(result->name, QStringLiteral("grain.png"));
    EXPECT_EQ(result->mediaType, QStringLiteral("image/png"));
    EXPECT_EQ(result->size, fileSize);
}

TEST_F(AttachmentTest, DecodedFormatDecidesTheMediaType) {
    QImage small(40, 20, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    files.image(QStringLiteral("really-png.jpg"), small, "png");
    ASSERT_TRUE(files.ffmpeg(QStringLiteral("tiff.png"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                          QStringLiteral("color=c=red:s=16x16"), QStringLiteral("-frames:v"),
                                                          QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
                                                          QStringLiteral("-c:v"), QStringLiteral("tiff")}));
    ASSERT_TRUE(files.ffmpeg(QStringLiteral("still.webp"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                            QStringLiteral("color=c=blue:s=64x32"), QStringLiteral("-frames:v"),
                                                            QStringLiteral("1")}));

    const auto png = OruAttachment::fromFile(files.url(QStringLiteral("really-png.jpg")));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->name, QStringLiteral("really-png.jpg"));
    EXPECT_EQ(png->mediaType, QStringLiteral("image/png"));
    EXPECT_EQ(QImage::fromData(*png->thumbnail).size(), QSize(40, 20)); // never enlarged

    EXPECT_EQ(refusal(OruAttachment::fromFile(files.url(QStringLiteral("tiff.png")))), kUseTypesText);

    const auto webp = OruAttachment::fromFile(files.url(QStringLiteral("still.webp")));
    ASSERT_TRUE(webp) << refusal(webp).toStdString();
    EXPECT_EQ(webp->mediaType, QStringLiteral("image/webp"));
    EXPECT_EQ(QImage::fromData(*webp->thumbnail).size(), QSize(64, 32));
}

TEST_F(AttachmentTest, LargeGifIsNeverReencoded) {
    ASSERT_TRUE(files.ffmpeg(QStringLiteral("noise.gif"),
                             {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("nullsrc=s=2600x2600,format=gray,geq=lum='random(1)*255'"),
                              QStringLiteral("-frames:v"), QStringLiteral("1")}));
    ASSERT_GT(QFileInfo(files.path(QStringLiteral("noise.gif"))).size(), 5 * 1048576);
    EXPECT_EQ(refusal(OruAttachment::fromFile(files.url(QStringLiteral("noise.gif")))), kKindLimitText);
}

TEST_F(AttachmentTest, OrientationTagIsAppliedToThumbnail) {
    // Wide picture: red left half, blue right half. Orientation 6 turns it a quarter clockwise,
    // which puts red at the top of an upright, tall picture.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QPainter(&wide).fillRect(0, 0, 100, 100, Qt::red);
    files.image(QStringLiteral("turned.jpg"), wide, "jpeg", 95);
    ASSERT_TRUE(files.orient(QStringLiteral("turned.jpg"), 6));
    const auto result = OruAttachment::fromFile(files.url(QStringLiteral("turned.jpg")));
    ASSERT_TRUE(result);
    const QImage thumb = QImage::fromData(*result->thumbnail);
    EXPECT_EQ(thumb.size(), QSize(48, 96));
    EXPECT_GT(QColor(thumb.pixel(24, 10)).red(), 200);
    EXPECT_GT(QColor(thumb.pixel(24, 86)).blue(), 200);
}

TEST_F(AttachmentTest, HugeDeclaredPictureIsRefusedBeforeDecoding) {
    const QUrl url = files.hugePng(QStringLiteral("plain.png"), 20000, 20000);
    ASSERT_LT(QFileInfo(url.toLocalFile()).size(), 4 * 1048576);
    EXPECT_EQ(refusal(OruAttachment::fromFile(url)), QStringLiteral("Could not read “plain.png”."));
}

TEST_F(AttachmentTest, APhonesHugePhotoIsDecodedAtTheSizeItIsSentAt) {
    // 8200 × 6200 (51 megapixels), under a megabyte: above the decoding limit, yet it attaches.
    ASSERT_TRUE(files.ffmpeg(QStringLiteral("IMG_0001.jpg"),
                             {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("color=c=0x3366cc:s=8200x6200"), QStringLiteral("-frames:v"), QStringLiteral("1")}));
    ASSERT_LT(QFileInfo(files.path(QStringLiteral("IMG_0001.jpg"))).size(), 1048576);
    const auto result = OruAttachment::fromFile(files.url(QStringLiteral("IMG_0001.jpg")));
    ASSERT_TRUE(result) << refusal(result).toStdString();
    EXPECT_EQ(result->mediaType, QStringLiteral("image/jpeg"));
    const QImage sent = QImage::fromData(*result->data);
    EXPECT_EQ(sent.width(), 2048);
    EXPECT_NEAR(sent.height(), 1549, 1);
    EXPECT_GT(QColor(sent.pixel(1000, 700)).blue(), 150);
    EXPECT_EQ(QImage::fromData(*result->thumbnail).width(), OruAttachment::kThumbnailPixels);
}

TEST_F(AttachmentTest, JpegRenderingFillsTransparencyWithWhite) {
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto jpeg = OruAttachment::renderImage(clear, 2048, OruAttachment::ImageFormat::Jpeg);
    ASSERT_TRUE(jpeg);
    EXPECT_GT(QColor(QImage::fromData(*jpeg).pixel(5, 5)).lightness(), 250);
}

TEST_F(AttachmentTest, ChooserOffersTheTenExtensionsInOrder) {
    EXPECT_EQ(OruAttachment::allowedNameFilters(),
              QStringList{QStringLiteral("*.csv *.gif *.jpeg *.jpg *.pdf *.png *.pptx *.webp *.xls *.xlsx")});
}

} // namespace
} // namespace pemmo

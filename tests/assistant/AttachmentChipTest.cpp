#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "assistant/OruAttachmentChip.h"
#include "foundation/L10n.h"
#include "ui/IconButton.h"

namespace pemmo {
namespace {

QByteArray chipPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

OruAttachment chipSample(const QString& name, const QString& kind, qint64 size, qint64 slides = 0,
                         std::optional<QByteArray> thumbnail = std::nullopt) {
    OruAttachment a;
    a.id = QUuid::createUuid();
    a.name = name;
    a.kind = kind;
    a.size = size;
    a.slideCount = slides;
    a.thumbnail = std::move(thumbnail);
    return a;
}

class AttachmentChipTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(AttachmentChipTest, DetailLineShowsCountedSlidesBeforeTheSize) {
    EXPECT_EQ(OruAttachmentChip::detailText(chipSample(QStringLiteral("Deck.pptx"), QStringLiteral("pptx"), 3400000, 12)),
              QStringLiteral("12 slides · 3.4 MB"));
    EXPECT_EQ(OruAttachmentChip::detailText(chipSample(QStringLiteral("Deck.pptx"), QStringLiteral("pptx"), 3400000, 0)),
              QStringLiteral("3.4 MB"));
    EXPECT_EQ(OruAttachmentChip::detailText(chipSample(QStringLiteral("a.csv"), QStringLiteral("csv"), 1500, 3)),
              QStringLiteral("1.5 kB"));
}

TEST_F(AttachmentChipTest, LeadingVisualFollowsKindAndThumbnail) {
    struct Case {
        OruAttachment attachment;
        bool thumbnail;
        QSizeF frame;
    };
    const Case cases[] = {
        {chipSample(QStringLiteral("Deck.pptx"), QStringLiteral("pptx"), 10, 3, chipPng(416, 240)), true, {52, 30}},
        {chipSample(QStringLiteral("a.png"), QStringLiteral("image"), 10, 0, chipPng(96, 60)), true, {34, 34}},
        {chipSample(QStringLiteral("b.png"), QStringLiteral("image"), 10, 0, QByteArray("broken")), false, {28, 16}},
        {chipSample(QStringLiteral("c.pdf"), QStringLiteral("pdf"), 10), false, {28, 16}},
        // A file name is text: markup in it is shown as written, never as a heading or a link.
        {chipSample(QStringLiteral("Q3 <h1>plan</h1> & <a href='x'>co</a>.pdf"), QStringLiteral("pdf"), 10), false, {28, 16}},
    };
    for (const Case& c : cases) {
        const OruAttachmentChip chip(c.attachment);
        EXPECT_EQ(chip.showsThumbnail(), c.thumbnail) << c.attachment.name.toStdString();
        EXPECT_EQ(chip.leadingSize(), c.frame) << c.attachment.name.toStdString();
        EXPECT_EQ(chip.toolTip(), c.attachment.name); // shown as plain text (PlainToolTip.h)
    }
}

TEST_F(AttachmentChipTest, LongNameIsShortenedInTheMiddleWithinTheColumn) {
    const QString name = QStringLiteral("Quarterly business review for the northern region, final version 7.pdf");
    const OruAttachmentChip chip(chipSample(name, QStringLiteral("pdf"), 2048));
    EXPECT_EQ(chip.textColumnWidth(), OruAttachmentChip::kTextColumnMax);
    const QString shown = chip.displayedName();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Quarterly")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf")));

    const OruAttachmentChip small(chipSample(QStringLiteral("a.pdf"), QStringLiteral("pdf"), 2048));
    EXPECT_LT(small.textColumnWidth(), OruAttachmentChip::kTextColumnMax);
    EXPECT_EQ(small.displayedName(), QStringLiteral("a.pdf"));
}

TEST_F(AttachmentChipTest, RemoveButtonOnlyWithAnActionAndNamesTheFile) {
    const OruAttachmentChip shown(chipSample(QStringLiteral("report.pdf"), QStringLiteral("pdf"), 2048));
    EXPECT_EQ(shown.removeButton(), nullptr);

    int removed = 0;
    OruAttachmentChip chip(chipSample(QStringLiteral("report.pdf"), QStringLiteral("pdf"), 2048), [&] { ++removed; });
    ASSERT_NE(chip.removeButton(), nullptr);
    EXPECT_EQ(chip.removeButton()->toolTip(), QStringLiteral("Remove report.pdf"));
    EXPECT_GT(chip.sizeHint().width(), shown.sizeHint().width());
    chip.resize(chip.sizeHint());
    chip.show();
    QTest::mouseClick(chip.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
}

TEST_F(AttachmentChipTest, IncreaseContrastRaisesInkOpacities) {
    EXPECT_EQ(OruAttachmentChip::inkOpacities(false).border, 0.18);
    EXPECT_EQ(OruAttachmentChip::inkOpacities(false).detail, 0.76);
    EXPECT_EQ(OruAttachmentChip::inkOpacities(true).border, 0.52);
    EXPECT_EQ(OruAttachmentChip::inkOpacities(true).detail, 0.90);
}

} // namespace
} // namespace pemmo

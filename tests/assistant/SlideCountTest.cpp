#include <QByteArray>
#include <QtEndian>
#include <iterator>
#include <gtest/gtest.h>

#include "AttachmentFiles.h"
#include "assistant/OruAttachment.h"

namespace pemmo {
namespace {

QStringList slideDeckNames() {
    return {QStringLiteral("ppt/slides/slide1.xml"), QStringLiteral("ppt/slides/slide2.xml"),
            QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), QStringLiteral("ppt/slideLayouts/slideLayout1.xml"),
            QStringLiteral("ppt/slides/")};
}

// Position of the last end record, and of the n-th central header (0-based).
qsizetype slideEndRecord(const QByteArray& zip) { return zip.lastIndexOf(QByteArray("PK\x05\x06", 4)); }
qsizetype slideHeader(const QByteArray& zip, int n) {
    qsizetype q = qFromLittleEndian<quint32>(zip.constData() + slideEndRecord(zip) + 16);
    for (int i = 0; i < n; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(zip.constData() + q);
        q += 46 + qFromLittleEndian<quint16>(p + 28) + qFromLittleEndian<quint16>(p + 30) + qFromLittleEndian<quint16>(p + 32);
    }
    return q;
}
void slidePatch16(QByteArray& zip, qsizetype at, quint16 value) { qToLittleEndian(value, zip.data() + at); }

class SlideCountTest : public ::testing::Test {
protected:
    test::AttachmentFiles files;
};

TEST_F(SlideCountTest, CountsOnlySlideEntryNames) {
    EXPECT_EQ(OruAttachment::countSlides(files.zip(slideDeckNames())), 2);
    const std::pair<const char*, int> names[] = {
        {"ppt/slides/slide10.xml", 1}, {"ppt/slides/slide007.xml", 1}, {"ppt/slides/Slide1.xml", 0},
        {"ppt/slides/slide.xml", 0},   {"ppt/slides/slide1.xml.bak", 0}, {"x/ppt/slides/slide1.xml", 0},
    };
    QList<QStringList> single;
    for (const auto& entry : names) single << QStringList{QString::fromUtf8(entry.first)};
    const QList<QByteArray> archives = files.zips(single);
    ASSERT_EQ(archives.size(), qsizetype(std::size(names)));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(OruAttachment::countSlides(archives[qsizetype(i)]), names[i].second) << names[i].first;
}

TEST_F(SlideCountTest, ShortEmptyAndZip64ArchivesCountNothing) {
    const QByteArray empty = files.zip({});
    ASSERT_EQ(empty.size(), 22);
    EXPECT_EQ(OruAttachment::countSlides(empty), 0);
    EXPECT_EQ(OruAttachment::countSlides(empty.left(21)), 0);
    EXPECT_EQ(OruAttachment::countSlides(QByteArray()), 0);

    const QByteArray deck = files.zip(slideDeckNames());
    const qsizetype end = slideEndRecord(deck);
    QByteArray manyEntries = deck;
    slidePatch16(manyEntries, end + 10, 0xFFFF);
    EXPECT_EQ(OruAttachment::countSlides(manyEntries), 0);
    QByteArray farOffset = deck;
    slidePatch16(farOffset, end + 16, 0xFFFF);
    slidePatch16(farOffset, end + 18, 0xFFFF);
    EXPECT_EQ(OruAttachment::countSlides(farOffset), 0);
    QByteArray beyondData = deck;
    qToLittleEndian(quint32(deck.size() + 100), beyondData.data() + end + 16);
    EXPECT_EQ(OruAttachment::countSlides(beyondData), 0);
}

TEST_F(SlideCountTest, EndRecordIsFoundAcrossTheLongestCommentButNoFurther) {
    const QByteArray commented = files.zip(slideDeckNames(), QByteArray(65535, 'c'));
    EXPECT_EQ(OruAttachment::countSlides(commented), 2);
    EXPECT_EQ(OruAttachment::countSlides(commented + 'x'), 0);
}

TEST_F(SlideCountTest, DamagedOrOverstatedDirectoryKeepsWhatWasCounted) {
    const QByteArray deck = files.zip({QStringLiteral("ppt/slides/slide1.xml"), QStringLiteral("ppt/slides/slide2.xml"),
                                       QStringLiteral("ppt/slides/slide3.xml"), QStringLiteral("ppt/slides/slide4.xml")});
    QByteArray damaged = deck;
    damaged[slideHeader(deck, 2)] = 'X';
    EXPECT_EQ(OruAttachment::countSlides(damaged), 2);

    QByteArray longName = deck; // a name running past the end of the bytes
    slidePatch16(longName, slideHeader(deck, 2) + 28, 0xFFFF);
    EXPECT_EQ(OruAttachment::countSlides(longName), 2);

    QByteArray overstated = deck;
    slidePatch16(overstated, slideEndRecord(deck) + 10, 9);
    EXPECT_EQ(OruAttachment::countSlides(overstated), 4);

    QByteArray badName = deck; // invalid UTF-8 in the first name
    badName[slideHeader(deck, 0) + 46 + 4] = char(0xFF);
    EXPECT_EQ(OruAttachment::countSlides(badName), 3);
}

TEST_F(SlideCountTest, RecordNearestTheEndWins) {
    const QByteArray deck = files.zip({QStringLiteral("ppt/slides/slide1.xml"), QStringLiteral("ppt/slides/slide2.xml"),
                                       QStringLiteral("ppt/slides/slide3.xml")});
    QByteArray second = deck.mid(slideEndRecord(deck), 22);
    slidePatch16(second, 10, 1);
    EXPECT_EQ(OruAttachment::countSlides(deck), 3);
    EXPECT_EQ(OruAttachment::countSlides(deck + second), 1);
}

} // namespace
} // namespace pemmo

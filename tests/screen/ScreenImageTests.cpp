// The difference hash, the frame images and the activity mask on small drawn pictures.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "capture/ActivityMask.h"
#include "capture/DifferenceHash.h"
#include "capture/FrameImage.h"
#include "ScreenScenes.h"

namespace pemmo {
namespace {

const QDateTime kImageTestStart = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

DHash hashTestWithBits(int count) {
    DHash hash;
    hash.bytes.assign(32, 0);
    for (int k = 0; k < count; ++k) hash.bytes[size_t(k / 8)] |= std::uint8_t(0x80u >> (k % 8));
    return hash;
}

QImage imageTestDecodeJpeg(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes, "JPEG");
    return image;
}

TEST(DifferenceHash, UniformAndFallingImagesAreDegenerate) {
    QImage uniform(640, 360, QImage::Format_RGB32);
    uniform.fill(QColor(90, 140, 200));
    const auto flat = DHash::compute(uniform);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->bytes, std::vector<std::uint8_t>(32, 0));
    EXPECT_TRUE(flat->isDegenerate());

    // Every row falls strictly from left to right at the hash's own 17 × 16 size: all 256 bits.
    QImage falling(17, 16, QImage::Format_RGB32);
    for (int x = 0; x < 17; ++x)
        for (int y = 0; y < 16; ++y) falling.setPixel(x, y, qRgb(255 - x * 15, 255 - x * 15, 255 - x * 15));
    const auto all = DHash::compute(falling);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->bytes, std::vector<std::uint8_t>(32, 0xFF));
    EXPECT_TRUE(all->isDegenerate());

    EXPECT_FALSE(DHash::compute(QImage()));
}

TEST(DifferenceHash, DegenerateBounds) {
    const std::pair<int, bool> cases[] = {{0, true}, {3, true}, {4, false}, {128, false}, {252, false}, {253, true}, {256, true}};
    for (const auto& [bits, degenerate] : cases) EXPECT_EQ(hashTestWithBits(bits).isDegenerate(), degenerate) << bits;
    EXPECT_TRUE(DHash{}.isDegenerate());
}

TEST(DifferenceHash, HexAndDistance) {
    DHash hash = hashTestWithBits(0);
    hash.bytes[0] = 0x0A;
    hash.bytes[31] = 0xF0;
    EXPECT_TRUE(hash.hex().startsWith(QLatin1String("0a")));
    EXPECT_TRUE(hash.hex().endsWith(QLatin1String("f0")));
    EXPECT_EQ(hash.hex().size(), 64);

    DHash complement = hash;
    for (auto& b : complement.bytes) b = std::uint8_t(~b);
    EXPECT_EQ(hash.distance(hash), 0);
    EXPECT_EQ(hash.distance(complement), 256);

    // The two slides differ by far more than the settle and change thresholds.
    const auto a = DHash::compute(test::slideScene(1280, 720, 0));
    const auto b = DHash::compute(test::slideScene(1280, 720, 1));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isDegenerate());
    EXPECT_GT(a->distance(*b), 12);
}

TEST(DifferenceHash, TransparencyRendersWhite) {
    QImage clear(64, 36, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto grid = DHash::luminanceGrid(clear, 32, 18);
    ASSERT_TRUE(grid);
    for (float v : *grid) EXPECT_NEAR(v, 255.0f, 0.01f);

    const auto jpeg = FrameImage::jpeg(clear, 1280, nullptr, 0.8, kImageTestStart);
    ASSERT_TRUE(jpeg);
    EXPECT_GT(qGray(imageTestDecodeJpeg(jpeg->jpeg).pixel(10, 10)), 250);
}

TEST(FrameImage, SizesNeverEnlarge) {
    struct Case {
        QSize source;
        int maxWidth;
        QSize expected;
    };
    const Case cases[] = {
        {{800, 450}, 1280, {800, 450}},
        {{2560, 1441}, 1280, {1280, 720}}, // 720.5 truncated
        {{2560, 1}, 1280, {1280, 1}},      // never below one pixel
        {{1280, 720}, 320, {320, 180}},
    };
    for (const Case& c : cases) {
        QImage image(c.source, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const auto encoded = FrameImage::jpeg(image, c.maxWidth, nullptr, 0.7, kImageTestStart);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(QSize(encoded->width, encoded->height), c.expected);
        EXPECT_EQ(imageTestDecodeJpeg(encoded->jpeg).size(), c.expected);
    }
}

// Spread of grey levels inside one 20 × 20 cell of a decoded 640 × 360 frame.
int frameTestCellSpread(const QImage& image, int column, int row) {
    int low = 255, high = 0;
    for (int y = row * 20 + 4; y < row * 20 + 16; ++y)
        for (int x = column * 20 + 4; x < column * 20 + 16; ++x) {
            low = std::min(low, qGray(image.pixel(x, y)));
            high = std::max(high, qGray(image.pixel(x, y)));
        }
    return high - low;
}

TEST(FrameImage, PixelatesActiveCellsOnlyOnceWarmedUp) {
    // Coarse stripes (4 px) survive JPEG at quality 80; a pixelated cell is one flat colour.
    QImage stripes(640, 360, QImage::Format_RGB32);
    QPainter painter(&stripes);
    for (int x = 0; x < 640; x += 8) {
        painter.fillRect(x, 0, 4, 360, Qt::black);
        painter.fillRect(x + 4, 0, 4, 360, Qt::white);
    }
    painter.end();

    ActivityMask cold(kImageTestStart);
    cold.setScore(2, 1, 0.9f);
    const auto plain = FrameImage::jpeg(stripes, 1280, &cold, 0.8, kImageTestStart.addSecs(5));
    ASSERT_TRUE(plain);
    EXPECT_GT(frameTestCellSpread(imageTestDecodeJpeg(plain->jpeg), 2, 1), 150);

    const auto warm = FrameImage::jpeg(stripes, 1280, &cold, 0.8, kImageTestStart.addSecs(10));
    ASSERT_TRUE(warm);
    const QImage decoded = imageTestDecodeJpeg(warm->jpeg);
    EXPECT_LT(frameTestCellSpread(decoded, 2, 1), 40);
    EXPECT_GT(frameTestCellSpread(decoded, 5, 1), 150); // a still cell keeps its detail

    const auto grey = FrameImage::hashImage(stripes, cold);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), stripes.size());
    EXPECT_EQ(qGray(grey->pixel(50, 30)), 128);
    EXPECT_EQ(grey->pixel(5 * 20 + 2, 30), stripes.pixel(5 * 20 + 2, 30));
}

QImage maskTestGrey(int level) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(level, level, level));
    return image;
}

TEST(ActivityMask, ScoresRiseHalfwayAndDecay) {
    ActivityMask mask(kImageTestStart);
    mask.update(maskTestGrey(100), kImageTestStart);
    EXPECT_EQ(mask.ticks(), 1);
    EXPECT_EQ(mask.scores(), std::vector<float>(ActivityMask::kCells, 0.0f));

    mask.update(maskTestGrey(111), kImageTestStart.addSecs(1));
    EXPECT_FLOAT_EQ(mask.scores()[0], 0.5f);
    EXPECT_EQ(mask.activeCells().size(), size_t(ActivityMask::kCells));
    mask.update(maskTestGrey(100), kImageTestStart.addSecs(2));
    EXPECT_FLOAT_EQ(mask.scores()[0], 0.75f);
    mask.update(maskTestGrey(109), kImageTestStart.addSecs(3)); // 9 levels: still
    EXPECT_FLOAT_EQ(mask.scores()[0], 0.75f * 0.88f);

    ActivityMask once(kImageTestStart);
    once.update(maskTestGrey(100), kImageTestStart);
    once.update(maskTestGrey(120), kImageTestStart);
    once.update(maskTestGrey(120), kImageTestStart);
    EXPECT_FLOAT_EQ(once.scores()[0], 0.44f);
    EXPECT_TRUE(once.activeCells().empty());

    // An image that cannot be drawn changes nothing.
    const int ticks = mask.ticks();
    const auto scores = mask.scores();
    mask.update(QImage(), kImageTestStart.addSecs(4));
    EXPECT_EQ(mask.ticks(), ticks);
    EXPECT_EQ(mask.scores(), scores);
}

TEST(ActivityMask, ActiveCellsInRowMajorOrder) {
    ActivityMask mask(kImageTestStart);
    mask.setScore(31, 0, 0.5f);
    mask.setScore(0, 1, 0.7f);
    mask.setScore(3, 0, 0.49f);
    mask.setScore(1, 0, 1.0f);
    const std::vector<std::pair<int, int>> expected = {{1, 0}, {31, 0}, {0, 1}};
    EXPECT_EQ(mask.activeCells(), expected);
    EXPECT_FLOAT_EQ(mask.activeFraction(), 3.0f / 576.0f);
}

// Feeds one frame a second from `from` (seconds after the start) up to `to`, alternating two
// pictures of the scene so that moving cells keep changing.
void maskTestFeed(ActivityMask& mask, int from, int to, bool people) {
    for (int s = from; s <= to; ++s) {
        const QImage frame = people ? test::tilesScene(640, 360, s) : test::slideScene(640, 360, 0);
        mask.update(frame, kImageTestStart.addSecs(s));
    }
}

TEST(ActivityMask, PausesAfterTwentySecondsOfPeopleOnly) {
    ActivityMask mask(kImageTestStart);
    maskTestFeed(mask, 0, 2, true);
    EXPECT_FALSE(mask.isPaused()); // warming up: frames 2 and 3 are not evaluated
    // The first evaluation (the fourth frame, at 3 s) starts the span.
    maskTestFeed(mask, 3, 22, true);
    EXPECT_FALSE(mask.isPaused());
    maskTestFeed(mask, 23, 23, true);
    EXPECT_TRUE(mask.isPaused());

    // Content for less than 8 s keeps it paused; 8 s unpauses it.
    maskTestFeed(mask, 24, 30, false);
    EXPECT_TRUE(mask.isPaused());
    maskTestFeed(mask, 31, 40, false);
    EXPECT_FALSE(mask.isPaused());
}

TEST(ActivityMask, ContentLookRestartsTheSpan) {
    ActivityMask mask(kImageTestStart);
    maskTestFeed(mask, 0, 12, true);
    // One evaluation with no active cell (the same frame again after the scores settled) looks
    // like content and restarts the 20 s span.
    for (int column = 0; column < ActivityMask::kColumns; ++column)
        for (int row = 0; row < ActivityMask::kRows; ++row) mask.setScore(column, row, 0.0f);
    mask.update(test::tilesScene(640, 360, 12), kImageTestStart.addSecs(13));
    for (int s = 14; s <= 33; ++s) mask.update(test::tilesScene(640, 360, s + 1), kImageTestStart.addSecs(s));
    EXPECT_FALSE(mask.isPaused());
    mask.update(test::tilesScene(640, 360, 35), kImageTestStart.addSecs(34));
    EXPECT_TRUE(mask.isPaused());
}

TEST(ActivityMask, UniformWindowsAreNeverPeopleOnly) {
    for (int level : {0, 255}) {
        ActivityMask mask(kImageTestStart);
        for (int s = 0; s < 40; ++s) mask.update(maskTestGrey(level), kImageTestStart.addSecs(s));
        EXPECT_FALSE(mask.isPaused()) << level;
        EXPECT_FLOAT_EQ(mask.activeFraction(), 0.0f);
    }
}

} // namespace
} // namespace pemmo

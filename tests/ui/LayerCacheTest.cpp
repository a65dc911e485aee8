// A layer kept as a picture over a background that repaints on its own: the background's steps
// reuse the picture without painting the layer's children, and whatever changed in the layer is
// painted fresh, whether it changed just before a step or was painted the ordinary way earlier.
// Read from the window's own backing store, as the screen gets it.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "support/TestSupport.h"
#include "ui/LayerCache.h"

namespace pemmo {
namespace {

// Fills itself with `color` and counts its paints.
class LayerFill final : public QWidget {
public:
    LayerFill(QColor color, QWidget* parent) : QWidget(parent), color(color) {}
    QColor color;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), color);
    }
};

class LayerCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(120, 60);
        beneath = new LayerFill(Qt::white, &window);
        beneath->setGeometry(window.rect());
        layer = new QWidget(&window);
        layer->setGeometry(window.rect());
        chip = new LayerFill(Qt::black, layer);
        chip->setGeometry(10, 10, 40, 20);
        cache = new LayerCache(*layer);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(test::waitUntil([&] { return chip->paints > 0 && shown(kFree) == QColor(Qt::white); }));
    }
    // The pixel at `at` as the window's backing store holds it.
    QColor shown(QPoint at) {
        QPaintDevice* device = window.backingStore()->paintDevice();
        if (device->devType() != QInternal::Image) return {};
        return QColor(static_cast<QImage*>(device)->pixel(at));
    }
    void step(QColor background) {
        beneath->color = background;
        cache->repaintBeneath(*beneath);
    }

    static constexpr QPoint kOnChip{20, 20};
    static constexpr QPoint kFree{90, 40};
    QWidget window;
    LayerFill* beneath = nullptr;
    QWidget* layer = nullptr;
    LayerFill* chip = nullptr;
    LayerCache* cache = nullptr;
};

TEST_F(LayerCacheTest, StepsBeneathReuseThePictureAndChangesInTheLayerShowFresh) {
    // A step of the background alone: new background, the chip from the picture, no child painted.
    const int chipPaints = chip->paints;
    const int reused = cache->reusedPaints();
    step(Qt::blue);
    EXPECT_EQ(shown(kFree), QColor(Qt::blue));
    EXPECT_EQ(shown(kOnChip), QColor(Qt::black));
    EXPECT_EQ(chip->paints, chipPaints);
    EXPECT_EQ(cache->reusedPaints(), reused + 1);

    // The chip changed just before a step: it is painted fresh, not taken from the old picture.
    chip->color = Qt::green;
    chip->update();
    step(Qt::yellow);
    EXPECT_EQ(shown(kOnChip), QColor(Qt::green));
    EXPECT_EQ(shown(kFree), QColor(Qt::yellow));
    EXPECT_GT(chip->paints, chipPaints);

    // The chip painted the ordinary way in between: the next step shows that, not the older one.
    chip->color = Qt::red;
    chip->update();
    ASSERT_TRUE(test::waitUntil([&] { return shown(kOnChip) == QColor(Qt::red); }));
    const int painted = chip->paints;
    step(Qt::cyan);
    EXPECT_EQ(shown(kOnChip), QColor(Qt::red));
    EXPECT_EQ(shown(kFree), QColor(Qt::cyan));
    EXPECT_EQ(chip->paints, painted);
}

} // namespace
} // namespace pemmo

// The gallery renderer's verdicts: a good state writes both pictures, a throwing, empty or flat one
// fails without stopping the others.
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>
#include <stdexcept>

#include "Gallery.h"
#include "ui/Tokens.h"

namespace pemmo::gallery {
namespace {

class GalleryMarkView final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(4, 4, 8, 8), Color::ink().resolve(this));
    }
};

GalleryState galleryTestState(const char* name, std::function<QWidget*()> make, bool flatAllowed = false) {
    GalleryState s;
    s.view = QStringLiteral("Probe");
    s.state = QString::fromLatin1(name);
    s.size = QSize(32, 24);
    s.make = std::move(make);
    s.singleColourAllowed = flatAllowed;
    return s;
}

TEST(Gallery, RendersLightAndDarkAndReportsEachBadState) {
    Gallery gallery;
    gallery.add(galleryTestState("mark", [] { return new GalleryMarkView(); }));
    gallery.add(galleryTestState("throws", []() -> QWidget* { throw std::runtime_error("sample data missing"); }));
    gallery.add(galleryTestState("null", []() -> QWidget* { return nullptr; }));
    gallery.add(galleryTestState("flat", [] { return new QWidget(); }));
    gallery.add(galleryTestState("flat-on-purpose", [] { return new QWidget(); }, true));

    QTemporaryDir out;
    QString log;
    QTextStream stream(&log);
    RenderOptions options;
    options.outDir = out.path();
    const RenderOutcome outcome = renderAll(gallery, options, stream);
    EXPECT_EQ(outcome.passed, 2);
    EXPECT_EQ(outcome.failed, 3);
    EXPECT_TRUE(log.endsWith(QStringLiteral("2 passed, 3 failed\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Probe/throws: threw: sample data missing")));
    EXPECT_TRUE(log.contains(QStringLiteral("Probe/flat: a single colour (light)")));

    const QImage light(out.path() + QStringLiteral("/Probe/mark.light.png"));
    const QImage dark(out.path() + QStringLiteral("/Probe/mark.dark.png"));
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // Each on its canvas, the mark in that appearance's ink.
    EXPECT_EQ(light.pixelColor(0, 0), Color::canvas().light());
    EXPECT_EQ(dark.pixelColor(0, 0), Color::canvas().dark());
    EXPECT_EQ(dark.pixelColor(6, 6), Color::ink().dark());
    EXPECT_TRUE(QFile::exists(out.path() + QStringLiteral("/index.html")));
    // Rendering left the application's appearance as it was.
    EXPECT_EQ(ViewEnvironment::application().preferredAppearance(), std::nullopt);

    // --only selects by "view/state".
    QTemporaryDir only;
    options.outDir = only.path();
    options.only = QRegularExpression(QStringLiteral("^Probe/mark$"));
    EXPECT_EQ(renderAll(gallery, options, stream).failed, 0);
}

// A native control pictured in the dark pass is drawn as the application draws it there: a menu
// on the dark palette, not the toolkit's light default.
TEST(Gallery, NativeMenusFollowTheAppearanceOfTheirPass) {
    GalleryState state = galleryTestState("menu", [] {
        auto* menu = new QMenu();
        menu->addAction(QStringLiteral("Adjust opacity"));
        menu->addAction(QStringLiteral("Hide panel"));
        return menu;
    });
    state.size = QSize(160, 64);
    const auto brightness = [](const QImage& image) { return qGray(image.pixel(image.width() / 2, image.height() - 4)); };
    const QImage light = renderState(state, Appearance::Light);
    const QImage dark = renderState(state, Appearance::Dark);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_GT(brightness(light), 160);
    EXPECT_LT(brightness(dark), 96) << "the menu kept the light palette in the dark pass";
}

} // namespace
} // namespace pemmo::gallery

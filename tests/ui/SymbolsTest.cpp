// The symbol table against the vendored icon files.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "ui/Symbols.h"

namespace pemmo {
namespace {

int symbolInkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST(Symbols, EveryMappedNameDrawsFromAVendoredFile) {
    const QStringList names = Symbols::names();
    ASSERT_GT(names.size(), 100);
    for (const QString& name : names) {
        const Symbols::Resolved r = Symbols::resolve(name);
        EXPECT_TRUE(r.known) << name.toStdString();
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/") + r.icon + QStringLiteral(".svg"))) << r.icon.toStdString();
        EXPECT_GT(symbolInkPixels(Symbols::image(name, 24, FontWeight::Regular, Qt::black)), 10) << name.toStdString();
    }
}

// Names the views draw that once had no icon (each logged a warning and drew the neutral glyph).
TEST(Symbols, TheViewsNamesHaveIcons) {
    for (const char* name : {"viewfinder"}) EXPECT_TRUE(Symbols::resolve(QString::fromLatin1(name)).known) << name;
}

TEST(Symbols, FillFormsWeightsAndTint) {
    EXPECT_EQ(Symbols::resolve(QStringLiteral("pin.fill")).icon, Symbols::resolve(QStringLiteral("pin")).icon);
    EXPECT_TRUE(Symbols::resolve(QStringLiteral("pin.fill")).filled);
    EXPECT_TRUE(Symbols::resolve(QStringLiteral("person.fill.xmark")).filled);
    EXPECT_EQ(Symbols::resolve(QStringLiteral("person.fill.xmark")).icon, QStringLiteral("user-x"));
    EXPECT_FALSE(Symbols::resolve(QStringLiteral("mic.slash")).filled);

    // Filling covers more than the outline; heavier weights draw thicker strokes.
    const int outline = symbolInkPixels(Symbols::image(QStringLiteral("star"), 48, FontWeight::Regular, Qt::black));
    EXPECT_GT(symbolInkPixels(Symbols::image(QStringLiteral("star.fill"), 48, FontWeight::Regular, Qt::black)), outline * 3 / 2);
    EXPECT_LT(symbolInkPixels(Symbols::image(QStringLiteral("star"), 48, FontWeight::UltraLight, Qt::black)), outline);
    EXPECT_GT(symbolInkPixels(Symbols::image(QStringLiteral("star"), 48, FontWeight::Black, Qt::black)), outline);

    // The filled check mark is cut out of its circle: its centre is clear.
    const QImage check = Symbols::image(QStringLiteral("checkmark.circle.fill"), 48, FontWeight::Regular, Qt::black);
    EXPECT_GT(qAlpha(check.pixel(24, 6)), 200);
    EXPECT_LT(symbolInkPixels(check), 48 * 48 * 3 / 4);

    const QImage red = Symbols::image(QStringLiteral("circle.fill"), 24, FontWeight::Regular, QColor(255, 0, 0));
    EXPECT_EQ(QColor(red.pixel(12, 12)).rgb() & 0xFFFFFF, 0xFF0000u);

    // Retina-style sizes keep their logical size.
    const QImage sharp = Symbols::image(QStringLiteral("mic"), 16, FontWeight::Regular, Qt::black, 2);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
}

TEST(Symbols, UnknownNamesDrawTheNeutralGlyphAndAreLoggedOnce) {
    const Symbols::Resolved r = Symbols::resolve(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(r.known);
    EXPECT_EQ(r.icon, Symbols::neutralIcon());

    static int warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains(QLatin1String("no icon for the symbol"))) ++warnings;
    });
    for (int size : {20, 21, 22})
        EXPECT_GT(symbolInkPixels(Symbols::image(QStringLiteral("another.unknown"), size, FontWeight::Regular, Qt::black)), 10);
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 1);
}

} // namespace
} // namespace pemmo

// Every SVG icon Pemmo ships, read by both loaders a desktop uses: Qt's, and GTK's (gdk-pixbuf),
// which panels, notification servers and icon themes use and which recognises an SVG only by
// what stands in the file's first 256 bytes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace pemmo {
namespace {

// The icons built into the program and those installed into the desktop's icon theme.
QStringList shippedIcons() {
    QStringList files;
    for (QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    const QString theme = qEnvironmentVariable("PEMMO_SOURCE_DIR") + QStringLiteral("/PemmoMac/resources/icons/app/hicolor");
    for (QDirIterator it(theme, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}

TEST(ShippedIcons, EverySvgLoadsInQtAndInGdkPixbuf) {
    const QStringList icons = shippedIcons();
    ASSERT_GT(icons.size(), 100) << "the icons were not found";
    ASSERT_TRUE(std::any_of(icons.begin(), icons.end(), [](const QString& f) { return f.contains(QLatin1String("hicolor/scalable")); }));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList copies;
    for (const QString& icon : icons) {
        QFile source(icon);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << icon.toStdString();
        const QByteArray svg = source.readAll();
        QSvgRenderer renderer(svg);
        EXPECT_TRUE(renderer.isValid()) << "Qt cannot read " << icon.toStdString();
        const QString copy = dir.filePath(QString::number(copies.size()) + QStringLiteral(".svg"));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(svg);
        copies << copy;
    }
    // One loader run for all of them: it stops at the first file it cannot read, saying which.
    int at = 0;
    while (at < copies.size()) {
        QStringList arguments{QStringLiteral("--build-list")};
        for (int i = at; i < copies.size(); ++i) arguments << QStringLiteral("icon%1").arg(i) << copies[i];
        QProcess loader;
        loader.start(QStringLiteral("gdk-pixbuf-csource"), arguments);
        ASSERT_TRUE(loader.waitForStarted()) << "gdk-pixbuf-csource is missing (scripts/setup installs it)";
        ASSERT_TRUE(loader.waitForFinished(60000));
        if (loader.exitCode() == 0) break;
        const QString error = QString::fromUtf8(loader.readAllStandardError());
        int failed = -1;
        for (int i = at; i < copies.size(); ++i)
            if (error.contains(QLatin1Char('"') + copies[i] + QLatin1Char('"'))) failed = i;
        ASSERT_GE(failed, at) << error.toStdString();
        ADD_FAILURE() << "gdk-pixbuf cannot read " << icons[failed].toStdString() << ": " << error.trimmed().toStdString();
        at = failed + 1;
    }
}

} // namespace
} // namespace pemmo

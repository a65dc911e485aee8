// The screen-context capture on a real X server: the driver program opens a meeting window,
// switches its slide and uploads to its own development service; bare and under openbox, with a
// red window covering the meeting window.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "X11TestSupport.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo::test {
namespace {

struct ScreenRun {
    QList<QStringList> uploads; // "upload" lines split on spaces
    QString status;
};

ScreenRun runScreenContext(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PEMMO_SCREEN_CONTEXT_RUN), arguments);
    ScreenRun run;
    if (!process.waitForFinished(90000)) return run;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 5 && words[0] == u"upload") run.uploads << words;
        if (words.size() == 2 && words[0] == u"status") run.status = words[1];
    }
    return run;
}

// Pixels of the covering window's pure red in a decoded frame.
int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++count;
        }
    return count;
}

void expectSlideRun(const QString& label) {
    SCOPED_TRACE(label.toStdString());
    QTemporaryDir out;
    const ScreenRun run = runScreenContext({QStringLiteral("--title"), QStringLiteral("Zoom Meeting"), QStringLiteral("--seconds"),
                                            QStringLiteral("30"), QStringLiteral("--switch-at"), QStringLiteral("10"),
                                            QStringLiteral("--cover"), QStringLiteral("--out"), out.path()},
                                           QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.status, QStringLiteral("watching"));
    // Once at about 4 s; nothing while slide A stays; once after slide B settled (two samples,
    // the second at about 20 s; the run lasts 30 s so that a loaded machine still gets there).
    ASSERT_EQ(run.uploads.size(), 2);
    const int first = run.uploads[0][1].toInt();
    const int second = run.uploads[1][1].toInt();
    EXPECT_GE(first, 3900);
    EXPECT_LE(first, 7000);
    EXPECT_GE(second, 16000);
    EXPECT_GE(second - first, 5000);
    for (const QStringList& upload : run.uploads) {
        const QStringList size = upload[2].split(QLatin1Char('x'));
        EXPECT_LE(size[0].toInt(), 1280);
        EXPECT_LE(upload[3].toInt(), 320);
        EXPECT_EQ(upload[4].size(), 64);
    }
    EXPECT_NE(run.uploads[0][4], run.uploads[1][4]);
    for (int i = 1; i <= 2; ++i) {
        const QImage frame(out.filePath(QStringLiteral("frame-%1.jpg").arg(i)));
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(redPixels(frame), 0) << "the covering window shows in frame " << i;
    }
}

TEST(ScreenContextDesktop, SnapshotsOfTheMeetingWindowBareAndUnderAWindowManager) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    expectSlideRun(QStringLiteral("bare"));
    WindowManager wm;
    ASSERT_TRUE(wm.isRunning());
    expectSlideRun(QStringLiteral("openbox"));
}

TEST(ScreenContextDesktop, NothingOnWayland) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const ScreenRun run = runScreenContext({QStringLiteral("--seconds"), QStringLiteral("6")}, environment);
    EXPECT_TRUE(run.uploads.isEmpty());
    EXPECT_EQ(run.status, QStringLiteral("failed"));
}

} // namespace
} // namespace pemmo::test

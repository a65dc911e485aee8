#include "VideoTestWindowProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace pemmo::test {

namespace {

// A minute, times PEMMO_TEST_TIME_SCALE: how long the window program may take to start or to
// answer a command on a busy machine before the test gives up on it.
int safetyNetMs() {
    bool ok = false;
    const double scale = qEnvironmentVariable("PEMMO_TEST_TIME_SCALE").toDouble(&ok);
    return int(60000 * (ok && scale > 0 ? scale : 1.0));
}

} // namespace

QString VideoTestWindowProcess::programPath() {
#ifdef PEMMO_VIDEO_TEST_WINDOW
    return QStringLiteral(PEMMO_VIDEO_TEST_WINDOW);
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pemmo-video-test-window");
#endif
}

VideoTestWindowProcess::VideoTestWindowProcess(const QString& executable, const QString& title, QSize size, int fps) {
    const QString copy = dir_.filePath(executable);
    if (!QFile::copy(programPath(), copy)) return;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process_.setProgram(copy);
    process_.setArguments({QStringLiteral("--title"), title, QStringLiteral("--size"),
                           QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("--fps"),
                           QString::number(fps)});
    process_.start();
    if (!process_.waitForStarted(safetyNetMs())) return;
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!process_.waitForReadyRead(safetyNetMs())) return;
        out += process_.readAllStandardOutput();
    }
    windowId_ = out.split('\n').value(0).trimmed().toUInt();
    ready_ = windowId_ != 0;
}

VideoTestWindowProcess::~VideoTestWindowProcess() {
    close();
}

bool VideoTestWindowProcess::command(const QByteArray& line) {
    if (process_.state() != QProcess::Running) return false;
    process_.write(line + '\n');
    QByteArray out;
    while (!out.contains("ok\n")) {
        if (!process_.waitForReadyRead(safetyNetMs())) return false;
        out += process_.readAllStandardOutput();
    }
    return true;
}

void VideoTestWindowProcess::close() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

} // namespace pemmo::test

#include "VideoTestWindowProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace pemmo::test {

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
    if (!process_.waitForStarted(5000)) return;
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!process_.waitForReadyRead(10000)) return;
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
        if (!process_.waitForReadyRead(5000)) return false;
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

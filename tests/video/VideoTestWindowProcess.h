#pragma once
// Runs the video test window program (colour bars with a frame counter, redrawn every frame) as
// an application of the given executable name, so that the window list sees that application
// ("zoom" is the Zoom client; an unknown name is some other program, a browser say).
#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace pemmo::test {

class VideoTestWindowProcess {
public:
    // The program's path: PEMMO_VIDEO_TEST_WINDOW from the build, else beside this program.
    static QString programPath();

    VideoTestWindowProcess(const QString& executable, const QString& title, QSize size = QSize(1280, 720), int fps = 30);
    ~VideoTestWindowProcess();
    VideoTestWindowProcess(const VideoTestWindowProcess&) = delete;
    VideoTestWindowProcess& operator=(const VideoTestWindowProcess&) = delete;

    bool isReady() const { return ready_; }
    quint32 windowId() const { return windowId_; }
    // One command line ("title T", "wm-name T", "unmap", "map", "still"); true once the program answered.
    bool command(const QByteArray& line);
    // Closes the window and waits for the program to end.
    void close();

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint32 windowId_ = 0;
    bool ready_ = false;
};

} // namespace pemmo::test

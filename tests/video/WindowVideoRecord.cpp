// Films a test window on the current display into an MP4 with synthetic audio as the clock, the
// way a recording does, and prepares its upload copy:
//
//   window-video-record --seconds N --out DIR [--title T] [--size WxH]
//
// The window (colour bars with a frame counter, redrawn every frame) runs as the Zoom client
// when its title names no browser meeting, else as a browser with a meeting tab. Writes
// DIR/capture.mp4 and DIR/upload.mp4 and prints one line of counts; exits non-zero when the file
// was not completed or holds no filmed frame.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "VideoTestWindowProcess.h"
#include "capture/MeetingWindowCapture.h"
#include "capture/VideoCaptureCore.h"
#include "capture/VideoFileWriter.h"
#include "capture/VideoTimeline.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/SerialQueue.h"

namespace {

// 150 ms of a 440 Hz tone at 16 kHz, continuing chunk after chunk.
std::vector<qint16> recordTone(qint64 chunk) {
    std::vector<qint16> samples(2400);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(8000 * std::sin(2 * std::numbers::pi * 440.0 * double(chunk * 2400 + qint64(i)) / 16000.0));
    return samples;
}

QCoro::Task<int> recordRun(QString out, double seconds, QString title, QSize size) {
    using namespace pemmo;
    const bool browser = !title.contains(QLatin1String("zoom"), Qt::CaseInsensitive) &&
                         MeetingWindowPicker::meetingTitlePattern().match(title).hasMatch();
    test::VideoTestWindowProcess window(browser ? QStringLiteral("pemmo-browser") : QStringLiteral("zoom"), title, size);
    if (!window.isReady()) {
        std::fprintf(stderr, "window-video-record: the test window did not open (DISPLAY set?)\n");
        co_return 2;
    }
    QDir().mkpath(out);
    const QString capturePath = QDir(out).filePath(QStringLiteral("capture.mp4"));
    const QString uploadPath = QDir(out).filePath(QStringLiteral("upload.mp4"));
    const VideoFileWriter::Settings settings{size.width(), size.height(), 12, 800000, 32000, 10.0};
    auto core = std::make_shared<VideoCaptureCore>(VideoFileWriter::create(capturePath, settings));
    core->setOnFailure([](std::shared_ptr<const Failure> failure) {
        std::fprintf(stderr, "window-video-record: writer failed: %s\n", qPrintable(failure->localizedDescription()));
    });

    MeetingWindowCapture capture(browser ? MeetingLink::Platform::meet : MeetingLink::Platform::zoom, size.width(), size.height());
    capture.onFrame = [core](const VideoFrameRef& frame, double host) { core->appendFrame(frame, host); };
    capture.onStatus = [](const MeetingWindowCapture::Status& status) {
        static const char* const names[] = {"idle", "searching", "capturing", "failed"};
        std::fprintf(stderr, "window-video-record: %s %s\n", names[int(status.kind())], qPrintable(status.message()));
    };
    capture.start();

    // The recording's audio: a chunk every 150 ms, on its own queue as the mixer does.
    SerialQueue audio(QStringLiteral("app.pemmo.mac.mixer"));
    qint64 chunk = 0;
    const auto timer = audio.every(std::chrono::milliseconds(150), [&chunk, core] {
        core->appendAudio(recordTone(chunk++), videoHostTimeNow());
    });
    co_await Clock::system().sleep(std::chrono::milliseconds(qint64(seconds * 1000)));
    audio.sync([&] { audio.cancel(timer); });
    co_await capture.stop();
    const auto result = co_await core->finish();
    std::printf("completed=%d seconds=%.3f frames=%d dropped=%d audioDropped=%d\n", int(result.completed), result.seconds,
                result.frames, result.dropped, result.audioDropped);
    if (!result.completed || result.frames < 2) co_return 1;
    try {
        co_await VideoFileWriter::makeUploadCopy(capturePath, uploadPath);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "window-video-record: upload copy failed: %s\n", qPrintable(failure.localizedDescription()));
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to film."), QStringLiteral("N"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for capture.mp4 and upload.mp4."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("title"), QStringLiteral("The test window's title."), QStringLiteral("T"),
                      QStringLiteral("Zoom Meeting")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("The window's and the video's size."), QStringLiteral("WxH"),
                      QStringLiteral("1280x720")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "window-video-record: --out DIR is required\n");
        return 2;
    }
    const QStringList size = parser.value(QStringLiteral("size")).split(u'x');
    const QSize videoSize(size.value(0).toInt(), size.value(1).toInt());
    int code = 3;
    pemmo::spawn(&app, [](QString out, double seconds, QString title, QSize s, int* result) -> QCoro::Task<void> {
        try {
            *result = co_await recordRun(out, seconds, title, s);
        } catch (const pemmo::Failure& failure) {
            std::fprintf(stderr, "window-video-record: %s\n", qPrintable(failure.localizedDescription()));
            *result = 1;
        }
        QCoreApplication::quit();
    }(parser.value(QStringLiteral("out")), parser.value(QStringLiteral("seconds")).toDouble(), parser.value(QStringLiteral("title")),
      videoSize, &code), "window-video-record");
    app.exec();
    return code;
}

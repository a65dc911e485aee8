// The meeting video's hot path on one window, for the CPU comparison in compare.sh: grab (XDamage
// and MIT-SHM), convert (to NV12 at the video's size) and encode (H.264 and AAC into a fragmented
// MP4), with a synthetic 150 ms audio chunk as the clock.
//
//   window-video-film --window ID --seconds N --out FILE [--size WxH]
//
// Prints the frames written and the resident memory after 10 % of the run and at its end, so a
// growing footprint shows.
#include <QCoreApplication>
#include <QFile>
#include <QSize>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "capture/VideoCaptureCore.h"
#include "capture/VideoFileWriter.h"
#include "capture/VideoFrameConverter.h"
#include "capture/VideoTimeline.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/x11/WindowVideoGrabber.h"

namespace {

long filmResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QCoro::Task<int> filmRun(quint32 windowId, double seconds, QString out, QSize size) {
    using namespace pemmo;
    const VideoFileWriter::Settings settings{size.width(), size.height(), 12, 800000, 32000, 10.0};
    auto core = std::make_shared<VideoCaptureCore>(VideoFileWriter::create(out, settings));
    SerialQueue frames(QStringLiteral("app.pemmo.mac.video.frames"));
    std::unique_ptr<WindowVideoGrabber> grabber;
    std::unique_ptr<VideoFrameConverter> converter;
    bool attached = false;
    frames.sync([&] {
        converter = std::make_unique<VideoFrameConverter>(size.width(), size.height());
        grabber = std::make_unique<WindowVideoGrabber>(frames, 12);
        grabber->onImage = [&converter, core](const WindowVideoGrabber::Image& image) {
            const double host = videoHostTimeNow();
            if (VideoFrameRef frame = converter->convert(image.pixels, image.width, image.height, image.stride))
                core->appendFrame(frame, host);
        };
        attached = grabber->attach(windowId).has_value();
    });
    if (!attached) {
        std::fprintf(stderr, "window-video-film: cannot film window %u\n", windowId);
        co_return 2;
    }
    SerialQueue audio(QStringLiteral("app.pemmo.mac.mixer"));
    qint64 chunk = 0;
    const auto timer = audio.every(std::chrono::milliseconds(150), [&chunk, core] {
        std::vector<qint16> samples(2400);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16(8000 * std::sin(2 * std::numbers::pi * 440.0 * double(chunk * 2400 + qint64(i)) / 16000.0));
        ++chunk;
        core->appendAudio(std::move(samples), videoHostTimeNow());
    });
    co_await Clock::system().sleep(std::chrono::milliseconds(qint64(seconds * 100)));
    const long early = filmResidentKb();
    co_await Clock::system().sleep(std::chrono::milliseconds(qint64(seconds * 900)));
    const long late = filmResidentKb();
    audio.sync([&] { audio.cancel(timer); });
    frames.sync([&] { grabber.reset(); });
    const auto result = co_await core->finish();
    std::printf("frames=%d dropped=%d seconds=%.1f rss_kb_at_10pct=%ld rss_kb_at_end=%ld\n", result.frames, result.dropped,
                result.seconds, early, late);
    co_return result.completed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    quint32 windowId = 0;
    double seconds = 300;
    QString out = QStringLiteral("window-video-film.mp4");
    QSize size(1280, 720);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--window")) windowId = args[i + 1].toUInt(nullptr, 0);
        else if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--out")) out = args[i + 1];
        else if (args[i] == QLatin1String("--size")) size = QSize(args[i + 1].section(u'x', 0, 0).toInt(), args[i + 1].section(u'x', 1, 1).toInt());
    }
    if (!windowId) {
        std::fprintf(stderr, "usage: window-video-film --window ID --seconds N --out FILE [--size WxH]\n");
        return 2;
    }
    int code = 3;
    pemmo::spawn(&app, [](quint32 id, double s, QString o, QSize z, int* result) -> QCoro::Task<void> {
        *result = co_await filmRun(id, s, o, z);
        QCoreApplication::quit();
    }(windowId, seconds, out, size, &code), "window-video-film");
    app.exec();
    return code;
}

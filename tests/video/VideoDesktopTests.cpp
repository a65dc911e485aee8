// The meeting video on a real X server (Xvfb from scripts/test): the window grabber, the window
// capture following test windows, and the whole recording through the window-video-record driver,
// read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "VideoProbe.h"
#include "VideoTestWindowProcess.h"
#include "capture/MeetingWindowCapture.h"
#include "capture/MeetingWindowPicker.h"
#include "capture/VideoTimeline.h"
#include "platform/SerialQueue.h"
#include "platform/x11/ShareableContent.h"
#include "platform/x11/WindowVideoGrabber.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace pemmo {
namespace {

using test::VideoTestWindowProcess;
using test::waitUntil;
using Status = MeetingWindowCapture::Status;

bool desktopAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") && ShareableContent::screenRecordingGranted();
}

#define REQUIRE_DESKTOP()                                                                                                      \
    if (!desktopAvailable()) GTEST_SKIP() << "no X display"

// Waits for `n` ticks of a timer at 12 a second on `queue`: a grabber ticking there at that rate
// ticks about as often meanwhile, however busy the machine.
void waitTicks(SerialQueue& queue, int n) {
    auto ticks = std::make_shared<std::atomic<int>>(0);
    const auto timer = queue.every(std::chrono::milliseconds(1000 / 12), [ticks] { ++*ticks; });
    EXPECT_TRUE(waitUntil([&] { return *ticks >= n; }));
    queue.cancel(timer);
}

TEST(WindowVideoGrabberTest, GrabsOnlyWhenTheWindowChangesAndReportsItsEnd) {
    REQUIRE_DESKTOP();
    VideoTestWindowProcess window(QStringLiteral("pemmo-grab-test"), QStringLiteral("Bars"), QSize(640, 360), 30);
    ASSERT_TRUE(window.isReady());
    SerialQueue queue(QStringLiteral("app.pemmo.mac.video.frames"));
    std::atomic<int> images{0};
    std::atomic<bool> ended{false};
    std::atomic<int> width{0};
    std::unique_ptr<WindowVideoGrabber> grabber;
    std::optional<PlatformError> attachError;
    queue.sync([&] {
        grabber = std::make_unique<WindowVideoGrabber>(queue, 12);
        grabber->onImage = [&](const WindowVideoGrabber::Image& image) {
            width = image.width;
            ++images;
        };
        grabber->onEnded = [&](const PlatformError&) { ended = true; };
        auto attached = grabber->attach(window.windowId());
        if (!attached) attachError = attached.error();
    });
    ASSERT_FALSE(attachError) << attachError->localizedDescription().toStdString();
    // A window redrawn 30 times a second gives at most 12 images a second.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return images >= 12; }));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 0.8) << "more than 12 images a second";
    EXPECT_EQ(width, 640);

    // A window that no longer changes gives no image. Time is counted in ticks of the grabber's
    // own rate on its queue: the change reports of the last drawing are in by the time "still" is
    // answered, and read within two ticks; then a second's worth of ticks brings nothing.
    ASSERT_TRUE(window.command("still"));
    waitTicks(queue, 3);
    const int afterStill = images;
    waitTicks(queue, 12);
    EXPECT_EQ(images, afterStill);

    ASSERT_TRUE(window.command("unmap"));
    EXPECT_TRUE(waitUntil([&] { return bool(ended); }));
    queue.sync([&] {
        EXPECT_FALSE(grabber->isAttached());
        grabber.reset();
    });

    const auto state = ShareableContent::windowState(window.windowId());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title, QStringLiteral("Bars"));
    EXPECT_FALSE(state->isOnScreen);
    window.close();
    // The server destroys the window when it reads the closed connection, in its own time.
    EXPECT_TRUE(waitUntil([&] { return !ShareableContent::windowState(window.windowId()); }))
        << "a closed window is gone";
}

TEST(WindowVideoGrabberTest, TheWindowCheckReadsTitlesAsTheListDoes) {
    REQUIRE_DESKTOP();
    VideoTestWindowProcess window(QStringLiteral("pemmo-grab-test"), QStringLiteral("Bars"), QSize(320, 180), 5);
    ASSERT_TRUE(window.isReady());
    // A title only in WM_NAME, in UTF-8: a browser tab picked from the list must still match the
    // check that follows.
    const QString title = QStringLiteral("Meet \u2013 abc-defg-hij");
    ASSERT_TRUE(window.command("wm-name " + title.toUtf8()));
    const auto state = ShareableContent::windowState(window.windowId());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title, title);
    EXPECT_TRUE(state->isOnScreen);
    const auto listed = MeetingWindowPicker::currentWindows();
    ASSERT_TRUE(listed);
    const auto it = std::find_if(listed->begin(), listed->end(),
                                 [&](const MeetingWindowPicker::Window& w) { return w.id == window.windowId(); });
    ASSERT_NE(it, listed->end());
    EXPECT_EQ(it->title, state->title);
}

// A capture and what it reported, with frames counted on the frames queue.
struct CaptureWatch {
    explicit CaptureWatch(std::optional<MeetingLink::Platform> platform) : capture(platform, 640, 360) {
        capture.onFrame = [this](const VideoFrameRef& frame, double host) {
            std::lock_guard lock(mutex);
            frames.push_back({frame->width, frame->height, host});
        };
        capture.onStatus = [this](const Status& status) { statuses.push_back(status); };
    }
    int frameCount() {
        std::lock_guard lock(mutex);
        return int(frames.size());
    }
    bool waitFor(const Status& status, std::chrono::milliseconds deadline = test::kSafetyNet) {
        return waitUntil([&] { return !statuses.empty() && statuses.back() == status; }, deadline);
    }

    struct Frame {
        int width;
        int height;
        double host;
    };
    MeetingWindowCapture capture;
    std::mutex mutex;
    std::vector<Frame> frames;
    std::vector<Status> statuses;
};

TEST(MeetingWindowCaptureDesktopTest, FollowsTheMeetingApplicationsWindow) {
    REQUIRE_DESKTOP();
    CaptureWatch watch(MeetingLink::Platform::zoom);
    watch.capture.start();
    EXPECT_TRUE(watch.waitFor(Status::searching()));
    {
        VideoTestWindowProcess zoom(QStringLiteral("zoom"), QStringLiteral("Zoom Meeting"), QSize(1280, 720));
        ASSERT_TRUE(zoom.isReady());
        ASSERT_TRUE(watch.waitFor(Status::capturing(QStringLiteral("Zoom Meeting"))));
        ASSERT_TRUE(waitUntil([&] { return watch.frameCount() >= 6; }));
        {
            std::lock_guard lock(watch.mutex);
            EXPECT_EQ(watch.frames.front().width, 640);
            EXPECT_EQ(watch.frames.front().height, 360);
            for (size_t i = 1; i < watch.frames.size(); ++i) EXPECT_GT(watch.frames[i].host, watch.frames[i - 1].host);
        }
        ASSERT_TRUE(watch.capture.current());
        EXPECT_EQ(watch.capture.current()->window.id, zoom.windowId());
    }
    // The window closed: searching, and a new one is filmed without a new start.
    EXPECT_TRUE(watch.waitFor(Status::searching()));
    VideoTestWindowProcess again(QStringLiteral("zoom"), QString(), QSize(800, 600));
    ASSERT_TRUE(again.isReady());
    EXPECT_TRUE(watch.waitFor(Status::capturing(QString()))) << "an empty title is reported as none";
    test::runTask(watch.capture.stop());
    EXPECT_TRUE(watch.waitFor(Status::idle()));
    // Started again on the same window: every frame after the stop arrived after the new start.
    const int stopped = watch.frameCount();
    const double restarted = videoHostTimeNow();
    watch.capture.start();
    EXPECT_TRUE(watch.waitFor(Status::capturing(QString())));
    ASSERT_TRUE(waitUntil([&] { return watch.frameCount() > stopped; }));
    {
        std::lock_guard lock(watch.mutex);
        for (size_t i = size_t(stopped); i < watch.frames.size(); ++i)
            EXPECT_GE(watch.frames[i].host, restarted) << "a frame of the stopped capture came after its stop";
    }
    test::runTask(watch.capture.stop());
}

TEST(MeetingWindowCaptureDesktopTest, HoldsABrowserTabsFramesUntilItsTitleIsConfirmed) {
    REQUIRE_DESKTOP();
    VideoTestWindowProcess tab(QStringLiteral("pemmo-browser"), QStringLiteral("Meet \u2013 abc-defg-hij"), QSize(1280, 720));
    ASSERT_TRUE(tab.isReady());
    CaptureWatch watch(MeetingLink::Platform::meet);
    watch.capture.start();
    ASSERT_TRUE(watch.waitFor(Status::capturing(QStringLiteral("Meet \u2013 abc-defg-hij"))));
    ASSERT_TRUE(waitUntil([&] { return watch.frameCount() >= 12; }));
    EXPECT_EQ(watch.capture.current()->kind, MeetingWindowPicker::Kind::browser);
    {
        // Released in arrival order, each at least 50 ms before the check that confirmed it.
        std::lock_guard lock(watch.mutex);
        for (size_t i = 1; i < watch.frames.size(); ++i) EXPECT_GT(watch.frames[i].host, watch.frames[i - 1].host);
    }

    // The tab no longer names a meeting: its held frames are dropped and the capture searches.
    ASSERT_TRUE(tab.command("title Inbox - Mail"));
    ASSERT_TRUE(watch.waitFor(Status::searching()));
    const int atSearch = watch.frameCount();

    // Named again: filmed again, and only with frames that arrived after the new name.
    const double renamed = videoHostTimeNow();
    ASSERT_TRUE(tab.command("title Google Meet - standup"));
    EXPECT_TRUE(watch.waitFor(Status::capturing(QStringLiteral("Google Meet - standup"))));
    EXPECT_TRUE(waitUntil([&] { return watch.frameCount() > atSearch; }));
    {
        std::lock_guard lock(watch.mutex);
        for (size_t i = size_t(atSearch); i < watch.frames.size(); ++i)
            EXPECT_GE(watch.frames[i].host, renamed) << "a frame of the unconfirmed tab was delivered";
    }
    test::runTask(watch.capture.stop());
}

TEST(MeetingWindowCaptureDesktopTest, SearchesOnAndRecoversFromAFailedAttach) {
    REQUIRE_DESKTOP();
    VideoTestWindowProcess zoom(QStringLiteral("zoom"), QStringLiteral("Zoom Meeting"), QSize(800, 600));
    ASSERT_TRUE(zoom.isReady());
    // First nothing, then a window that cannot be filmed (no such id), then the real one.
    std::atomic<int> searches{0};
    MeetingWindowCapture::Desktop desktop;
    desktop.tick = std::chrono::milliseconds(20);
    desktop.windows = [&searches, id = zoom.windowId()]() -> std::expected<std::vector<MeetingWindowPicker::Window>, PlatformError> {
        const int n = ++searches;
        const QRectF frame(0, 0, 800, 600);
        if (n <= 2) return std::vector<MeetingWindowPicker::Window>{};
        if (n == 3) return std::vector<MeetingWindowPicker::Window>{{0x7ffffff0u, QStringLiteral("us.zoom.xos"), QString(), frame, true}};
        return std::vector<MeetingWindowPicker::Window>{{id, QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom Meeting"), frame, true}};
    };
    MeetingWindowCapture capture(MeetingLink::Platform::zoom, 320, 240, desktop);
    std::vector<Status> statuses;
    capture.onStatus = [&](const Status& status) { statuses.push_back(status); };
    capture.start();
    ASSERT_TRUE(waitUntil([&] { return !statuses.empty() && statuses.back().kind() == Status::Kind::capturing; }));
    test::runTask(capture.stop());
    waitUntil([&] { return statuses.back() == Status::idle(); });
    ASSERT_GE(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], Status::searching()) << "on start";
    EXPECT_EQ(statuses[1], Status::searching()) << "nothing found";
    EXPECT_EQ(statuses[2], Status::searching()) << "nothing found, again";
    EXPECT_EQ(statuses[3].kind(), Status::Kind::failed);
    EXPECT_FALSE(statuses[3].message().isEmpty());
    EXPECT_EQ(statuses[4], Status::capturing(QStringLiteral("Zoom Meeting"))) << "attached without a new start";
    EXPECT_EQ(statuses.back(), Status::idle());
}

TEST(MeetingWindowPickerDesktopTest, FindsTheApplicationWindowOnTheDesktop) {
    REQUIRE_DESKTOP();
    VideoTestWindowProcess zoom(QStringLiteral("zoom"), QStringLiteral("Zoom Meeting"), QSize(800, 600));
    ASSERT_TRUE(zoom.isReady());
    const auto pick = test::runTask(MeetingWindowPicker::find(MeetingLink::Platform::zoom));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->window.id, zoom.windowId());
    EXPECT_EQ(pick->window.bundleId, QStringLiteral("us.zoom.xos"));
    EXPECT_EQ(pick->kind, MeetingWindowPicker::Kind::meetingApp);
}

// The whole path: the driver films a test window for 25 s with synthetic audio as the clock.
TEST(WindowVideoRecordTest, TwentyFiveSecondsOfAWindowReadBack) {
    REQUIRE_DESKTOP();
    QTemporaryDir dir;
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(PEMMO_WINDOW_VIDEO_RECORD),
                 {QStringLiteral("--seconds"), QStringLiteral("25"), QStringLiteral("--out"), dir.path()});
    ASSERT_TRUE(driver.waitForFinished(90000));
    const QByteArray line = driver.readAllStandardOutput();
    ASSERT_EQ(driver.exitCode(), 0) << line.toStdString();
    const QString capture = dir.filePath(QStringLiteral("capture.mp4"));
    const QString upload = dir.filePath(QStringLiteral("upload.mp4"));

    for (const QString& file : {capture, upload}) {
        const auto probed = test::probeVideoFile(file);
        ASSERT_TRUE(probed) << file.toStdString();
        ASSERT_EQ(probed->streams.size(), 2u);
        const auto video = probed->stream(QStringLiteral("h264"));
        const auto audio = probed->stream(QStringLiteral("aac"));
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->profile, QStringLiteral("High"));
        EXPECT_EQ(video->hasBFrames, 0);
        EXPECT_EQ(video->width, 1280);
        EXPECT_EQ(audio->sampleRate, 16000);
        EXPECT_EQ(audio->channels, 1);
        EXPECT_NEAR(video->duration, 25.0, 0.3) << file.toStdString();
        EXPECT_NEAR(audio->duration, 25.0, 0.3) << file.toStdString();
        ASSERT_GT(probed->video.size(), 100u) << "filmed at up to 12 frames a second";
        EXPECT_EQ(probed->video.front().pts, 0);
        for (size_t i = 1; i < probed->video.size(); ++i)
            EXPECT_GE(probed->video[i].pts - probed->video[i - 1].pts, 1066) << "packet " << i;
    }
    const QByteArray luma = test::firstLuma(capture);
    ASSERT_EQ(luma.size(), 1280 * 720);
    EXPECT_TRUE(std::all_of(luma.begin(), luma.end(), [](char c) { return quint8(c) <= 18; })) << "the first frame is black";

    const auto fragments = test::topLevelBoxes(capture, "moof");
    ASSERT_GE(fragments.size(), 3u);
    const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
    ASSERT_TRUE(QFile::copy(capture, cut));
    ASSERT_TRUE(QFile(cut).resize(fragments.back()));
    int cutFrames = 0;
    EXPECT_TRUE(test::decodesCleanly(cut, &cutFrames)) << "cut before its last fragment";
    EXPECT_GT(cutFrames, 50);
}

} // namespace
} // namespace pemmo

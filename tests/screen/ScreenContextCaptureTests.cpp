// The capture end to end against the development service, with scripted windows and a manual
// clock: when frames go up, what they carry, and how refusals and a closing window change it.
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>

#include "ScreenScenes.h"
#include "capture/ScreenContextCapture.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/ScreenFrames.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "platform/x11/WindowPixels.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Kind = ScreenContextCapture::Status::Kind;

// A meeting window the test draws into and can close and reopen; read from the screen queue.
struct ScriptedWindow {
    std::mutex mutex;
    QImage image = test::slideScene(1600, 900, 0);
    bool open = true;
    bool tiles = false;
    // Whole seconds of the test's clock: the tiles move once a clock second.
    std::atomic<int> second{0};
    std::atomic<int> reads{0};
    // The highest read whose start the main thread has seen. A read's picture is handed to the
    // capture's (main) thread before the next read begins, so once read n + 1 is seen here the
    // capture holds read n's picture.
    std::shared_ptr<std::atomic<int>> seen = std::make_shared<std::atomic<int>>(0);

    void show(QImage next) {
        std::lock_guard lock(mutex);
        image = std::move(next);
        tiles = false;
    }
    void showTiles() {
        std::lock_guard lock(mutex);
        tiles = true;
    }
    bool isOpen() {
        std::lock_guard lock(mutex);
        return open;
    }
    void setOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
    }
    std::expected<QImage, PlatformError> read() {
        std::lock_guard lock(mutex);
        const int index = ++reads;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [seen = seen, index] { *seen = std::max(seen->load(), index); },
                                  Qt::QueuedConnection);
        if (!open) return std::unexpected(PlatformError(QStringLiteral("test"), WindowPixels::WindowGone, QStringLiteral("gone")));
        if (tiles) return test::tilesScene(1280, 720, second.load());
        return image;
    }
    ShareableContent content() {
        std::lock_guard lock(mutex);
        ShareableContent content;
        ShareableWindow other;
        other.windowID = 1;
        other.title = QStringLiteral("Notes");
        other.frame = QRect(0, 0, 800, 600);
        other.isOnScreen = true;
        content.windows.push_back(other);
        if (open) {
            ShareableWindow meeting;
            meeting.windowID = 2;
            meeting.title = QStringLiteral("Zoom Meeting");
            meeting.frame = QRect(0, 0, 1600, 900);
            meeting.isOnScreen = true;
            content.windows.push_back(meeting);
        }
        return content;
    }
};

// The test's clock, but every wake comes `lag` late, as on a loaded machine.
class LateClock final : public Clock {
public:
    LateClock(test::ManualClock& inner, std::chrono::milliseconds lag) : inner_(inner), lag_(lag) {}
    QDateTime now() const override { return inner_.now(); }
    std::chrono::milliseconds monotonic() const override { return inner_.monotonic(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override {
        return inner_.sleep(duration + lag_, std::move(token));
    }

private:
    test::ManualClock& inner_;
    std::chrono::milliseconds lag_;
};

class ScreenCaptureTest : public ::testing::Test {
protected:
    ScreenCaptureTest() {
        L10n::setLanguage(QStringLiteral("en"));
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        const QString token = dev::AuthModule::of(dev.service())->issueAccessToken();
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            []() -> QCoro::Task<bool> { co_return false; });
        frames = dev::ScreenFrames::of(dev.service());
    }
    // A capture that goes cancels its waits on the test clock; they end while the clock still
    // exists (after the last test nothing would run them, and their frames would stay behind).
    void TearDown() override { EXPECT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 0; })); }

    std::unique_ptr<ScreenContextCapture> make(ScreenContextCapture::BlurMode blur = ScreenContextCapture::BlurMode::smart,
                                               bool granted = true) {
        ScreenContextCapture::Options options;
        options.clock = captureClock ? captureClock : &clock;
        options.screenRecordingGranted = [granted] { return granted; };
        options.shareableContent = [w = window] { return std::expected<ShareableContent, PlatformError>(w->content()); };
        options.openWindow = [w = window](const ShareableWindow&) {
            return std::expected<ScreenWindowReader, PlatformError>(ScreenWindowReader([w] { return w->read(); }));
        };
        options.frameInterval = 5ms;
        auto capture = std::make_unique<ScreenContextCapture>(*api, QStringLiteral("evt/1"), QStringLiteral("live-9"),
                                                              MeetingLink::Platform::zoom, blur, options);
        latest = capture.get();
        return capture;
    }

    // Moves the clock to `to` (since the test began) in 250 ms steps; between the steps a frame
    // read after the step has reached the capture (the mask samples one a clock second) and an
    // upload the step began has ended.
    void runTo(std::chrono::milliseconds to) {
        while (elapsed < to) {
            const auto step = std::min<std::chrono::milliseconds>(250ms, to - elapsed);
            const int second = int((elapsed + step).count() / 1000);
            if (second != window->second) {
                // The new second's picture is read and handed over before the clock gets there,
                // so that the frame fed to the mask at the boundary is the new one.
                window->second = second;
                nextFrame();
            }
            clock.advance(step);
            elapsed += step;
            nextFrame();
            ASSERT_TRUE(test::waitUntil([&] { return !latest || !latest->isUploading(); }));
        }
    }
    // Waits until the capture holds a picture read after this call (while it reads at all).
    void nextFrame() {
        const int before = window->reads;
        ASSERT_TRUE(test::waitUntil([&] { return *window->seen >= before + 2 || !reading(); }));
    }

    int uploaded() const { return int(frames->frames().size()); }
    // Whether the capture reads the open window's pictures.
    bool reading() const {
        if (!latest || !window->isOpen()) return false;
        const Kind kind = latest->status().kind();
        return kind == Kind::watching || kind == Kind::pausedPeopleOnly || kind == Kind::capped;
    }

    dev::DevServiceTestHarness dev;
    dev::ScreenFrames* frames = nullptr;
    std::unique_ptr<APIClient> api;
    test::ManualClock clock;
    Clock* captureClock = nullptr; // the capture's, when not `clock` itself
    QPointer<ScreenContextCapture> latest; // the last one made
    std::chrono::milliseconds elapsed{0};
    std::shared_ptr<ScriptedWindow> window = std::make_shared<ScriptedWindow>();
};

TEST_F(ScreenCaptureTest, UploadsAtFourSecondsThenOnlySettledChanges) {
    auto capture = make();
    capture->start();
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
    EXPECT_EQ(capture->windowTitle(), QStringLiteral("Zoom Meeting"));

    runTo(3900ms);
    EXPECT_EQ(uploaded(), 0); // the first sample at 1.2 s is too early
    runTo(4000ms);
    ASSERT_TRUE(test::waitUntil([&] { return uploaded() == 1; }));
    // A copy: the list grows as frames arrive, and its storage moves with it.
    const auto first = frames->frames().front();
    EXPECT_EQ(first.eventId, QStringLiteral("evt/1"));
    EXPECT_EQ(first.size, QSize(1280, 720));
    EXPECT_EQ(first.thumbSize, QSize(320, 180));
    EXPECT_EQ(first.fields.value(QStringLiteral("live_session_id")), QStringLiteral("live-9"));
    EXPECT_EQ(first.fields.value(QStringLiteral("blur")), QStringLiteral("smart"));
    EXPECT_EQ(first.fields.value(QStringLiteral("source")), QStringLiteral("mac"));
    EXPECT_EQ(first.fields.value(QStringLiteral("captured_at_ms")),
              QString::number(clock.now().toMSecsSinceEpoch()));
    EXPECT_EQ(first.filename, QStringLiteral("screen-%1.jpg").arg(first.fields.value(QStringLiteral("captured_at_ms"))));
    ASSERT_TRUE(test::waitUntil([&] { return capture->framesUploaded() == 1; }));
    EXPECT_TRUE(capture->lastThumbnail());

    runTo(12500ms);
    EXPECT_EQ(uploaded(), 1); // the same slide
    window->show(test::slideScene(1600, 900, 1));
    capture->setLiveSessionId(std::nullopt);
    runTo(16000ms);
    EXPECT_EQ(uploaded(), 1); // changed: a candidate waiting to settle
    runTo(20000ms);
    ASSERT_TRUE(test::waitUntil([&] { return uploaded() == 2; }));
    EXPECT_TRUE(frames->frames().at(1).fields.contains(QStringLiteral("live_session_id")));
    EXPECT_EQ(frames->frames().at(1).fields.value(QStringLiteral("live_session_id")), QString());
    EXPECT_NE(frames->frames().at(1).fields.value(QStringLiteral("phash")), first.fields.value(QStringLiteral("phash")));

    capture->stop();
    EXPECT_EQ(capture->status().kind(), Kind::off);
    EXPECT_FALSE(capture->windowTitle());
    runTo(40000ms);
    EXPECT_EQ(uploaded(), 2);
}

TEST_F(ScreenCaptureTest, LateWakesDoNotPushTheTicksBackSoASettledSlideIsUploaded) {
    LateClock late(clock, 1900ms);
    captureClock = &late;
    auto capture = make(ScreenContextCapture::BlurMode::full);
    capture->start();
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
    runTo(31000ms);
    ASSERT_TRUE(test::waitUntil([&] { return uploaded() == 1; }));
    // On screen from 31 s: with every wake 1.9 s late, ticks slept one from the other came at
    // 35.4 s and 41.3 s, and the slide was not up before 41 s (nor ever, had it changed again).
    window->show(test::slideScene(1600, 900, 1));
    runTo(39500ms);
    ASSERT_TRUE(test::waitUntil([&] { return uploaded() == 2; }));
    EXPECT_NE(frames->frames().at(1).fields.value(QStringLiteral("phash")),
              frames->frames().at(0).fields.value(QStringLiteral("phash")));
    capture->stop();
}

TEST_F(ScreenCaptureTest, PeopleOnlyPausesUploadsUntilContentReturns) {
    window->showTiles();
    auto capture = make();
    capture->start();
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
    runTo(32000ms);
    EXPECT_EQ(capture->status().kind(), Kind::pausedPeopleOnly);
    EXPECT_EQ(uploaded(), 0);

    window->show(test::slideScene(1600, 900, 0));
    ASSERT_TRUE(test::waitUntil([&] {
        runTo(elapsed + 1000ms);
        return capture->status().kind() == Kind::watching || elapsed > 70000ms;
    }));
    EXPECT_EQ(capture->status().kind(), Kind::watching);
    ASSERT_TRUE(test::waitUntil([&] {
        runTo(elapsed + 1000ms);
        return uploaded() == 1 || elapsed > 90000ms;
    }));
}

TEST_F(ScreenCaptureTest, RefusalsOfTheService) {
    struct Case {
        const char* name;
        dev::Fault fault;
        Kind expected;
    };
    const Case cases[] = {
        {"disabled text", dev::ScreenFrames::disabledByAdmin(false), Kind::disabled},
        {"disabled object", dev::ScreenFrames::disabledByAdmin(true), Kind::disabled},
        {"other 403", dev::Fault::status(403, QJsonObject{{QStringLiteral("detail"), QStringLiteral("forbidden")}}), Kind::watching},
        {"429", dev::Fault::status(429), Kind::capped},
    };
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        elapsed = 0ms;
        const int faultId = dev->injectFault(QStringLiteral("POST"), dev::ScreenFrames::kPattern, c.fault, dev::Times::once());
        auto capture = make();
        capture->start();
        ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
        runTo(4000ms);
        ASSERT_TRUE(dev.waitForRequest(QStringLiteral("POST"), dev::ScreenFrames::kPattern, ++requests));
        ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == c.expected; }));
        EXPECT_EQ(capture->framesUploaded(), 0);
        dev->clearFault(faultId);
    }
}

TEST_F(ScreenCaptureTest, ConflictAcceptsWithoutCounting) {
    dev->injectFault(QStringLiteral("POST"), dev::ScreenFrames::kPattern, dev::Fault::status(409), dev::Times::once());
    auto capture = make(ScreenContextCapture::BlurMode::full);
    capture->start();
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
    runTo(4000ms);
    ASSERT_TRUE(test::waitUntil([&] { return capture->lastUploadAt().has_value(); }));
    EXPECT_EQ(capture->framesUploaded(), 0);
    runTo(12000ms); // the same slide is now the kept one: nothing more
    EXPECT_EQ(uploaded(), 0);
}

TEST_F(ScreenCaptureTest, ClosedWindowIsSearchedForAgain) {
    auto capture = make();
    capture->start();
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
    window->setOpen(false);
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::searching; }));
    ASSERT_TRUE(test::waitUntil([&] { return !capture->windowTitle(); }));
    window->setOpen(true);
    runTo(10000ms); // the next search, 10 s later
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::watching; }));
    EXPECT_EQ(capture->windowTitle(), QStringLiteral("Zoom Meeting"));
    // start() while watching does nothing.
    capture->start();
    EXPECT_EQ(capture->status().kind(), Kind::watching);
}

TEST_F(ScreenCaptureTest, WithoutPermissionTheCaptureFails) {
    auto capture = make(ScreenContextCapture::BlurMode::smart, false);
    capture->start();
    ASSERT_TRUE(test::waitUntil([&] { return capture->status().kind() == Kind::failed; }));
    EXPECT_FALSE(capture->status().message().isEmpty());
    runTo(8000ms);
    EXPECT_EQ(uploaded(), 0);
}

} // namespace
} // namespace pemmo

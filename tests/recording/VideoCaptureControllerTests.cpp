// The meeting video's rules without a display: the decision and the planned sizes as tables, and
// the recorder and controller driven through a scripted capture core and window capture, with the
// real spool and upload job against the development service on loopback.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <optional>
#include <vector>

#include "../capture/video/VideoTestSupport.h"
#include "capture/VideoCaptureController.h"
#include "capture/VideoRecorder.h"
#include "capture/VideoSpool.h"
#include "foundation/JSONValue.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;
using Kind = VideoRecorder::State::Kind;
using Status = VideoRecorder::WindowCapture::Status;

namespace {

// A capture core whose finish answers what the test scripted, once the test opens the gate.
class ScriptedCore final : public VideoRecorder::Core {
public:
    void appendAudio(std::span<const qint16> samples) override { audioSamples += qint64(samples.size()); }
    void setPaused(bool value) override { paused = value; }
    QCoro::Task<VideoRecorder::FinishResult> finish() override {
        ++finishes;
        if (!gateOpen) co_await gate;
        // The file the upload will copy and send.
        if (result.completed && !capturePath.isEmpty()) writeWhole(capturePath, patternBytes(6000));
        const VideoRecorder::FinishResult answer = result;
        co_return answer;
    }
    void cancel() override { cancelled = true; }
    void setOnFailure(std::function<void(QString)> handler) override { onFailure = std::move(handler); }

    QString capturePath;
    VideoRecorder::FinishResult result{true, 12.5, 30, 1, 0};
    bool gateOpen = true;
    AsyncEvent gate;
    qint64 audioSamples = 0;
    bool paused = false;
    bool cancelled = false;
    int finishes = 0;
    std::function<void(QString)> onFailure;
};

class ScriptedWindow final : public VideoRecorder::WindowCapture {
public:
    void start() override { ++starts; }
    QCoro::Task<void> stop() override {
        ++stops;
        co_return;
    }
    int starts = 0;
    int stops = 0;
};

VideoCaptureConfig videoConfig(bool available, bool enabled, bool preference,
                               std::optional<QStringList> accepted = std::nullopt) {
    VideoCaptureConfig config;
    config.available = available;
    config.enabled = enabled;
    config.preference = preference;
    config.acceptedMimeTypes = std::move(accepted);
    return config;
}

class VideoControllerTest : public ::testing::Test {
protected:
    VideoControllerTest() {
        VideoCaptureController::Backend backend;
        backend.makeCore = [this](const QString& path, const VideoCaptureController::WriterSettings& settings)
            -> std::expected<std::shared_ptr<VideoRecorder::Core>, QString> {
            writerSettings.push_back(settings);
            if (writerFails) return std::unexpected(QStringLiteral("no encoder"));
            // The desktop's own writer, made to fail at a step of its own.
            if (realWriterAt) return VideoCaptureController::desktopBackend().makeCore(*realWriterAt, settings);
            auto core = std::make_shared<ScriptedCore>();
            core->capturePath = path;
            core->gateOpen = gateOpen;
            cores.push_back(core);
            return core;
        };
        backend.makeWindow = [this](std::optional<MeetingLink::Platform>, int width, int height,
                                    std::shared_ptr<VideoRecorder::Core>) {
            windowSizes.push_back({width, height});
            auto window = std::make_shared<ScriptedWindow>();
            windows.push_back(window);
            return window;
        };
        backend.findWindow = [this](std::optional<MeetingLink::Platform>) -> QCoro::Task<std::optional<QSizeF>> {
            if (!planGate.isSet()) co_await planGate;
            co_return QSizeF(1440, 900);
        };
        backend.pixelsPerUnit = 2;
        VideoCaptureController::Options options;
        options.root = fx.root.path();
        options.screenRecordingGranted = [this] { return screenShared; };
        options.backend = backend;
        options.makeTransport = [this] { return fx.svc.transport; };
        options.tuning = fx.tuning();
        options.clock = &fx.manual;
        controller = std::make_unique<VideoCaptureController>(*fx.svc.api, options);
    }

    // Upload jobs run on threads of their own with the fixture's clock and transport: they end
    // before the fixture goes.
    void TearDown() override {
        std::vector<std::shared_ptr<VideoUploadJob::Handle>> running;
        for (const auto& [key, recorder] : controller->finishing())
            if (recorder->job()) running.push_back(recorder->job()->start());
        controller->stopAll();
        for (const auto& handle : running) EXPECT_TRUE(waitUntil([&] { return handle->outcome().has_value(); }));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<VideoRecorder::Core> start(const QString& stream = QStringLiteral("stream-1"),
                                               const QString& owner = QStringLiteral("user-1")) {
        return controller->start(ready, true, QStringLiteral("event-1"), stream, owner, QStringLiteral("live-1"),
                                 MeetingLink::Platform::zoom);
    }
    ScriptedCore& core() { return *cores.back(); }
    ScriptedWindow& window() { return *windows.back(); }
    std::shared_ptr<VideoRecorder> recorder() { return controller->current(); }
    // Runs the finishing recorder's upload (if one started) to its outcome.
    void finishUpload(const QString& key) {
        ASSERT_TRUE(waitUntil([&] {
            auto it = controller->finishing().find(key);
            return it == controller->finishing().end() || it->second->job();
        }));
        auto it = controller->finishing().find(key);
        if (it != controller->finishing().end()) fx.finish(it->second->job()->start());
        // The outcome reaches the recorder through the main thread's events.
        ASSERT_TRUE(waitUntil([&] { return !controller->finishing().contains(key); }));
    }
    int spoolCount() const {
        return int(QDir(fx.root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

    VideoJobFixture fx;
    std::unique_ptr<VideoCaptureController> controller;
    VideoCaptureConfig ready = videoConfig(true, true, true);
    std::vector<std::shared_ptr<ScriptedCore>> cores;
    std::vector<std::shared_ptr<ScriptedWindow>> windows;
    std::vector<VideoCaptureController::WriterSettings> writerSettings;
    std::vector<VideoCaptureController::Size> windowSizes;
    bool writerFails = false;
    std::optional<QString> realWriterAt;
    bool gateOpen = true;
    bool screenShared = true;
    AsyncEvent planGate;
};

} // namespace

TEST(VideoDecisionTest, FirstMatchingRuleWins) {
    using D = VideoCaptureDecision;
    const QStringList webmOnly{QStringLiteral("video/webm")};
    const QStringList mp4{QStringLiteral("VIDEO/MP4; codecs=avc1")};
    struct Row {
        std::optional<VideoCaptureConfig> config;
        bool here;
        bool granted;
        D expected;
    };
    const std::vector<Row> rows{
        {std::nullopt, true, true, D::unavailable},
        {videoConfig(false, true, true), true, true, D::unavailable},
        {videoConfig(true, false, true), true, true, D::switchedOff},
        {videoConfig(true, true, false), true, false, D::switchedOff}, // even without the permission
        {videoConfig(true, true, true), false, true, D::notetakerRecording},
        {videoConfig(true, true, true, webmOnly), true, true, D::formatNotAccepted},
        {videoConfig(true, true, true, webmOnly), true, false, D::formatNotAccepted},
        {videoConfig(true, true, true), true, false, D::needsScreenRecording},
        {videoConfig(true, true, true), true, true, D::ready},
        {videoConfig(true, true, true, mp4), true, true, D::ready},
        {videoConfig(true, true, true, QStringList()), true, true, D::ready},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const D decided = VideoCaptureController::decide(row.config, row.here, [&] { return row.granted; });
        EXPECT_EQ(VideoCaptureController::decisionName(decided), VideoCaptureController::decisionName(row.expected))
            << "row " << i;
    }
}

TEST(VideoPlanTest, PlannedSizesKeepTheAspectWithinTheLimitAndNeverEnlarge) {
    struct Row {
        double w, h, pixelsPerUnit;
        int width, height;
    };
    const std::vector<Row> rows{
        {1440, 900, 2, 1152, 720}, {800, 600, 2, 960, 720},   {500, 300, 2, 1000, 600},
        {1366, 768, 2, 1280, 718}, {1, 1, 2, 2, 2},           {0.5, 400, 2, 1280, 720},
        // A desktop that reports pixels: the window's own size, shrunk only when it is larger.
        {1920, 1080, 1, 1280, 720}, {801, 601, 1, 800, 600},  {2560, 600, 1, 1280, 300},
    };
    for (const Row& row : rows) {
        const auto size = VideoCaptureController::planSize(row.w, row.h, row.pixelsPerUnit);
        EXPECT_EQ(size, (VideoCaptureController::Size{row.width, row.height})) << row.w << " x " << row.h;
    }
}

TEST_F(VideoControllerTest, PlanningSetsTheSizeTheNextStartFilmsAt) {
    controller->plan(ready, true, MeetingLink::Platform::zoom);
    EXPECT_TRUE(controller->isPlanning());
    planGate.set();
    ASSERT_TRUE(waitUntil([&] { return controller->plannedSize().has_value(); }));
    EXPECT_EQ(*controller->plannedSize(), (VideoCaptureController::Size{1152, 720}));
    ASSERT_TRUE(start());
    EXPECT_EQ(writerSettings.back(), (VideoCaptureController::WriterSettings{1152, 720, 12, 800000, 32000, 10.0}));
    EXPECT_EQ(windowSizes.back(), (VideoCaptureController::Size{1152, 720}));
    const VideoManifest m = recorder()->spool()->manifest();
    EXPECT_EQ(m.width, 1152);
    EXPECT_EQ(m.ownerId, QStringLiteral("user-1"));
    EXPECT_EQ(m.streamId, QStringLiteral("stream-1"));
    EXPECT_EQ(m.liveSessionId, QStringLiteral("live-1"));
    EXPECT_EQ(m.stage, VideoManifest::Stage::Capturing);

    // Not ready: nothing planned, nothing started.
    controller->stop();
    controller->plan(videoConfig(true, true, true, QStringList{QStringLiteral("video/webm")}), true, std::nullopt);
    EXPECT_FALSE(controller->isPlanning());
    EXPECT_FALSE(controller->plannedSize());
    EXPECT_FALSE(controller->start(std::nullopt, true, QStringLiteral("e"), std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt));
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::off));
}

TEST_F(VideoControllerTest, AStartDuringPlanningFilmsAtTheDefaultSizeAndThePlanNeverLands) {
    controller->plan(ready, true, std::nullopt);
    ASSERT_TRUE(start());
    EXPECT_EQ(windowSizes.back(), (VideoCaptureController::Size{1280, 720}));
    planGate.set();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->plannedSize());
}

TEST_F(VideoControllerTest, AWriterThatCannotBeMadeLeavesNoSpoolAndNoVideo) {
    writerFails = true;
    EXPECT_FALSE(start());
    EXPECT_EQ(spoolCount(), 0);
    EXPECT_FALSE(recorder());
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::off));
}

// The log says which step of the writer failed and why, in the clear; the path stays out of it.
TEST_F(VideoControllerTest, AWriterThatFailsLogsItsStepAndTheReason) {
    realWriterAt = fx.root.filePath(QStringLiteral("missing/folder/capture.mp4"));
    LogCapture log;
    EXPECT_FALSE(start());
    EXPECT_EQ(spoolCount(), 0);
    const QStringList lines = log.messages().filter(QStringLiteral("video writer not created"));
    ASSERT_EQ(lines.size(), 1) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("creating the file failed: No such file or directory"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("missing/folder")));
}

// Switched on, but no screen shared with Pemmo (a Wayland desktop that refused or was never asked):
// the recording goes on with audio, and the controller says why there is no video until it ends.
TEST_F(VideoControllerTest, ARecordingWithoutASharedScreenSaysSoUntilItEnds) {
    screenShared = false;
    QSignalSpy changed(controller.get(), &VideoCaptureController::changed);
    EXPECT_FALSE(start());
    EXPECT_EQ(spoolCount(), 0);
    EXPECT_TRUE(controller->liveWithoutShare());
    EXPECT_GE(changed.count(), 1);
    controller->finish(QStringLiteral("event-1"), std::nullopt);
    EXPECT_FALSE(controller->liveWithoutShare());
    // Shared by the next recording: nothing to say.
    screenShared = true;
    EXPECT_TRUE(start());
    EXPECT_FALSE(controller->liveWithoutShare());
}

TEST_F(VideoControllerTest, TheWindowStatusPauseAndResumeMoveTheLiveState) {
    ASSERT_TRUE(start());
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::searching));
    EXPECT_EQ(window().starts, 1);
    window().onStatus(Status::capturing);
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::recording));
    controller->resume(); // not paused: nothing
    EXPECT_EQ(window().starts, 1);
    window().onStatus(Status::failed);
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::searching));
    window().onStatus(Status::capturing);

    recorder()->pause();
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::paused));
    EXPECT_TRUE(core().paused);
    ASSERT_TRUE(waitUntil([&] { return window().stops == 1; }));
    window().onStatus(Status::capturing); // ignored while paused
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::paused));

    controller->resume();
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::searching));
    EXPECT_FALSE(core().paused);
    EXPECT_EQ(window().starts, 2);
    EXPECT_EQ(recorder()->window().get(), windows.back().get()); // the same capture, started again
    window().onStatus(Status::capturing);
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::recording));
}

TEST_F(VideoControllerTest, AFilmedRecordingIsFinishedUploadedAndAttached) {
    ASSERT_TRUE(start());
    window().onStatus(Status::capturing);
    controller->setLiveSessionId(QStringLiteral("live-2"));
    const std::shared_ptr<VideoSpool> spool = recorder()->spool();
    controller->finish(QStringLiteral("stream-1"), QStringLiteral("live-3"));
    EXPECT_FALSE(recorder());
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::off));
    controller->recordingSaved(QStringLiteral("stream-1"), QStringLiteral("rec-9"));
    finishUpload(QStringLiteral("stream-1"));

    EXPECT_EQ(controller->savedState(QStringLiteral("stream-1")), VideoRecorder::State(Kind::saved));
    EXPECT_TRUE(controller->finishing().empty());
    EXPECT_GE(window().stops, 1);
    const VideoManifest m = spool->manifest();
    EXPECT_EQ(m.durationSeconds, 13); // 12.5 s: halves away from zero
    EXPECT_EQ(m.liveSessionId, QStringLiteral("live-3"));
    EXPECT_EQ(m.recordingId, QStringLiteral("rec-9"));
    const QStringList uploads = fx.svc.video().uploadIds();
    ASSERT_EQ(uploads.size(), 1);
    const auto* upload = fx.svc.video().upload(uploads.first());
    EXPECT_TRUE(upload->attached);
    EXPECT_EQ(fx.svc.video().assembled(uploads.first()), patternBytes(6000));
    EXPECT_EQ(spoolCount(), 0);
}

TEST_F(VideoControllerTest, HowAFinishEndsByWhatTheCoreWrote) {
    struct Row {
        VideoRecorder::FinishResult result;
        std::optional<Kind> saved; // none: the key disappears
        qint64 duration;           // stored when captured
    };
    const std::vector<Row> rows{
        {{true, 12.4, 30, 0, 0}, Kind::uploaded, 12},
        {{true, 40.0, 1, 0, 0}, std::nullopt, 0},  // only the blank frame: no meeting window was filmed
        {{false, 40.0, 90, 0, 0}, Kind::failed, 0}, // the writer did not finish
    };
    fx.svc.video().attachPending = 1000; // the recording is never saved: completed, not attached
    int n = 0;
    for (const Row& row : rows) {
        const QString key = QStringLiteral("stream-%1").arg(++n);
        ASSERT_TRUE(start(key));
        core().result = row.result;
        const std::shared_ptr<VideoSpool> spool = recorder()->spool();
        controller->finish(key, std::nullopt);
        finishUpload(key);
        ASSERT_TRUE(waitUntil([&] { return controller->finishing().empty(); })) << n;
        if (row.saved) EXPECT_EQ(controller->savedState(key), VideoRecorder::State(*row.saved)) << n;
        else EXPECT_FALSE(controller->savedState(key)) << n;
        if (row.saved == Kind::uploaded) EXPECT_EQ(spool->manifest().durationSeconds, row.duration);
        else EXPECT_FALSE(QFileInfo::exists(spool->directory())) << n;
        // Told after it left: nothing happens.
        controller->recordingSaved(key, QStringLiteral("rec"));
    }
}

TEST_F(VideoControllerTest, AWriterFailureStopsTheVideoAndLaterStopsDoNothing) {
    ASSERT_TRUE(start());
    const std::shared_ptr<VideoSpool> spool = recorder()->spool();
    core().onFailure(QStringLiteral("disk full"));
    ASSERT_TRUE(waitUntil([&] { return controller->liveState() == VideoRecorder::State(Kind::stopped); }));
    EXPECT_FALSE(QFileInfo::exists(spool->directory()));
    EXPECT_FALSE(recorder()->core());
    recorder()->stop(std::nullopt);
    EXPECT_EQ(core().finishes, 0);
    // A finish of a recorder that already stopped keeps nothing under its key.
    controller->finish(QStringLiteral("stream-1"), std::nullopt);
    EXPECT_TRUE(controller->finishing().empty());
    EXPECT_FALSE(controller->savedState(QStringLiteral("stream-1")));
}

TEST_F(VideoControllerTest, AStartOrStopThrowsTheCurrentVideoAway) {
    ASSERT_TRUE(start(QStringLiteral("a")));
    const std::shared_ptr<VideoSpool> first = recorder()->spool();
    ScriptedCore* firstCore = cores.back().get();
    ASSERT_TRUE(start(QStringLiteral("b")));
    EXPECT_TRUE(firstCore->cancelled);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(first->directory()); }));
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::searching));

    const std::shared_ptr<VideoSpool> second = recorder()->spool();
    controller->stop();
    EXPECT_FALSE(recorder());
    EXPECT_EQ(controller->liveState(), VideoRecorder::State(Kind::off));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(second->directory()); }));
    controller->finish(QStringLiteral("b"), std::nullopt); // nothing current: nothing happens
    EXPECT_TRUE(controller->finishing().empty());
}

TEST_F(VideoControllerTest, StopAllKeepsTheSpoolsThatTheNextStartOfTheSameUserResumes) {
    gateOpen = false; // the finish hangs: a quit comes while the stop is finishing
    ASSERT_TRUE(start(QStringLiteral("mine")));
    window().onStatus(Status::capturing);
    controller->finish(QStringLiteral("mine"), std::nullopt);
    EXPECT_EQ(controller->savedState(QStringLiteral("mine")), VideoRecorder::State::saving(0));
    ASSERT_TRUE(start(QStringLiteral("live-one")));
    controller->stopAll();
    EXPECT_TRUE(controller->savedStates().empty());
    EXPECT_TRUE(controller->finishing().empty());
    EXPECT_FALSE(recorder());
    for (auto& core : cores) core->gate.set();
    QCoreApplication::processEvents();
    EXPECT_EQ(spoolCount(), 2); // both kept, still capturing

    // Spools of someone else and of no one are left alone.
    fx.spool(patternBytes(5000), VideoManifest::Stage::Captured,
             [](VideoManifest& m) { m.ownerId = QStringLiteral("user-2"); });
    fx.spool(patternBytes(5000), VideoManifest::Stage::Captured, [](VideoManifest& m) { m.ownerId.reset(); });
    const auto mineCaptured = fx.spool(patternBytes(5000), VideoManifest::Stage::Captured,
                                       [](VideoManifest& m) { m.streamId = QStringLiteral("earlier"); });
    controller->recoverPending(QStringLiteral("user-1"));
    ASSERT_EQ(controller->finishing().size(), 3u);
    EXPECT_TRUE(controller->finishing().contains(QStringLiteral("earlier")));
    EXPECT_TRUE(controller->finishing().contains(QStringLiteral("mine")));
    for (const auto& [key, recorder] : controller->finishing()) {
        EXPECT_TRUE(recorder->ended());
        EXPECT_TRUE(recorder->job());
    }
    // A second call does not make a second recorder for a key already finishing.
    controller->recoverPending(QStringLiteral("user-1"));
    EXPECT_EQ(controller->finishing().size(), 3u);
    finishUpload(QStringLiteral("earlier"));
    EXPECT_EQ(controller->savedState(QStringLiteral("earlier")), VideoRecorder::State(Kind::saved));
}

TEST_F(VideoControllerTest, ProgressAfterTheOutcomeIsIgnored) {
    const auto spool = fx.spool(patternBytes(5000));
    auto recorder = VideoRecorder::make(spool, fx.svc.transport, fx.tuning());
    std::vector<VideoRecorder::State> states;
    recorder->onState = [&](const VideoRecorder::State& s) { states.push_back(s); };
    recorder->startUpload();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), VideoRecorder::State::saving(0));
    const auto job = recorder->job();
    recorder->startUpload(); // a job exists: nothing
    EXPECT_EQ(recorder->job(), job);
    fx.finish(job->start());
    ASSERT_TRUE(waitUntil([&] { return !recorder->state().isSaving(); }));
    const VideoRecorder::State outcome = recorder->state();
    job->onProgress(0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->state(), outcome);
}

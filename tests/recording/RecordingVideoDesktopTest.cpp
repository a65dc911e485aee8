// A recording's meeting-window video on the test display and sound server, against the
// development service: paused with the recording, and dropped when no meeting window showed.
// (The whole path and the interrupted recording run as recording-e2e --video.)
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

#include "../capture/audio/AudioTestSupport.h"
#include "capture/VideoCaptureController.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/RecordingVideo.h"
#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "recording/RecordingEndToEndVideo.h"
#include "recording/RecordingHarness.h"
#include "support/TestSupport.h"
#include "video/VideoProbe.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Kind = VideoRecorder::State::Kind;

const bool videoDesktopPulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

// The presentation times of the video frames in an MP4, in seconds.
std::vector<double> videoFrameTimes(const QString& path) {
    const std::optional<ProbedFile> probe = probeVideoFile(path);
    return probe ? probe->videoTimes() : std::vector<double>();
}

class RecordingVideoDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test)";
        if (!VideoCaptureController::desktopBackend().makeCore) GTEST_SKIP() << "this build makes no meeting video";
        L10n::setLanguage(QStringLiteral("en"));
        announcer::setScreenReaderActiveForTesting(false);
    }
    // Wants video on the service (opening the meeting window with `window`), signs in and loads
    // the readiness.
    void make(bool window) {
        if (window) {
            video = std::make_unique<E2EVideo>();
            const auto why = video->prepare(dev.service());
            ASSERT_FALSE(why) << why->toStdString();
        } else {
            dev::CalendarModule::of(dev.service())->wantVideo();
        }
        harness = std::make_unique<RecordingHarness>(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()),
                                                     Clock::system(), spool.path(), *defaults);
        ASSERT_TRUE(harness->signedIn());
        ASSERT_TRUE(E2EVideo::awaitReadiness(*harness));
        QObject::connect(&coordinator(), &RecordingCoordinator::changed, [this] {
            const QString name = coordinator().video().liveState().name();
            if (liveStates.isEmpty() || liveStates.last() != name) liveStates.append(name);
        });
    }
    RecordingCoordinator& coordinator() { return *harness->coordinator; }
    VideoCaptureController& controller() { return coordinator().video(); }
    bool liveStateIs(Kind kind, std::chrono::milliseconds limit = 20s) {
        return waitUntil([&] { return controller().liveState().kind() == kind; }, limit);
    }
    void record(std::chrono::milliseconds length) { waitUntil([] { return false; }, length); }
    RecordingCoordinator::Summary stop() {
        coordinator().stop();
        EXPECT_TRUE(waitUntil([&] { return coordinator().isFinished(); }, 120s));
        return coordinator().phase().summary().value_or(RecordingCoordinator::Summary());
    }
    // Waits until the video of `key` is no longer being saved.
    std::optional<VideoRecorder::State> videoEnd(const QString& key) {
        waitUntil([&] { return !controller().finishing().contains(key); }, 180s);
        return controller().savedState(key);
    }

    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    TempDefaults defaults;
    std::unique_ptr<E2EVideo> video;
    std::unique_ptr<RecordingHarness> harness;
    QStringList liveStates;
};

TEST_F(RecordingVideoDesktopTest, WithoutAMeetingWindowTheVideoEndsOffAndItsSpoolIsDeleted) {
    make(false);
    coordinator().startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(liveStateIs(Kind::searching, 40s)) << coordinator().phase().message().toStdString();
    record(3s);
    const RecordingCoordinator::Summary summary = stop();
    ASSERT_TRUE(summary.isSaved());
    EXPECT_FALSE(videoEnd(summary.id));
    EXPECT_TRUE(waitUntil([&] {
        return QDir(spool.path() + QStringLiteral("/video")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
    }));
    EXPECT_TRUE(E2EVideo::noUploads(dev.service()));
    EXPECT_EQ(liveStates, (QStringList{QStringLiteral("off"), QStringLiteral("searching"), QStringLiteral("off")}));
}

TEST_F(RecordingVideoDesktopTest, PausingStopsTheWindowCaptureAndResumingFilmsAgain) {
    make(true);
    coordinator().startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(liveStateIs(Kind::recording, 40s)) << coordinator().phase().message().toStdString();
    record(3s);
    coordinator().setPaused(true);
    ASSERT_TRUE(liveStateIs(Kind::paused));
    record(4s);
    coordinator().setPaused(false);
    ASSERT_TRUE(liveStateIs(Kind::recording));
    record(3s);
    const RecordingCoordinator::Summary summary = stop();
    ASSERT_TRUE(summary.isSaved());
    const auto end = videoEnd(summary.id);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, VideoRecorder::State(Kind::saved));
    EXPECT_EQ(liveStates, (QStringList{QStringLiteral("off"), QStringLiteral("searching"), QStringLiteral("recording"),
                                       QStringLiteral("paused"), QStringLiteral("searching"), QStringLiteral("recording"),
                                       QStringLiteral("off")}));

    auto* module = dev::RecordingVideo::of(dev.service());
    ASSERT_EQ(module->uploadIds().size(), 1);
    const QString mp4 = spool.path() + QStringLiteral("/assembled.mp4");
    ASSERT_TRUE(module->writeAssembled(module->uploadIds().first(), mp4));
    // The audio goes on through the pause, the frames do not: one long gap in the video track,
    // the tiles changing five times a second everywhere else.
    const std::vector<double> times = videoFrameTimes(mp4);
    ASSERT_GT(times.size(), 20u);
    std::vector<double> gaps;
    // (From the second filmed frame on: the first one waits for the window to be found.)
    for (size_t i = 2; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    std::sort(gaps.begin(), gaps.end(), std::greater<>());
    EXPECT_GT(gaps[0], 3.0) << "no pause in the video track";
    EXPECT_LT(gaps[1], 1.0) << "a second gap outside the pause";
}

} // namespace
} // namespace pemmo::test

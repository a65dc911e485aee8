// The signed-in application records a meeting with its meeting-window video on the test display
// and sound server, against the development service: once the video has been uploaded and
// attached, the application's event loop still runs and the next meeting records.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "capture/VideoCaptureController.h"
#include "capture/audio/AudioTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/RecordingVideo.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "records/RecordingReadiness.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using VideoPhase = RecordingCoordinator::Phase::Kind;
using VideoKind = VideoRecorder::State::Kind;

const bool appVideoPulseInstalled = [] {
    test::installPulseEnvironment();
    return true;
}();

class AppVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test)";
        if (!VideoCaptureController::desktopBackend().makeCore) GTEST_SKIP() << "this build makes no meeting video";
        L10n::setLanguage(QStringLiteral("en"));
        if (!test::ewmhWindowManagerRuns()) {
            windowManager = std::make_unique<test::WindowManager>();
            ASSERT_TRUE(windowManager->isRunning());
        }
        // A meeting application's window whose tiles change five times a second.
        windows = std::make_unique<test::TestWindows>(
            QStringLiteral("zoom"), QList<test::TestWindow>{{QStringLiteral("Zoom Meeting"), 960, 540, QStringLiteral("zoom")}});
        ASSERT_TRUE(windows->isReady() && !windows->windowIds().isEmpty());
        ASSERT_TRUE(test::windowIsManaged(windows->windowIds().first(), 10s));
        ASSERT_TRUE(windows->showScene(0, "tiles"));
        dev::CalendarModule::of(dev.service())->wantVideo();

        shell = std::make_unique<test::ShellHarness>(test::environmentFor(dev), &Clock::system());
        ASSERT_TRUE(test::signInThroughBrowser(shell->state->auth()));
        CalendarService& calendar = shell->state->calendar();
        calendar.refresh();
        ASSERT_TRUE(test::waitUntil([&] {
            const auto& readiness = calendar.readiness();
            return readiness && readiness->videoCapture && readiness->videoCapture->enabled &&
                   readiness->videoCapture->preference;
        }, 30s));
    }
    void TearDown() override { shell.reset(); }

    RecordingCoordinator& recorder() { return shell->state->recording(); }
    // Records about `seconds` of a quick meeting and stops it; the saved summary.
    RecordingCoordinator::Summary recordMeeting(qint64 seconds) {
        recorder().startRecording(std::nullopt, std::nullopt);
        EXPECT_TRUE(test::waitUntil([&] { return recorder().phase().kind() == VideoPhase::live; }, 40s))
            << recorder().phase().message().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return recorder().video().liveState().kind() == VideoKind::recording; }, 40s))
            << recorder().video().liveState().name().toStdString();
        const qint64 from = recorder().elapsed();
        EXPECT_TRUE(test::waitUntil([&] { return recorder().elapsed() >= from + seconds; }, 60s));
        recorder().stop();
        EXPECT_TRUE(test::waitUntil([&] { return recorder().phase().kind() == VideoPhase::done; }, 120s))
            << recorder().phase().message().toStdString();
        return recorder().phase().summary().value_or(RecordingCoordinator::Summary());
    }
    // How the video of the recording `id` ended, once it is no longer being saved.
    std::optional<VideoRecorder::State> videoEnd(const QString& id) {
        const VideoCaptureController& video = recorder().video();
        EXPECT_TRUE(test::waitUntil([&] { return !video.finishing().contains(id); }, 180s));
        return video.savedState(id);
    }

    dev::DevServiceTestHarness dev;
    std::unique_ptr<test::WindowManager> windowManager;
    std::unique_ptr<test::TestWindows> windows;
    std::unique_ptr<test::ShellHarness> shell;
};

TEST_F(AppVideoTest, TheApplicationRunsOnAfterTheVideoIsAttachedAndRecordsTheNextMeeting) {
    // The application's loop: what ends it (a quit, or a thread that quits the main one's) stops it
    // here too.
    QEventLoop application;
    bool ranThrough = false;
    QTimer::singleShot(0, &application, [&] {
        const RecordingCoordinator::Summary first = recordMeeting(4);
        ASSERT_TRUE(first.isSaved()) << first.saveError.value_or(QString()).toStdString();
        // The job ends its thread right after its outcome, before the saved state can be seen.
        ASSERT_EQ(videoEnd(first.id), VideoRecorder::State(VideoKind::saved));
        ASSERT_EQ(dev::RecordingVideo::of(dev.service())->uploadIds().size(), 1);
        EXPECT_TRUE(application.isRunning()) << "the application's loop ended with the video upload";

        const RecordingCoordinator::Summary second = recordMeeting(2);
        EXPECT_TRUE(second.isSaved()) << second.saveError.value_or(QString()).toStdString();
        EXPECT_NE(second.id, first.id);
        EXPECT_EQ(videoEnd(second.id), VideoRecorder::State(VideoKind::saved));
        EXPECT_TRUE(application.isRunning());
        ranThrough = true;
        application.exit(1);
    });
    QTimer::singleShot(test::scaled(400s), &application, [&] { application.exit(2); });
    EXPECT_EQ(application.exec(), 1) << "0: the loop was ended from elsewhere; 2: the recordings did not end";
    EXPECT_TRUE(ranThrough);
}

} // namespace
} // namespace pemmo

// The capture shortcuts end to end: the application state signed in to a development service
// records from the test sound server; Ctrl+Alt+P pressed through the X server pauses and resumes
// the live capture and Ctrl+Alt+B bookmarks it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>

#include "app/AppState.h"
#include "app/AppTestSupport.h"
#include "shell/HotKeys.h"
#include "app/ShellControls.h"
#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;

void liveKeyPress(const QString& combination) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), combination});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0);
}

TEST(CaptureShortcutsLive, CtrlAltPPausesAndResumesALiveCaptureAndCtrlAltBBookmarksIt) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    if (qEnvironmentVariableIsEmpty("PEMMO_TEST_PULSE")) GTEST_SKIP() << "needs the test sound server (label audio)";
    dev::DevService dev;
    ASSERT_TRUE(dev.start().has_value());
    test::TempDefaults defaults;
    MemorySecureStore store;
    Environment environment = Environment::development();
    environment.apiBase = dev.restUrl(QStringLiteral("/"));
    environment.wsBase = dev.wsUrl(QStringLiteral("/"));
    environment.appBase = dev.webUrl(QStringLiteral("/"));
    AppState state(environment, store, *defaults, Clock::system());
    ASSERT_TRUE(test::signInThroughBrowser(state.auth()));
    CaptureHotKeys& keys = state.controls().captureHotKeys();
    ASSERT_TRUE(keys.isPauseRegistered() && keys.isBookmarkRegistered()) << keys.error().toStdString();

    RecordingCoordinator& recording = state.recording();
    recording.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return recording.phase().kind() == Phase::Kind::live; }))
        << recording.phase().message().toStdString();

    liveKeyPress(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(test::waitUntil([&] { return recording.bookmarks() == 1; }));
    liveKeyPress(QStringLiteral("ctrl+alt+p"));
    ASSERT_TRUE(test::waitUntil([&] { return recording.isPaused() && !recording.changingCapture(); }));
    liveKeyPress(QStringLiteral("ctrl+alt+p"));
    ASSERT_TRUE(test::waitUntil([&] { return !recording.isPaused() && !recording.changingCapture(); }));

    recording.stop();
    ASSERT_TRUE(test::waitUntil([&] { return recording.phase().kind() != Phase::Kind::live && recording.phase().kind() != Phase::Kind::stopping && recording.phase().kind() != Phase::Kind::finalizing; }, 60s));
}

} // namespace
} // namespace pemmo

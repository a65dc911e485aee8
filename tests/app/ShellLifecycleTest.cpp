// The application's life around a real capture: sleep announced by a stand-in logind on a bus of
// the test's own, quitting and a termination signal while capturing, against the development
// service and the test sound server; and links handed over by a second pemmo process.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "StandInLogind.h"
#include "app/ApplicationEvents.h"
#include "app/QuitGate.h"
#include "capture/CaptureEngine.h"
#include "capture/DiskSpool.h"
#include "capture/audio/AudioTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/RecordingStreams.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/SingleInstance.h"
#include "platform/SleepInhibitor.h"
#include "support/LogCapture.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using LifecyclePhase = RecordingCoordinator::Phase::Kind;

const bool lifecyclePulseInstalled = [] {
    test::installPulseEnvironment();
    return true;
}();

// A signed-in application on the development service with its recording phases watched.
class ShellLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLanguage(QStringLiteral("en"));
        shell = std::make_unique<test::ShellHarness>(test::environmentFor(dev), &Clock::system());
        ASSERT_TRUE(test::signInThroughBrowser(shell->state->auth()));
    }
    void TearDown() override { shell.reset(); }

    RecordingCoordinator& recorder() { return shell->state->recording(); }
    dev::RecordingStreams& streams() { return *dev::RecordingStreams::of(dev.service()); }
    void goLive() {
        recorder().startRecording(std::nullopt, std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return recorder().phase().kind() == LifecyclePhase::live; }))
            << recorder().phase().message().toStdString();
        // About a second of audio reaches the spool before the stop.
        ASSERT_TRUE(test::waitUntil(
            [&] { return test::bytesOfFilesNamed(DiskSpool::root(), QStringLiteral("stream.webm")) > 4096; }));
    }
    // The quit gate's question is answered "Stop & Quit" and counted; the end is recorded with
    // whether the stream had been completed by then.
    void watchQuit() {
        QuitGate& gate = shell->state->quitGate();
        gate.ask = [this](const QuitGate::Alert& alert) {
            asked << alert.message;
            return true;
        };
        gate.terminate = [this] {
            completedAtEnd = streamCompleted();
            ++terminations;
        };
    }
    bool streamCompleted() {
        const QStringList ids = streams().streamIds();
        return !ids.isEmpty() && streams().stream(ids.last())->status == QLatin1String("completed");
    }

    dev::DevServiceTestHarness dev;
    std::unique_ptr<test::ShellHarness> shell;
    QStringList asked;
    bool completedAtEnd = false;
    int terminations = 0;
};

TEST_F(ShellLifecycleTest, SleepParksTheCaptureAndItIsSavedAfterWake) {
    test::StandInLogind logind;
    ASSERT_TRUE(logind.isRunning());
    ApplicationEvents& events = shell->state->events();
    events.attachSleepInhibitor(std::make_unique<SleepInhibitor>(logind.connectClient()));
    ASSERT_TRUE(test::waitUntil([&] { return events.sleepInhibitor()->isHeld(); }));
    EXPECT_EQ(logind.lastRequest().value(0), "sleep");
    EXPECT_EQ(logind.lastRequest().value(3), "delay");

    // Idle: the delay goes at once; wake takes a new one.
    logind.prepareForSleep(true);
    ASSERT_TRUE(test::waitUntil([&] { return !logind.held(0); }));
    logind.prepareForSleep(false);
    ASSERT_TRUE(test::waitUntil([&] { return logind.handedOut() == 2 && events.sleepInhibitor()->isHeld(); }));

    // Capturing: stopped, and the delay released once the capture engine has stopped.
    goLive();
    QElapsedTimer parked;
    parked.start();
    logind.prepareForSleep(true);
    ASSERT_TRUE(test::waitUntil([&] { return !logind.held(1); }));
    EXPECT_LT(parked.elapsed(), 4500);
    EXPECT_TRUE(shell->phases.contains("stopping"));
    EXPECT_FALSE(recorder().capture().isRunning());
    logind.prepareForSleep(false);
    ASSERT_TRUE(test::waitUntil([&] { return recorder().isFinished(); }, 60s));
    EXPECT_EQ(recorder().phase().kind(), LifecyclePhase::done) << recorder().phase().message().toStdString();
    EXPECT_TRUE(streamCompleted());
    EXPECT_TRUE(test::waitUntil([&] { return logind.handedOut() == 3 && events.sleepInhibitor()->isHeld(); }));
}

TEST_F(ShellLifecycleTest, QuittingDuringACaptureAsksThenSavesBeforeTheEnd) {
    watchQuit();
    goLive();
    shell->state->quit();
    EXPECT_EQ(asked, QStringList{"Stop capture and quit?"});
    EXPECT_EQ(shell->item->notice(), QStringLiteral("Saving…"));
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }));
    EXPECT_TRUE(completedAtEnd);
    EXPECT_EQ(terminations, 1);
}

TEST_F(ShellLifecycleTest, ATerminationSignalSavesWithoutAsking) {
    watchQuit();
    goLive();
    shell->state->quitGate().terminateWithoutAsking();
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(completedAtEnd);
}

// A save the service refuses at the quit is kept for a Retry, and the log says so rather than
// "saved".
TEST_F(ShellLifecycleTest, ASaveRefusedAtTheQuitIsLoggedAsKeptForARetry) {
    watchQuit();
    goLive();
    dev.service().injectFault(QStringLiteral("POST"), QStringLiteral("/calendar/recording-streams/{stream}/finalize"),
                              dev::Fault::status(503), dev::Times::always());
    test::LogCapture log;
    shell->state->quit();
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }, 60s));
    EXPECT_EQ(recorder().pendingRecordings().size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("quit: the recording is not saved; it is kept for a Retry")), 1)
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("the recording is saved")), 0);
}

// A second pemmo hands its links to this one: a "tel:" link while signed out is kept and the
// popover shown; after sign-in the dial pad gets the number. A start without links shows the
// popover.
TEST(ShellHandOff, ASecondPemmoHandsItsLinksOver) {
    QTemporaryDir runtime;
    SingleInstance primary(QDir(runtime.path()).filePath(QStringLiteral("app.pemmo.mac.handoff")));
    ASSERT_EQ(primary.claim(), SingleInstance::Role::Primary);
    dev::DevServiceTestHarness dev;
    test::ShellHarness shell(test::environmentFor(dev), &Clock::system());
    test::runTask(shell.state->whenLaunched());
    primary.onURL = [&](const QString& url) { shell.state->events().openURLText(url); };
    int reopens = 0;
    primary.onReopen = [&] { ++reopens; };

    const auto secondPemmo = [&](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PEMMO_PROGRAM), arguments);
        // It exits once this process has confirmed: run the event loop meanwhile.
        test::waitUntil([&] { return process.state() == QProcess::NotRunning; });
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    EXPECT_EQ(secondPemmo({QStringLiteral("tel:+1-555-0100")}), 0);
    EXPECT_EQ(shell.routing().pendingLink(), QUrl(QStringLiteral("tel:+1-555-0100")));
    EXPECT_TRUE(shell.item->isPopoverShown());
    shell.item->closePopover();

    EXPECT_EQ(secondPemmo({}), 0);
    EXPECT_EQ(reopens, 1);

    ASSERT_TRUE(test::signInThroughBrowser(shell.state->auth()));
    ASSERT_TRUE(test::waitUntil([&] { return shell.log.contains("dial pad +15550100"); }));
}

// The program itself: a termination signal with nothing running ends it at once, cleanly.
TEST(ShellTermination, ASignalEndsAnIdlePemmo) {
    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess pemmo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    pemmo.setProcessEnvironment(environment);
    pemmo.start(QStringLiteral(PEMMO_PROGRAM), {});
    ASSERT_TRUE(pemmo.waitForStarted(5000));
    // Running once it listens for a second start.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(QDir(runtime.path()).filePath(QStringLiteral("app.pemmo.mac.handoff"))); }));
    pemmo.terminate(); // SIGTERM
    ASSERT_TRUE(pemmo.waitForFinished(10000));
    EXPECT_EQ(pemmo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pemmo.exitCode(), 0);
    EXPECT_TRUE(pemmo.readAllStandardError().contains("termination requested"));
}

} // namespace
} // namespace pemmo

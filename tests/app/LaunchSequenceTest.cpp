// What opens at launch: the popover 0.6 s after a launch without a signed-in user, nothing for a
// signed-in user unless a permission set-up relaunched the program; the resume key never survives.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "shell/Permissions.h"
#include "app/StatusItemController.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "foundation/AuthSession.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/DesktopEntry.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Status = Permissions::Status;

QCoro::Task<Status> launchReading(Status status) {
    co_return status;
}

struct LaunchCase {
    const char* name;
    bool storedSession;
    bool resumeKey;
    Status microphone;
    bool popoverOpens;
    bool setupRequested;
};

TEST(LaunchSequence, OpensThePopoverOnlyWhenSignedOutOrResumingASetUp) {
    const std::vector<LaunchCase> cases = {
        {"signed out", false, false, Status::Granted, true, false},
        {"signed out, resume key set", false, true, Status::NotDetermined, true, false},
        {"signed in", true, false, Status::NotDetermined, false, false},
        {"signed in, resuming, capture not ready", true, true, Status::NotDetermined, true, true},
        {"signed in, resuming, capture ready", true, true, Status::Granted, true, false},
    };
    const QString resumeKey = QString::fromLatin1(Permissions::kResumeSetupKey);
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev::DevServiceTestHarness dev;
        test::TempDefaults defaults;
        test::ManualClock clock;
        MemorySecureStore store;
        if (c.storedSession) {
            AuthSession session;
            session.accessToken = dev::AuthModule::of(dev.service())->issueAccessToken();
            session.expiresAt = QDateTime::currentDateTimeUtc().addDays(2);
            session.user.userId = QStringLiteral("dev-user-1");
            session.user.email = QStringLiteral("dev@pemmo.test");
            session.user.currentWorkspaceId = QStringLiteral("dev-workspace-1");
            store.items.insert(QStringLiteral("app.pemmo.mac\nsession"), session.toData());
        }
        if (c.resumeKey) defaults->set(resumeKey, true);

        AppDelegate delegate(store, *defaults, clock, test::environmentFor(dev));
        delegate.onStateCreated = [&c](AppState& state) {
            Permissions& permissions = state.permissions();
            permissions.readMicrophone = [m = c.microphone] { return launchReading(m); };
            permissions.readScreenRecording = [] { return Status::Granted; };
            permissions.readNotifications = [] { return launchReading(Status::Granted); };
        };
        delegate.applicationDidFinishLaunching();
        test::runTask(delegate.whenLaunchFinished());

        StatusItemController& item = *delegate.statusItem();
        EXPECT_EQ(item.signedIn(), c.storedSession);
        EXPECT_EQ(item.iconStyle().disabled, !c.storedSession);
        EXPECT_EQ(item.look().tooltip, c.storedSession ? QStringLiteral("Pemmo") : QStringLiteral("Pemmo is signed out"));
        EXPECT_EQ(delegate.state()->captureSetupRequested(), c.setupRequested);
        EXPECT_FALSE(defaults->contains(resumeKey));
        EXPECT_FALSE(item.isPopoverShown());

        clock.advance(std::chrono::milliseconds(599));
        EXPECT_FALSE(item.isPopoverShown());
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(item.isPopoverShown(), c.popoverOpens);
        item.closePopover();
    }
}

// Browser sign-in returns through a "pemmo:" link: a fresh install has its handler after the first
// start, and an entry already there (the user's own, or a package's) is left as it is.
TEST(LaunchSequence, AFirstStartInstallsTheLinkHandlerAndTheWindowsCarryTheIcon) {
    QTemporaryDir home;
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const auto launch = [] {
        dev::DevServiceTestHarness dev;
        test::TempDefaults defaults;
        test::ManualClock clock;
        MemorySecureStore store;
        AppDelegate delegate(store, *defaults, clock, test::environmentFor(dev));
        delegate.applicationDidFinishLaunching();
        test::runTask(delegate.whenLaunchFinished());
        test::runTask(delegate.whenDesktopEntrySettled());
    };
    launch();
    QFile entry(DesktopEntry::path());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(written.contains(QStringLiteral("MimeType=x-scheme-handler/pemmo;")));
    EXPECT_TRUE(written.contains(DesktopEntry::quoteExecArgument(QCoreApplication::applicationFilePath())));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // The icons the entry and a tray host look up by name, in this user's theme.
    for (const char* name : {"pemmo", "pemmo-status-symbolic", "pemmo-status-signed-out-symbolic"})
        EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/icons/hicolor/scalable/apps/%1.svg").arg(QLatin1String(name))))) << name;

    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write("[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine %u\n");
    entry.close();
    launch();
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Name=Mine"));
    for (auto [name, value] : {std::pair{"XDG_DATA_HOME", previousData}, std::pair{"XDG_CONFIG_HOME", previousConfig}}) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
}

TEST(LaunchSequence, ARelaunchWaitsForThePreviousInstanceToEnd) {
    QProcess previous;
    previous.start(QStringLiteral("sleep"), {QStringLiteral("0.3")});
    ASSERT_TRUE(previous.waitForStarted());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForProcessExit(previous.processId(), std::chrono::seconds(10)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    previous.waitForFinished();

    QProcess lingering;
    lingering.start(QStringLiteral("sleep"), {QStringLiteral("10")});
    ASSERT_TRUE(lingering.waitForStarted());
    EXPECT_FALSE(waitForProcessExit(lingering.processId(), std::chrono::milliseconds(100)));
    lingering.kill();
    lingering.waitForFinished();
    EXPECT_TRUE(waitForProcessExit(lingering.processId(), std::chrono::milliseconds(100))); // gone
}

} // namespace
} // namespace pemmo

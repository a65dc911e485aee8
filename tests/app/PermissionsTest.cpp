// Permission requests and the relaunch, on replaced readings; the real readings are in
// PermissionsSystemTest.cpp.
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "platform/screencast/ScreenCast.h"
#include "shell/Permissions.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Status = Permissions::Status;

QCoro::Task<Status> permissionsReading(Status status) {
    co_return status;
}

class PermissionsTest : public ::testing::Test {
protected:
    PermissionsTest() : permissions(*defaults) {
        permissions.readMicrophone = [this] {
            ++microphoneReads;
            return permissionsReading(microphone);
        };
        permissions.readScreenRecording = [this] { return screen; };
        permissions.readNotifications = [this] {
            ++notificationReads;
            return permissionsReading(notifications);
        };
    }

    void refresh() {
        permissions.refresh();
        test::runTask(permissions.whenRefreshed());
    }

    test::TempDefaults defaults;
    Permissions permissions;
    Status microphone = Status::Granted;
    Status screen = Status::Granted;
    Status notifications = Status::Granted;
    int microphoneReads = 0;
    int notificationReads = 0;
};

TEST_F(PermissionsTest, CaptureIsReadyOnceTheMicrophoneIsGrantedWhateverTheScreen) {
    EXPECT_FALSE(permissions.captureReady()); // unknown before the first refresh
    // The meeting's audio comes from the sound server: a session that cannot share the screen
    // (Wayland) still records.
    screen = Status::Denied;
    refresh();
    EXPECT_TRUE(permissions.captureReady());
    microphone = Status::Denied;
    refresh();
    EXPECT_FALSE(permissions.captureReady());
    microphone = Status::NotDetermined;
    refresh();
    EXPECT_FALSE(permissions.captureReady());

    const auto steps = permissions.steps();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].id, QStringLiteral("mic"));
    EXPECT_EQ(steps[1].symbol, QStringLiteral("rectangle.inset.filled.and.person.filled"));
    EXPECT_EQ(steps[2].title, QStringLiteral("Notifications"));
    EXPECT_EQ(steps[2].status, Status::Granted);
}

TEST_F(PermissionsTest, ARefusedMicrophoneIsNotAskedAgainButNotificationsAre) {
    microphone = Status::NotDetermined;
    notifications = Status::NotDetermined;
    refresh();
    const int micReads = microphoneReads;
    test::runTask(permissions.requestMicrophone());
    EXPECT_EQ(permissions.microphone(), Status::Denied); // no input: not granted
    EXPECT_EQ(microphoneReads, micReads + 1);
    test::runTask(permissions.requestMicrophone());
    EXPECT_EQ(microphoneReads, micReads + 1);

    const int notifyReads = notificationReads;
    test::runTask(permissions.requestNotifications());
    EXPECT_EQ(permissions.notifications(), Status::Denied); // no notification service answered
    // Asked again, it looks again: a service started meanwhile grants it (no settings page would).
    notifications = Status::Granted;
    test::runTask(permissions.requestNotifications());
    EXPECT_EQ(notificationReads, notifyReads + 2);
    EXPECT_EQ(permissions.notifications(), Status::Granted);

    // Screen recording the session does not allow stays stuck for the run.
    screen = Status::Denied;
    permissions.requestScreenRecording();
    EXPECT_TRUE(permissions.screenRecordingStuck());
    EXPECT_EQ(permissions.screenRecording(), Status::Denied);
    screen = Status::Granted;
    permissions.requestScreenRecording();
    EXPECT_EQ(permissions.screenRecording(), Status::Granted);
    EXPECT_TRUE(permissions.screenRecordingStuck());
}

TEST_F(PermissionsTest, ARelaunchLeavesTheResumeKeyAndStartsItselfWithoutAShell) {
    QString program;
    QStringList arguments;
    int terminations = 0;
    permissions.startDetached = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return false; // even when it cannot start
    };
    permissions.terminate = [&] { ++terminations; };
    permissions.resetScreenRecording();
    EXPECT_EQ(defaults->boolean(QString::fromLatin1(Permissions::kResumeSetupKey)), true);
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(arguments, QStringList({"--relaunch-after", QString::number(QCoreApplication::applicationPid())}));
    EXPECT_EQ(terminations, 1);
}

TEST(PermissionsSession, WaylandGrantsScreenRecordingOnceAScreenWasShared) {
    // Without a display only the session type speaks (the X11 reading is tested with the window
    // list under Xvfb; the portal's pick in tests_screencast_wayland).
    const QByteArray savedType = qgetenv("XDG_SESSION_TYPE");
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    qputenv("XDG_SESSION_TYPE", "wayland");
    UserDefaults::standard().remove(ScreenCast::kRestoreTokenKey);
    EXPECT_EQ(sessionScreenRecordingStatus(), Permissions::Status::NotDetermined);
    UserDefaults::standard().set(ScreenCast::kRestoreTokenKey, QStringLiteral("kept"));
    EXPECT_EQ(sessionScreenRecordingStatus(), Permissions::Status::Granted);
    UserDefaults::standard().remove(ScreenCast::kRestoreTokenKey);
    qputenv("XDG_SESSION_TYPE", "tty");
    EXPECT_EQ(sessionScreenRecordingStatus(), Permissions::Status::NotDetermined);
    qputenv("XDG_SESSION_TYPE", savedType);
    if (!savedDisplay.isEmpty()) qputenv("DISPLAY", savedDisplay);
}

} // namespace
} // namespace pemmo

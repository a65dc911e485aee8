// The finished-recording notice on a real notification server (dunst on the private session bus):
// it shows, and the next notice for the same meeting replaces it rather than piling up.
#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "recording/RecordingHarness.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {
namespace {

TEST(RecordingNoticeDesktop, TheFinishedNoticeShowsAndTheNextOneForTheMeetingReplacesIt) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs an X display and a private session bus (scripts/test)";
    L10n::setLanguage(QStringLiteral("en"));
    announcer::setScreenReaderActiveForTesting(false);
    NotificationServer server;
    ASSERT_TRUE(server.isRunning());
    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    TempDefaults defaults;
    RecordingHarness harness(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(), spool.path(), *defaults, true, false);
    ASSERT_TRUE(harness.signedIn());

    RecordingCoordinator::Summary summary;
    summary.id = QStringLiteral("stream-7");
    summary.eventId = QStringLiteral("ev-7");
    summary.title = QStringLiteral("Acme renewal");
    summary.durationSeconds = 3725;
    summary.saveError = QStringLiteral("Upload is still pending.");
    harness.coordinator->notifyFinished(summary);
    const auto first = server.waitForSummary(QStringLiteral("Acme renewal"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, QStringLiteral("Recording not saved yet. Open Pemmo to retry the upload."));

    summary.saveError.reset();
    summary.recordingId = QStringLiteral("rec-7");
    harness.coordinator->notifyFinished(summary);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& shown : server.shown())
            if (shown.body.startsWith(QStringLiteral("Saved "))) return true;
        return false;
    }));
    QList<NotificationServer::Shown> forMeeting;
    for (const auto& shown : server.shown())
        if (shown.summary == u"Acme renewal") forMeeting.append(shown);
    ASSERT_EQ(forMeeting.size(), 1) << "the second notice was added beside the first";
    EXPECT_EQ(forMeeting[0].id, first->id);
    EXPECT_EQ(forMeeting[0].body, QStringLiteral("Saved 1:02:05. Notes are on their way."));
}

} // namespace
} // namespace pemmo::test

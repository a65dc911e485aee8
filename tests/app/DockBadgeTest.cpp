// The launcher tile's badge on a session bus of this test's own: the unread total goes out as the
// launcher-entry "Update" signal, and a total of 0 hides the count.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "ShellTestSupport.h"
#include "app/AppState.h"
#include "app/StatusIndicators.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

// A session bus for this executable alone, set up before anything connects to the session bus.
const test::PrivateSessionBusEnvironment* const badgeBus = static_cast<test::PrivateSessionBusEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment));

// What another client of the bus sees: dbus-monitor's account of each launcher-entry "Update".
QStringList launcherUpdates(const QByteArray& monitorOutput) {
    QStringList updates;
    for (const QString& block : QString::fromUtf8(monitorOutput).split(QStringLiteral("signal time="))) {
        if (!block.contains(QLatin1String("interface=com.canonical.Unity.LauncherEntry; member=Update"))) continue;
        updates << block.simplified();
    }
    return updates;
}

TEST(DockBadge, TheUnreadTotalIsSignalledAndZeroHidesIt) {
    ASSERT_FALSE(badgeBus->address().isEmpty()) << "dbus-daemon did not start";
    test::ShellHarness shell; // reaches no service
    AppState& app = *shell.state;
    test::runTask(app.whenLaunched());
    qint64 inbox = 3;
    app.indicators().companionUnread = [&] { return inbox; };

    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), badgeBus->address(),
                   QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'")});
    QByteArray seen;
    const auto read = [&] {
        seen += monitor.readAllStandardOutput();
        return launcherUpdates(seen);
    };
    // It says which name it got once it listens.
    ASSERT_TRUE(test::waitUntil([&] { return read().isEmpty() && seen.contains("NameAcquired"); }));

    app.indicators().updateUnreadBadge(0);
    // A signal is read once its last line (the end of the properties) has come.
    const auto complete = [&](qsizetype n) {
        const QStringList updates = read();
        return updates.size() == n && updates.last().endsWith(u']');
    };
    ASSERT_TRUE(test::waitUntil([&] { return complete(1); }));
    const QString shown = read()[0];
    EXPECT_TRUE(shown.contains(QLatin1String("string \"application://pemmo.desktop\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("variant int64 3")) && shown.contains(QLatin1String("boolean true")))
        << shown.toStdString();

    inbox = 0;
    app.indicators().updateUnreadBadge(0);
    ASSERT_TRUE(test::waitUntil([&] { return complete(2); }));
    EXPECT_TRUE(read()[1].contains(QLatin1String("boolean false"))) << read()[1].toStdString();
    monitor.terminate();
    monitor.waitForFinished(3000);
}

} // namespace
} // namespace pemmo

// The shell against the real desktop services of the test environment: the status item as a
// StatusNotifierItem on the private session bus (a test object plays the tray's watcher), and the
// permission readings from the private sound server and the session bus.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include "TrayHost.h"
#include "app/AppState.h"
#include "app/DockBadge.h"
#include "shell/Permissions.h"
#include "app/StatusItemController.h"
#include "capture/audio/AudioTestSupport.h"
#include "platform/SecureStore.h"
#include "platform/audio/PulseContext.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {

namespace {

using test::desktopCall;
using test::desktopMenuLabels;
using test::desktopProperty;
using test::TrayWatcherThread;

bool desktopHasBus() {
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

TEST(Desktop, TheStatusItemIsAStatusNotifierItemWithTooltipPopoverAndMenu) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !desktopHasBus())
        GTEST_SKIP() << "needs an X display and a session bus (labels x11, dbus)";
    TrayWatcherThread watcher;
    ASSERT_TRUE(watcher.ok());

    test::TempDefaults defaults;
    test::ManualClock clock;
    MemorySecureStore store;
    Environment environment = Environment::development();
    AppState state(environment, store, *defaults, clock);
    test::runTask(state.whenLaunched());
    StatusItemController item(state);
    state.setStatusItem(&item);
    item.setSignedIn(false);

    ASSERT_TRUE(test::waitUntil([&] { return !watcher.items().isEmpty(); })) << "the item never registered";
    QString service = watcher.items().first();
    QString path = QStringLiteral("/StatusNotifierItem");
    if (const qsizetype slash = service.indexOf(u'/'); slash > 0) {
        path = service.mid(slash);
        service = service.left(slash);
    }
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-client"));
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

    // The tooltip: (icon name, pixmaps, title, text).
    auto tooltipTitle = [&]() -> QString {
        const QVariant tooltip = desktopProperty(client, service, path, itemInterface, QStringLiteral("ToolTip"));
        const QDBusArgument argument = tooltip.value<QDBusArgument>();
        QString icon, title, text;
        argument.beginStructure();
        argument >> icon;
        argument.beginArray();
        while (!argument.atEnd()) {
            int w = 0, h = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> w >> h >> data;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return title + text;
    };
    EXPECT_TRUE(tooltipTitle().contains(QStringLiteral("Pemmo is signed out")));
    item.setSignedIn(true);
    EXPECT_TRUE(test::waitUntil([&] { return tooltipTitle() == QStringLiteral("Pemmo"); }));

    // A click on the icon opens the popover.
    EXPECT_FALSE(item.isPopoverShown());
    desktopCall(client, service, path, itemInterface, QStringLiteral("Activate"), {0, 0});
    EXPECT_TRUE(test::waitUntil([&] { return item.isPopoverShown(); }));
    item.closePopover();

    // The menu, as the tray reads it; signed out it has no window entry.
    const QString menuPath = desktopProperty(client, service, path, itemInterface, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    desktopCall(client, service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("AboutToShow"), {0});
    const QDBusMessage layout = desktopCall(client, service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"),
                                            {0, -1, QStringList()});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    QStringList labels;
    desktopMenuLabels(layout.arguments().at(1).value<QDBusArgument>(), labels);
    labels.replaceInStrings(QStringLiteral("_"), QString());
    EXPECT_TRUE(labels.contains(QStringLiteral("Open Pemmo in Browser"))) << labels.join(u',').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Quit Pemmo")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Open Pemmo Window")));
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-client"));
}

TEST(Desktop, TheMicrophoneFollowsTheSoundServer) {
    if (qEnvironmentVariableIsEmpty("PEMMO_TEST_PULSE")) GTEST_SKIP() << "needs the private sound server (label audio)";
    // A sound server of this test's own, so that it can be stopped, with one input: a null sink's
    // monitor remapped to an ordinary source (modules every server offers).
    test::PrivateServer server({QStringLiteral("module-null-sink sink_name=desktop_test_out"),
                                QStringLiteral("module-remap-source master=desktop_test_out.monitor source_name=desktop_test_mic")});
    ASSERT_TRUE(server.isReady());
    const QString address = server.address();
    {
        PulseContext running(address);
        EXPECT_EQ(test::runTask(pulseMicrophoneStatus(running)), Permissions::Status::Granted);
    }
    server.kill();
    PulseContext stopped(address);
    EXPECT_EQ(test::runTask(pulseMicrophoneStatus(stopped)), Permissions::Status::NotDetermined);
}

TEST(Desktop, NotificationsAreGrantedWhileANotificationServiceRuns) {
    if (!desktopHasBus()) GTEST_SKIP() << "needs a session bus (label dbus)";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-notifications"));
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    EXPECT_EQ(test::runTask(notificationServiceStatus()), Permissions::Status::NotDetermined);
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_EQ(test::runTask(notificationServiceStatus()), Permissions::Status::Granted);
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-notifications"));
}

// Receives the launcher-entry signals a launcher would.
class TestLauncher final : public QObject {
    Q_OBJECT

public:
    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    void update(const QString& app, const QVariantMap& properties) { updates.append({app, properties}); }
};

TEST(Desktop, TheLauncherBadgeIsSentAsALauncherEntryUpdate) {
    if (!desktopHasBus()) GTEST_SKIP() << "needs a session bus (label dbus)";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-launcher"));
    TestLauncher launcher;
    ASSERT_TRUE(bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                            &launcher, SLOT(update(QString, QVariantMap))));
    DockBadge::setCount(3);
    DockBadge::setCount(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return launcher.updates.size() == 2; }));
    EXPECT_EQ(launcher.updates[0].first, QStringLiteral("application://pemmo.desktop"));
    EXPECT_EQ(launcher.updates[0].second.value("count").toLongLong(), 3);
    EXPECT_EQ(launcher.updates[0].second.value("count-visible").toBool(), true);
    EXPECT_EQ(launcher.updates[1].second.value("count-visible").toBool(), false);
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-launcher"));
}

} // namespace pemmo


#include "DesktopTest.moc"

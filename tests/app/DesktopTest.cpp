// The shell against the real desktop services of the test environment: the status item as a
// StatusNotifierItem on the private session bus (a test object plays the tray's watcher), and the
// permission readings from the private sound server and the session bus.
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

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

// The tray's side of the protocol: items register here, and a host is said to be present.
class TestTrayWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        QMutexLocker lock(&mutex_);
        // An item may give its object path instead of a service: it is then the sender's.
        items_.append(service.startsWith(u'/') ? message.service() + service : service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex mutex_;
    QStringList items_;
};

namespace {

// Serves the watcher from a thread of its own: the application's tray asks it with blocking calls
// from the main thread.
class TrayWatcherThread {
public:
    TrayWatcherThread() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-watcher"))) {
        thread_.start();
        watcher_.moveToThread(&thread_);
        ok_ = bus_.isConnected() &&
              bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                      QDBusConnection::ExportAllSignals) &&
              bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~TrayWatcherThread() {
        bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-watcher"));
    }
    bool ok() const { return ok_; }
    QStringList items() const { return watcher_.items(); }

private:
    QDBusConnection bus_;
    QThread thread_;
    TestTrayWatcher watcher_;
    bool ok_ = false;
};

// A call from a connection of the test's own, answered while the event loop runs (the item lives
// on this thread).
QDBusMessage desktopCall(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = bus.asyncCall(message, 5000);
    test::waitUntil([&] { return call.isFinished(); });
    return call.reply();
}

QVariant desktopProperty(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                         const QString& name) {
    const QDBusMessage reply = desktopCall(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The labels of a dbusmenu layout, depth first.
void desktopMenuLabels(const QDBusArgument& item, QStringList& labels) {
    int id = 0;
    QVariantMap properties;
    item.beginStructure();
    item >> id >> properties;
    if (properties.contains(QStringLiteral("label"))) labels.append(properties.value(QStringLiteral("label")).toString());
    item.beginArray();
    while (!item.atEnd()) {
        QDBusVariant child;
        item >> child;
        desktopMenuLabels(child.variant().value<QDBusArgument>(), labels);
    }
    item.endArray();
    item.endStructure();
}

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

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

#include <xcb/xcb.h>

#include "TrayHost.h"
#include "ui/ViewEnvironment.h"
#include "StatusItemRig.h"
#include "app/AppState.h"
#include "app/DockBadge.h"
#include "shell/Permissions.h"
#include "app/StatusItemController.h"
#include "capture/audio/AudioTestSupport.h"
#include "platform/SecureStore.h"
#include "platform/audio/PulseContext.h"
#include "support/ManualClock.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

namespace pemmo {

namespace {

// A session bus of the program's own, set up before anything connects to the session bus: the
// tray's watcher (org.kde.StatusNotifierWatcher) and notification service (org.freedesktop.Notifications) that this program registers would, on the
// run's bus, be taken by another test program beside it, whose items would then reach this one.
[[maybe_unused]] const ::testing::Environment* const desktopBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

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
    // The plain marks carry their symbolic names, which a host with the theme's icon recolours to
    // its panel's ink; a badge has none (the host draws the pixels).
    const auto iconName = [&] { return desktopProperty(client, service, path, itemInterface, QStringLiteral("IconName")).toString(); };
    EXPECT_TRUE(test::waitUntil([&] { return iconName() == QLatin1String("pemmo-status-signed-out-symbolic"); })) << iconName().toStdString();
    item.setSignedIn(true);
    EXPECT_TRUE(test::waitUntil([&] { return tooltipTitle() == QStringLiteral("Pemmo"); }));
    EXPECT_TRUE(test::waitUntil([&] { return iconName() == QLatin1String("pemmo-status-symbolic"); })) << iconName().toStdString();
    item.setUnread(2);
    EXPECT_TRUE(test::waitUntil([&] { return !iconName().endsWith(QLatin1String("-symbolic")); })) << iconName().toStdString();
    item.setUnread(0);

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

namespace {

// An XEmbed tray's manager window on a connection of its own, publishing the panel's colours.
class InkTray {
public:
    InkTray() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        colours_ = atom("_NET_SYSTEM_TRAY_COLORS");
        xcb_set_selection_owner(connection_, window_, atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    }
    ~InkTray() {
        if (window_) xcb_destroy_window(connection_, window_);
        sync();
        xcb_disconnect(connection_);
    }
    bool ok() const { return window_ != 0; }
    // The foreground (then error, warning, success, here the same), 16 bits a channel.
    void publish(quint16 r, quint16 g, quint16 b) {
        const quint32 values[12] = {r, g, b, r, g, b, r, g, b, r, g, b};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, colours_, XCB_ATOM_CARDINAL, 32, 12, values);
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }
    // The server has carried out every request sent so far.
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t colours_ = XCB_ATOM_NONE;
};

} // namespace

// A tray that says its panel's ink is followed over the desktop's scheme (a dark panel on a light
// desktop), read again as the popover opens; without it the desktop's scheme decides.
TEST(Desktop, TheMarkTakesTheInkAnXEmbedTrayPublishes) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    ViewEnvironment& environment = ViewEnvironment::application();
    environment.setDesktopAppearance(Appearance::Light);
    auto tray = std::make_unique<InkTray>();
    ASSERT_TRUE(tray->ok());
    tray->publish(0xEEEE, 0xEEEE, 0xECEC);

    test::StatusItemRig rig;
    StatusItemController& item = *rig.item;
    EXPECT_EQ(item.iconStyle().mark.rgb(), QColor(0xEE, 0xEE, 0xEC).rgb());

    tray->publish(0x2E2E, 0x3434, 0x3636); // the panel switched to light
    item.showPopover();
    EXPECT_EQ(item.iconStyle().mark.rgb(), QColor(0x2E, 0x34, 0x36).rgb());
    item.closePopover();

    tray.reset();
    environment.setDesktopAppearance(Appearance::Dark);
    EXPECT_EQ(item.iconStyle().mark, QColor(Qt::white));
    environment.setDesktopAppearance(Appearance::Light);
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

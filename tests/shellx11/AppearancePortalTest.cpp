// The appearance preference against the real settings portal (xdg-desktop-portal with its GTK
// backend on the private session bus, GSettings in a keyfile of the test's own): "system" follows
// the desktop as gsettings changes it; light and dark override it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "shell/AppearancePreferences.h"
#include "platform/DesktopSettings.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using Mode = AppearancePreferences::Mode;

// The whole program on a session bus of its own, set up before anything connects to the session
// bus: the portal and its backend started here replace whoever holds their names, which on the
// run's bus would be the portal of another test program beside this one (tests_ui_portal's). On
// KDE's own desktop (tests_shell_kde: no X display) the program stays on the desktop's bus.
[[maybe_unused]] const ::testing::Environment* const appearanceBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

class AppearancePortal : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (label x11)";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus (label dbus)";
        const QString portalProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
        const QString backendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk");
        if (!QFileInfo::exists(portalProgram) || !QFileInfo::exists(backendProgram))
            GTEST_SKIP() << "scripts/setup installs xdg-desktop-portal-gtk";
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        // The settings backend alone, whatever other backends the machine has installed.
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"),
                   test::portalsFolder(config.filePath(QStringLiteral("portals")), QStringLiteral("gtk"),
                                       QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"),
                                       {QStringLiteral("org.freedesktop.impl.portal.Settings")}, QStringLiteral("gnome")));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        startOwning(backend, backendProgram, QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"));
        startOwning(portal, portalProgram, QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override {
        for (QProcess* p : {&portal, &backend}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
        }
    }
    void startOwning(QProcess& process, const QString& program, const QString& busName) {
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {QStringLiteral("-r")});
        ASSERT_TRUE(process.waitForStarted());
        auto* bus = QDBusConnection::sessionBus().interface();
        ASSERT_TRUE(test::waitUntil([&] { return bus->servicePid(busName).value() == uint(process.processId()); }))
            << busName.toStdString();
    }
    void colorScheme(const QString& value) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("gsettings"),
                {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), value});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QTemporaryDir config;
    QProcessEnvironment env;
    QProcess backend;
    QProcess portal;
};

TEST_F(AppearancePortal, SystemFollowsTheDesktopAndAChoiceOverridesIt) {
    DesktopSettings desktop;
    ViewEnvironment view;
    view.followDesktop(desktop);
    ASSERT_TRUE(test::waitUntil([&] { return desktop.isSettled(); }));
    ASSERT_TRUE(desktop.hasPortal());
    test::TempDefaults defaults;
    AppearancePreferences preferences(*defaults, view);
    EXPECT_EQ(preferences.mode(), Mode::system);
    EXPECT_EQ(preferences.resolvedMode(), QStringLiteral("light"));

    colorScheme(QStringLiteral("prefer-dark"));
    ASSERT_TRUE(test::waitUntil([&] { return view.isDark(); }));
    EXPECT_EQ(preferences.resolvedMode(), QStringLiteral("dark"));

    preferences.setMode(Mode::light);
    EXPECT_FALSE(view.isDark());
    EXPECT_EQ(preferences.resolvedMode(), QStringLiteral("light"));
    EXPECT_EQ(defaults->string(QStringLiteral("pemmo.appearance")), QStringLiteral("light"));

    preferences.setMode(Mode::system);
    EXPECT_TRUE(view.isDark());
    colorScheme(QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return !view.isDark(); }));
    preferences.setMode(Mode::dark);
    EXPECT_TRUE(view.isDark());
    EXPECT_EQ(preferences.resolvedMode(), QStringLiteral("dark"));

    // A new instance reads what was stored; without matching, pages are told nothing.
    AppearancePreferences again(*defaults, view);
    EXPECT_EQ(again.mode(), Mode::dark);
    again.setMatchWorkspace(false);
    EXPECT_EQ(again.resolvedMode(), std::nullopt);
    EXPECT_EQ(defaults->boolean(QStringLiteral("pemmo.appearance.matchWorkspace")), false);
}

} // namespace
} // namespace pemmo

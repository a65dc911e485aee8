// The real settings portal: xdg-desktop-portal with its GTK backend on a private session bus
// (under Xvfb), GSettings in a keyfile inside the test folder. Changing GSettings must reach the
// view environment, every token and pemmo-gallery --environment.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "platform/DesktopSettings.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

const QString kPortalProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
const QString kGtkBackendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk");

// A session bus of the program's own, set up before anything connects to the session bus: the
// portal and its backend started here replace whoever holds their names, which on the run's bus
// would be the portal of another test program beside this one (tests_shell_x11's).
[[maybe_unused]] const ::testing::Environment* const portalBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (label x11)";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus (label dbus)";
        if (!QFileInfo::exists(kPortalProgram) || !QFileInfo::exists(kGtkBackendProgram))
            GTEST_SKIP() << "xdg-desktop-portal and xdg-desktop-portal-gtk are not installed";
        ASSERT_TRUE(config.isValid());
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
        env.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
        // The backend needs the display before the portal asks for it.
        backend = start(kGtkBackendProgram, QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"));
        portal = start(kPortalProgram, QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void TearDown() override {
        for (auto* p : {portal.get(), backend.get()}) {
            if (!p) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
        }
    }

    // Starts `program` replacing any running instance and waits until it owns `busName`.
    std::unique_ptr<QProcess> start(const QString& program, const QString& busName) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, {QStringLiteral("-r")});
        EXPECT_TRUE(process->waitForStarted());
        auto* bus = QDBusConnection::sessionBus().interface();
        const qint64 pid = process->processId();
        EXPECT_TRUE(test::waitUntil([&] { return bus->servicePid(busName).value() == uint(pid); }))
            << busName.toStdString() << " never appeared";
        return process;
    }

    void gsettings(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("gsettings"), arguments);
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // What the gallery prints, once it has ended (it waits for the portal's answer).
    QString galleryEnvironment() {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(test::binaryDir() + QStringLiteral("/gallery/pemmo-gallery"), {QStringLiteral("--environment")});
        EXPECT_TRUE(p.waitForFinished(int(test::scaled(test::kSafetyNet).count())));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir config;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> backend, portal;
};

TEST_F(PortalTest, GSettingsChangesReachTheTokensAndTheGallery) {
    DesktopSettings desktop;
    ViewEnvironment view;
    view.followDesktop(desktop);
    ASSERT_TRUE(test::waitUntil([&] { return desktop.isSettled(); }));
    ASSERT_TRUE(desktop.hasPortal());
    EXPECT_FALSE(view.isDark());
    EXPECT_FALSE(view.reduceMotion());

    const AdaptiveColor* tokens[] = {&Color::ink(),     &Color::canvas(),  &Color::surface(), &Color::danger(),
                                     &Color::failure(), &Color::warning(), &Color::info(),    &Color::success(),
                                     &Color::callGreen(), &Color::star(),  &Color::onAccent(), &Color::textPrimary(),
                                     &Color::hairline(), &Color::faintFill()};

    gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
               QStringLiteral("prefer-dark")});
    ASSERT_TRUE(test::waitUntil([&] { return view.isDark(); }));
    for (const AdaptiveColor* token : tokens) EXPECT_EQ(token->resolve(view), token->dark());
    EXPECT_EQ(Color::themeAccent().resolve(view), Color::themeAccent().dark());
    const QString dark = galleryEnvironment();
    EXPECT_TRUE(dark.contains(QStringLiteral("appearance: dark"))) << dark.toStdString();

    gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
               QStringLiteral("false")});
    ASSERT_TRUE(test::waitUntil([&] { return view.reduceMotion(); }));
    const QString still = galleryEnvironment();
    EXPECT_TRUE(still.contains(QStringLiteral("reduce-motion: on"))) << still.toStdString();

    gsettings({QStringLiteral("reset"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
    gsettings({QStringLiteral("reset"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")});
    ASSERT_TRUE(test::waitUntil([&] { return !view.isDark() && !view.reduceMotion(); }));
    for (const AdaptiveColor* token : tokens) EXPECT_EQ(token->resolve(view), token->light());
    const QString after = galleryEnvironment();
    EXPECT_TRUE(after.contains(QStringLiteral("appearance: light"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("reduce-motion: off"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("reduce-transparency: off")));
}

} // namespace
} // namespace pemmo

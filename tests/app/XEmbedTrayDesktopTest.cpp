// The status item in an XEmbed tray that publishes no colours (trayer, with no StatusNotifierItem
// host on the session bus, so Qt docks the icon into it): the mark is drawn black or white by the
// panel's colour beside the docked icon, and follows a tray that replaces it with another colour.
#include <QGuiApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "../x11/X11TestSupport.h"
#include "StatusItemRig.h"
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// trayer on the test display, tinted `tint` (0xRRGGBB), at the top right.
class Trayer {
public:
    explicit Trayer(const QString& tint) {
        process_.start(QStringLiteral("trayer"),
                       {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                        QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                        QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--transparent"), QStringLiteral("true"),
                        QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"), tint});
    }
    ~Trayer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    bool started() { return process_.waitForStarted(); }

private:
    QProcess process_;
};

// No tray at all: the launch says once where Pemmo is, with the application's icon. Unpackaged,
// no menu lists Pemmo: the notice names the program to run again.
TEST(XEmbedTray, WithoutAStatusAreaTheLaunchSaysSoOnce) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray already runs on the test display";
    test::NotificationServer server;
    ASSERT_TRUE(server.isRunning());
    test::TempDefaults defaults;
    test::ManualClock clock;
    MemorySecureStore store;
    AppDelegate delegate(store, *defaults, clock, Environment::development());
    delegate.applicationDidFinishLaunching();
    test::runTask(delegate.whenLaunchFinished());
    const auto shown = server.waitForSummary(QStringLiteral("Pemmo is running"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_FALSE(shown->body.contains(QStringLiteral("applications menu"))) << shown->body.toStdString();
    EXPECT_TRUE(shown->body.contains(QStringLiteral("Run ") + QCoreApplication::applicationFilePath() + QStringLiteral(" again")))
        << shown->body.toStdString();
    EXPECT_EQ(shown->icon, "pemmo");
    int count = 0;
    for (const auto& s : server.shown()) count += s.summary == QLatin1String("Pemmo is running") ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST(XEmbedTray, TheMarkStandsOutOnThePanelBesideIt) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    // A light desktop: only the panel's own colour can tell that the mark must be white.
    ViewEnvironment::application().setDesktopAppearance(Appearance::Light);
    auto black = std::make_unique<Trayer>(QStringLiteral("0x000000"));
    ASSERT_TRUE(black->started()) << "trayer did not start";
    ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 60s)) << "no tray on the display";

    test::StatusItemRig rig;
    StatusItemController& item = *rig.item;
    EXPECT_TRUE(test::waitUntil([&] { return item.iconStyle().mark == QColor(Qt::white); }, 60s))
        << "mark " << item.iconStyle().mark.name().toStdString();

    // The tray replaced by a white one: the icon docks again and turns black.
    black.reset();
    Trayer white(QStringLiteral("0xFFFFFF"));
    ASSERT_TRUE(white.started());
    EXPECT_TRUE(test::waitUntil([&] { return item.iconStyle().mark == QColor(Qt::black); }, 60s))
        << "mark " << item.iconStyle().mark.name().toStdString();
}

} // namespace
} // namespace pemmo

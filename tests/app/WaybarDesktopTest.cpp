// The status item on waybar's tray (a status-notifier host that draws an icon's pixels, or the
// icon theme's picture by its name, as they are) on a headless sway: the bar light, then switched
// live to dark (its style read again), then back. On a plain sway desktop nothing says the bar's
// colour (no colour scheme, no settings manager, no pixels to read), and the mark must stand out
// on either. It is read from the screen (grim) against the bar around it.
// Its own program on a session bus of its own (waybar's status-notifier watcher would take every
// other test's tray icon), on a compositor of its own (scripts/wayland-session).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include "PanelReading.h"
#include "StatusItemRig.h"
#include "app/DesktopIdentity.h"
#include "app/StatusItemController.h"
#include "support/TestSupport.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using test::PanelReading;

constexpr int kBarHeight = 30;

// A bar's look as a person's style sheet sets it (waybar's own default is dark with a blue tray).
QByteArray barStyle(bool dark) {
    return QStringLiteral("* { font-family: sans-serif; font-size: 13px; }\n"
                          "window#waybar { background-color: %1; color: %2; border: none; }\n"
                          "#tray { padding: 0 10px; }\n")
        .arg(dark ? QStringLiteral("#2b303b") : QStringLiteral("#f6f5f4"), dark ? QStringLiteral("#ffffff") : QStringLiteral("#2e3436"))
        .toUtf8();
}

// waybar across the top of the output with only its tray, its configuration and style in a folder
// of its own; its style switched live (SIGUSR2 has it read both again).
class Waybar {
public:
    explicit Waybar(const QString& dataHome, bool dark) {
        QDir().mkpath(dir_.filePath(QStringLiteral("waybar")));
        QFile config(dir_.filePath(QStringLiteral("waybar/config")));
        if (config.open(QIODevice::WriteOnly))
            config.write(QStringLiteral("{ \"layer\": \"top\", \"position\": \"top\", \"height\": %1, \"modules-right\": [\"tray\"],"
                                        " \"tray\": { \"icon-size\": 22, \"spacing\": 8 } }\n")
                             .arg(kBarHeight)
                             .toUtf8());
        config.close();
        setDark(dark, false);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral("waybar"), QStringList{});
    }
    ~Waybar() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
    }
    bool started() { return process_.waitForStarted(); }
    void setDark(bool dark, bool announce = true) {
        QFile style(dir_.filePath(QStringLiteral("waybar/style.css")));
        ASSERT_TRUE(style.open(QIODevice::WriteOnly | QIODevice::Truncate));
        style.write(barStyle(dark));
        style.close();
        if (announce) ::kill(pid_t(process_.processId()), SIGUSR2);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// The bar's pixels, from the compositor (grim); a null picture when they cannot be had.
QImage barPicture(const QString& file) {
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-g"), QStringLiteral("0,0 1280x%1").arg(kBarHeight), file});
    if (!grim.waitForFinished(30000) || grim.exitCode() != 0) return {};
    return QImage(file);
}

TEST(Waybar, TheMarkStandsOutOnALightAndADarkBar) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) GTEST_SKIP() << "needs a Wayland compositor (scripts/wayland-session)";
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_EQ(DesktopIdentity::installIconsIfNone().size(), 3);
    QTemporaryDir pictures;
    const QString file = pictures.filePath(QStringLiteral("bar.png"));

    Waybar bar(data.path(), false);
    ASSERT_TRUE(bar.started()) << "waybar is missing (scripts/setup installs it)";
    // Qt asks whether a tray is there once, when first asked: only once the bar's host is.
    ASSERT_TRUE(test::waitUntil([] {
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"));
        return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
    }, 60s)) << "waybar's tray never came";
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "no status area";
    // The desktop's preferences as the program follows them (the settings portal), before its parts.
    const DesktopAppearance appearance;
    test::StatusItemRig rig;
    StatusItemController& item = *rig.item;

    QImage shown;
    const auto everyLook = [&](const char* when, bool dark) {
        // Until the bar has the darkness asked for and draws a readable mark other than before.
        test::readEveryLook(item, when, dark, shown, QStringLiteral("waybar"), [&](bool darkBar, const QImage& before) {
            PanelReading reading;
            test::waitUntil([&] {
                reading = test::readPanelPicture(barPicture(file), QPoint(0, 0));
                return !reading.picture.isNull() && test::isDarkColour(reading.background) == darkBar && reading.markContrast >= 3.0 &&
                       reading.picture != before;
            }, 60s);
            return reading;
        });
    };
    everyLook("light bar", false);
    bar.setDark(true);
    everyLook("after a live switch to dark", true);
    bar.setDark(false);
    everyLook("after a live switch back to light", false);
}

} // namespace
} // namespace pemmo

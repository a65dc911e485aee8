// The General and Appearance pages: launch at login on a real autostart folder (and its refusal),
// the taskbar and environment settings, the shortcut labels, the reading and appearance choices,
// the opacity sliders, the seasonal toggle by month and the Oru bar's size choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>

#include "settings/SettingsTestSupport.h"
#include "support/TestSupport.h"
#include "platform/LoginItem.h"
#include "settings/blocks/SettingsRows.h"
#include "shell/Permissions.h"

namespace pemmo {
namespace {

using test::SettingsFixture;

// XDG_CONFIG_HOME pointed at a temporary folder for the test's lifetime.
struct ConfigHome {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    ConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
    ~ConfigHome() {
        if (saved.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", saved);
    }
};

SettingsSwitch* loginSwitch(SettingsFixture& f) {
    return f.find<SettingsToggle>(QStringLiteral("launchAtLogin"))->control();
}

TEST(SettingsGeneral, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    ConfigHome home;
    EXPECT_EQ(LoginItem::path(), home.dir.filePath(QStringLiteral("autostart/pemmo.desktop")));
    SettingsFixture f;
    SettingsContext context = f.context();
    context.launchAtLoginEnabled = {};
    context.setLaunchAtLogin = {};
    SettingsView& view = f.make(context);
    EXPECT_FALSE(view.launchAtLogin());

    test::click(loginSwitch(f));
    ASSERT_TRUE(QFile::exists(LoginItem::path()));
    EXPECT_EQ(QFile::permissions(LoginItem::path()) & 0x00ff, 0) << "the user's alone: nothing for the group or others";
    EXPECT_TRUE(LoginItem::isEnabled());
    EXPECT_TRUE(view.launchAtLogin());
    if (const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")); !validator.isEmpty()) {
        QProcess check;
        check.start(validator, {LoginItem::path()});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // The desktop's own switch leaves the entry with Hidden=true: off, and reopened it reads off.
    QFile entry(LoginItem::path());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_FALSE(LoginItem::isEnabled());

    test::click(loginSwitch(f));
    EXPECT_FALSE(QFile::exists(LoginItem::path()));
    EXPECT_FALSE(view.launchAtLogin());
    // Removing an entry that is not there is no failure.
    EXPECT_TRUE(LoginItem::setEnabled(false, QStringLiteral("/usr/bin/pemmo")).has_value());
}

// How desktops' own session settings switch an entry off without removing it: each reads off.
TEST(SettingsGeneral, TheDesktopsOwnSwitchesReadAsOff) {
    ConfigHome home;
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"X-GNOME-Autostart-enabled=true\n", true},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"X-GNOME-Autostart-enabled = false\n", false},
        {"Hidden=true\n", false},
        // Only the entry's own group counts.
        {"[Desktop Action x]\nX-GNOME-Autostart-enabled=false\n", true},
        // The program it starts has gone (moved, or removed with its package): the desktop skips it.
        {"TryExec=/nonexistent/pemmo\n", false},
    };
    // A program that is there (this test's own), as the application writes its own path.
    const QString program = QCoreApplication::applicationFilePath();
    for (const auto& [extra, enabled] : cases) {
        ASSERT_TRUE(LoginItem::setEnabled(true, program).has_value());
        QFile entry(LoginItem::path());
        QString text = LoginItem::contents(program);
        EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=") + program + u'\n'));
        text.remove(QStringLiteral("X-GNOME-Autostart-enabled=true\n"));
        if (QByteArray(extra).startsWith("TryExec")) text.remove(QStringLiteral("TryExec=") + program + u'\n');
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write((text + QString::fromUtf8(extra)).toUtf8());
        entry.close();
        EXPECT_EQ(LoginItem::isEnabled(), enabled) << extra;
    }
}

TEST(SettingsGeneral, ARefusedLoginChangeSpringsBackOnceUntilALaterSuccess) {
    ConfigHome home;
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(home.dir.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SettingsFixture f;
    SettingsContext context = f.context();
    int asked = 0;
    context.setLaunchAtLogin = [&](bool on) {
        ++asked;
        return LoginItem::setEnabled(on, QStringLiteral("/opt/Pemmo Beta/pemmo"));
    };
    SettingsView& view = f.make(context);
    test::click(loginSwitch(f));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view.launchRefused());
    EXPECT_FALSE(view.launchAtLogin());
    EXPECT_FALSE(loginSwitch(f)->isChecked());
    EXPECT_TRUE(f.find(QStringLiteral("launchRefused"))->isVisible());

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    test::click(loginSwitch(f));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(view.launchRefused());
    EXPECT_TRUE(loginSwitch(f)->isChecked());
    EXPECT_FALSE(f.find(QStringLiteral("launchRefused"))->isVisible());
    QFile written(LoginItem::path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Exec=\"/opt/Pemmo Beta/pemmo\"\n"));
}

TEST(SettingsGeneral, TheEnvironmentBlockShowsForAnythingButProduction) {
    for (const char* stored : {"development", ""}) {
        SettingsFixture f;
        f.defaults.set(QString::fromLatin1(SettingsView::kEnvironmentKey), QString::fromUtf8(stored));
        SettingsView& view = f.make();
        ASSERT_NE(f.find(QStringLiteral("environmentNotice")), nullptr) << stored;
        test::click(f.find<QAbstractButton>(QStringLiteral("useProduction")));
        EXPECT_EQ(f.defaults.string(QString::fromLatin1(SettingsView::kEnvironmentKey)), "production");
        EXPECT_EQ(f.find(QStringLiteral("environmentNotice")), nullptr);
        EXPECT_EQ(view.currentTab(), SettingsTab::general);
        EXPECT_TRUE(f.log.isEmpty());
    }
    SettingsFixture production;
    production.make();
    EXPECT_EQ(production.find(QStringLiteral("environmentNotice")), nullptr);
}

TEST(SettingsGeneral, TheTaskbarToggleStoresAndApplies_AndTheShortcutsHaveDesktopLabels) {
    SettingsFixture f;
    f.make();
    test::click(f.find<SettingsToggle>(QStringLiteral("dockPresence"))->control());
    EXPECT_EQ(f.defaults.boolean(QStringLiteral("pemmo.dock.whileWindowOpen")), false);
    test::click(f.find<QAbstractButton>(QStringLiteral("checkForUpdates")));
    EXPECT_EQ(f.log, QStringList({"dock policy", "updates"}));

    auto* choice = f.find<SettingsChoiceBase>(QStringLiteral("shortcutChoice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->labels(), QStringList({"Ctrl+Alt+V", "Alt+Space", "Super+Shift+V", "Super+Alt+Space", "Off"}));
    EXPECT_EQ(choice->selectedIndex(), 0);
    test::click(choice->segment(4));
    EXPECT_EQ(f.defaults.string(QStringLiteral("pemmo.oru.shortcut")), "off");
}

TEST(SettingsSession, WhatAWaylandSessionCannotDoIsTurnedOffWithANote) {
    struct Case {
        const char* section;
        const char* control;
        const char* note;
    };
    const Case cases[] = {{"general", "dockPresence", "dockPresenceSession"},
                          {"appearance", "windowOpacity", "transparencySession"},
                          {"appearance", "oruOpacity", "transparencySession"},
                          {"panel", "placement", "placementSession"},
                          {"panel", "panelOpacity", "panelOpacitySession"}};
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    for (const bool wayland : {false, true}) {
        if (wayland) qputenv("WAYLAND_DISPLAY", "wayland-test");
        else qunsetenv("WAYLAND_DISPLAY");
        for (const Case& c : cases) {
            SettingsFixture f;
            f.section = QString::fromLatin1(c.section);
            f.make();
            QWidget* control = f.find(QString::fromLatin1(c.control));
            ASSERT_NE(control, nullptr) << c.control;
            EXPECT_EQ(control->isEnabled(), !wayland) << c.control;
            auto* note = f.find<SettingsNote>(QString::fromLatin1(c.note));
            EXPECT_EQ(note != nullptr, wayland) << c.note;
            if (note) { EXPECT_TRUE(note->text().startsWith(QStringLiteral("On Wayland "))) << note->text().toStdString(); }
        }
        // The notes promise no gesture the session cannot give: a click in another program or a
        // drag off the dock (panel), the selected text of another program (the bar's shortcut).
        const std::pair<const char*, const char*> promises[] = {
            {"panel", "Drag to detach it from the top of the screen."}, {"general", "Selected text is only read when you choose Use selected text"}};
        for (const auto& [section, promise] : promises) {
            SettingsFixture f;
            f.section = QString::fromLatin1(section);
            f.make();
            bool promised = false;
            for (const SettingsNote* note : f.view->findChildren<SettingsNote*>()) promised |= note->text().contains(QString::fromUtf8(promise));
            EXPECT_EQ(promised, !wayland) << section;
        }
    }
    if (saved.isNull()) qunsetenv("WAYLAND_DISPLAY");
    else qputenv("WAYLAND_DISPLAY", saved);
}

QCoro::Task<Permissions::Status> sessionPermissionReading(Permissions::Status status) {
    co_return status;
}

TEST(SettingsSession, AWaylandSessionOffersNoReopenForScreenRecordingAndSaysWhatWaitsOnIt) {
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    for (const bool wayland : {false, true}) {
        if (wayland) qputenv("WAYLAND_DISPLAY", "wayland-test");
        else qunsetenv("WAYLAND_DISPLAY");
        SettingsFixture f;
        Permissions permissions(f.defaults);
        permissions.readMicrophone = [] { return sessionPermissionReading(Permissions::Status::Granted); };
        permissions.readScreenRecording = [] { return Permissions::Status::Denied; };
        permissions.readNotifications = [] { return sessionPermissionReading(Permissions::Status::Granted); };
        permissions.startDetached = [](const QString&, const QStringList&) { return false; };
        // The portal's dialog is not this test's: on Wayland the pick is refused.
        if (wayland) permissions.pickScreen = []() -> QCoro::Task<Permissions::ScreenPick> { co_return Permissions::ScreenPick::refused; };
        // Asked for once in this run and not granted: where a reopen could apply it, it is offered.
        permissions.requestScreenRecording();
        SettingsContext context = f.context();
        context.permissions = &permissions;
        f.section = QStringLiteral("privacy");
        f.make(context);
        test::runTask(permissions.whenRefreshed());
        QWidget* relaunch = f.find(QStringLiteral("relaunchBlock"));
        ASSERT_NE(relaunch, nullptr);
        EXPECT_EQ(relaunch->isVisible(), !wayland);
        EXPECT_EQ(f.find(QStringLiteral("screenPermissionSession")) != nullptr, wayland);
        // The refused pick is said under the rows; the row's button still asks, and a cancelled
        // pick the next time says so instead.
        auto* problem = qobject_cast<SettingsNote*>(f.find(QStringLiteral("screenPickProblem")));
        ASSERT_NE(problem, nullptr);
        if (!wayland) {
            EXPECT_FALSE(problem->isVisible());
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return problem->isVisible(); }));
        EXPECT_EQ(problem->text(), QStringLiteral("The desktop did not share the screen. Choose Allow to try again."));
        EXPECT_NE(permissions.screenRecording(), Permissions::Status::Granted);
        permissions.pickScreen = []() -> QCoro::Task<Permissions::ScreenPick> { co_return Permissions::ScreenPick::cancelled; };
        permissions.requestScreenRecording();
        ASSERT_TRUE(test::waitUntil([&] { return problem->text().startsWith(QLatin1String("Screen sharing was cancelled")); }));
    }
    if (saved.isNull()) qunsetenv("WAYLAND_DISPLAY");
    else qputenv("WAYLAND_DISPLAY", saved);
}

TEST(SettingsAppearance, ChoicesReachTheReadingAndAppearancePreferences) {
    SettingsFixture f;
    f.section = QStringLiteral("appearance");
    f.make();
    test::click(f.find<SettingsChoiceBase>(QStringLiteral("textSize"))->segment(1));
    EXPECT_EQ(f.reading.textSize(), ReadingPreferences::TextSize::Larger);
    EXPECT_EQ(f.defaults.string(QString::fromLatin1(ReadingPreferences::kTextSizeKey)), "larger");
    // The page was built again for the new reading scale; its choice shows the new size.
    EXPECT_EQ(f.find<SettingsChoiceBase>(QStringLiteral("textSize"))->selectedIndex(), 1);
    test::click(f.find<SettingsChoiceBase>(QStringLiteral("density"))->segment(1));
    EXPECT_EQ(f.reading.density(), ReadingPreferences::Density::Compact);

    auto* mode = f.find<SettingsChoiceBase>(QStringLiteral("appearanceMode"));
    EXPECT_FALSE(mode->showsTitle());
    EXPECT_EQ(mode->accessibleName(), "Appearance");
    EXPECT_EQ(mode->labels(), QStringList({"System", "Light", "Dark"}));
    test::click(mode->segment(2));
    EXPECT_EQ(f.appearance.mode(), AppearancePreferences::Mode::dark);
    EXPECT_TRUE(f.environment.isDark());
    test::click(f.find<SettingsToggle>(QStringLiteral("matchWorkspace"))->control());
    EXPECT_FALSE(f.appearance.matchWorkspace());
}

TEST(SettingsAppearance, SlidersKeepTheirFloorsAndShowPercentages) {
    SettingsFixture f;
    f.section = QStringLiteral("appearance");
    f.make();
    auto* window = f.find<OpacitySliderRow>(QStringLiteral("windowOpacity"));
    auto* oru = f.find<OpacitySliderRow>(QStringLiteral("oruOpacity"));
    EXPECT_EQ(window->slider()->minimum(), 70);
    EXPECT_EQ(oru->slider()->minimum(), 20);
    EXPECT_EQ(window->percentLabel()->text(), "100%");
    // Nothing stored: the Oru bar reads 94 %.
    EXPECT_EQ(oru->percentLabel()->text(), "94%");
    window->slider()->setValue(window->slider()->minimum());
    EXPECT_DOUBLE_EQ(f.glass.opacity(), 0.7);
    EXPECT_EQ(window->percentLabel()->text(), "70%");
    oru->slider()->setValue(100);
    EXPECT_EQ(f.defaults.number(QString::fromLatin1(SettingsView::kOruOpacityKey)), 1.0);
    EXPECT_EQ(oru->percentLabel()->text(), "100%");

    const std::pair<double, const char*> percents[] = {{0.94, "94%"}, {1.0, "100%"}, {0.2, "20%"}, {0.705, "71%"}};
    for (const auto& [value, text] : percents) EXPECT_EQ(SettingsRows::percentText(value), text) << value;
}

TEST(SettingsAppearance, TheSeasonalToggleFollowsTheMonthAndLeavesTheStoredValue) {
    const std::pair<int, const char*> months[] = {{10, "Bats in the status area panel"}, {12, "Let it snow in the status area panel"}, {6, nullptr}};
    for (const auto& [month, title] : months) {
        SettingsFixture f;
        f.clock.advance(std::chrono::milliseconds(qint64(f.clock.now().daysTo(QDateTime(QDate(2026, month, 15), QTime(12, 0), Qt::UTC))) * 86'400'000));
        f.defaults.set(QString::fromLatin1(SettingsView::kSeasonalKey), true);
        f.section = QStringLiteral("appearance");
        f.make();
        auto* toggle = f.find<SettingsToggle>(QStringLiteral("seasonal"));
        if (!title) {
            EXPECT_EQ(toggle, nullptr) << month;
        } else {
            ASSERT_NE(toggle, nullptr) << month;
            EXPECT_EQ(toggle->control()->accessibleName(), QString::fromUtf8(title));
            EXPECT_TRUE(toggle->isOn());
            test::click(toggle->control());
        }
        EXPECT_EQ(f.defaults.boolean(QString::fromLatin1(SettingsView::kSeasonalKey)), title ? false : true) << month;
    }
}

TEST(SettingsAppearance, PanelSizeChoiceOffersCustomOnlyForACustomSize) {
    SettingsFixture f;
    f.layout.setSize(PanelLayout::Surface::Hud, QSizeF(441, 339));
    PanelSizeChoice hud(QStringLiteral("Size"), PanelLayout::Surface::Hud, f.layout);
    EXPECT_EQ(hud.choice()->labels(), QStringList({"Standard", "Spacious"}));
    EXPECT_EQ(hud.choice()->selectedIndex(), 0);

    f.layout.setSize(PanelLayout::Surface::Hud, QSizeF(442, 340));
    EXPECT_EQ(hud.choice()->labels(), QStringList({"Standard", "Spacious", "Custom · 442×340"}));
    EXPECT_EQ(hud.choice()->selectedIndex(), 2);
    EXPECT_EQ(hud.choice()->accessibleDescription(), "Custom size");
    // Choosing the custom size changes nothing.
    test::click(hud.choice()->segment(2));
    EXPECT_EQ(f.layout.hud(), QSizeF(442, 340));
    test::click(hud.choice()->segment(1));
    EXPECT_EQ(f.layout.hud(), QSizeF(680, 560));

    f.section = QStringLiteral("appearance");
    f.make();
    auto* oru = f.find<PanelSizeChoice>(QStringLiteral("oruSize"));
    test::click(oru->choice()->segment(1));
    EXPECT_EQ(f.layout.oru(), QSizeF(920, 620));
    EXPECT_EQ(f.defaults.string(PanelLayout::defaultsKey(PanelLayout::Surface::Oru)), "{920, 620}");
}

TEST(WorkspaceGlass, OpacityIsReadAndStoredWithinItsRange) {
    const std::pair<QVariant, double> stored[] = {{QVariant(0.5), 0.7}, {QVariant(0.85), 0.85}, {QVariant(3.0), 1.0},
                                                   {QVariant(std::nan("")), 1.0}, {QVariant(), 1.0}};
    for (const auto& [value, expected] : stored) {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
        if (value.isValid()) defaults.set(QString::fromLatin1(WorkspaceGlass::kOpacityKey), value);
        EXPECT_DOUBLE_EQ(WorkspaceGlass(defaults).opacity(), expected) << value.toString().toStdString();
    }
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
    WorkspaceGlass glass(defaults);
    glass.setOpacity(0.1);
    EXPECT_EQ(defaults.number(QString::fromLatin1(WorkspaceGlass::kOpacityKey)), 0.7);
}

} // namespace
} // namespace pemmo

// The shell's stored preferences without a display: the appearance mode as stored, the shortcut
// notice decided from what earlier runs left, and shortcuts on a session without X11.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QMenuBar>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DockPolicy.h"
#include "app/MainMenu.h"
#include "app/SettingsWindow.h"
#include "app/ShellTestSupport.h"
#include "shell/AppearancePreferences.h"
#include "shell/HotKeys.h"
#include "app/ShellControls.h"
#include "meet/MeetController.h"
#include "meet/views/MeetWindowController.h"
#include "phone/PhoneController.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/x11/GlobalHotKeys.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using Mode = AppearancePreferences::Mode;

TEST(AppearancePreferences, StoredTextsReadAsTheirModeAndAnythingElseAsSystem) {
    const std::pair<std::optional<QString>, Mode> rows[] = {
        {std::nullopt, Mode::system},       {QStringLiteral("system"), Mode::system}, {QStringLiteral("light"), Mode::light},
        {QStringLiteral("dark"), Mode::dark}, {QStringLiteral("Dark"), Mode::system},  {QStringLiteral(" dark"), Mode::system},
        {QStringLiteral(""), Mode::system},
    };
    for (const auto& [stored, mode] : rows) {
        test::TempDefaults defaults;
        if (stored) defaults->set(QStringLiteral("pemmo.appearance"), *stored);
        ViewEnvironment view;
        view.setDesktopAppearance(Appearance::Dark);
        AppearancePreferences preferences(*defaults, view);
        EXPECT_EQ(preferences.mode(), mode) << stored.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_TRUE(preferences.matchWorkspace());
        // Applied at creation: only an explicit light hides the desktop's dark.
        EXPECT_EQ(view.isDark(), mode != Mode::light);
    }
}

TEST(CompanionShortcut, TheMovedNoticeShowsOnlyToAnEarlierInstallationThatNeverChose) {
    struct Row {
        const char* name;
        QList<std::pair<QString, QVariant>> stored;
        bool notice;
        std::optional<bool> noticeKeyAfter;
    };
    const QString noticeKey = QStringLiteral("pemmo.oru.shortcut.movedNotice");
    const Row rows[] = {
        {"first run", {}, false, true},
        {"earlier run", {{QStringLiteral("pemmo.appearance"), QStringLiteral("dark")}}, true, std::nullopt},
        {"earlier run, notice seen", {{QStringLiteral("pemmo.appearance"), QStringLiteral("dark")}, {noticeKey, true}}, false, true},
        {"a stored choice", {{QStringLiteral("pemmo.oru.shortcut"), QStringLiteral("optionSpace")}}, false, std::nullopt},
        {"other programs' keys only", {{QStringLiteral("other.key"), 1}}, false, true},
    };
    for (const Row& row : rows) {
        test::TempDefaults defaults;
        for (const auto& [key, value] : row.stored) defaults->set(key, value);
        test::ManualClock clock;
        GlobalHotKeys hotKeys; // offscreen: no X11
        CompanionShortcut shortcut(hotKeys, *defaults, clock);
        EXPECT_EQ(shortcut.movedNotice(), row.notice) << row.name;
        EXPECT_EQ(defaults->boolean(noticeKey), row.noticeKeyAfter) << row.name;
    }
}

TEST(GlobalShortcuts, WithoutX11NothingIsRetriedAndTheErrorSaysWhy) {
    test::TempDefaults defaults;
    test::ManualClock clock;
    GlobalHotKeys hotKeys;
    ASSERT_FALSE(hotKeys.isAvailable());
    CompanionShortcut shortcut(hotKeys, *defaults, clock);
    CaptureHotKeys capture(hotKeys, *defaults, clock);
    EXPECT_EQ(shortcut.error(), QStringLiteral("Global shortcuts need an X11 session."));
    EXPECT_EQ(capture.error(), shortcut.error());
    EXPECT_EQ(clock.pendingSleeps(), 0);
    // Switched off, there is nothing to complain about.
    shortcut.setChoice(QStringLiteral("off"));
    capture.setEnabled(false);
    EXPECT_EQ(shortcut.error(), QString());
    EXPECT_EQ(capture.error(), QString());
    EXPECT_EQ(CompanionShortcut::label(QStringLiteral("off")), QString());
    EXPECT_EQ(CompanionShortcut::currentLabel(*defaults), QString());
    EXPECT_EQ(CompanionShortcut::label(QStringLiteral("controlOptionV")), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(CompanionShortcut::label(QStringLiteral("whatever")), QStringLiteral("Super+Shift+V"));
}

TEST(ShellControls, CaptureShortcutsDoNothingWithoutALiveRecording) {
    test::ShellHarness shell;
    AppState& state = *shell.state;
    test::runTask(state.whenLaunched());
    CaptureHotKeys& keys = state.controls().captureHotKeys();
    ASSERT_TRUE(keys.onPause && keys.onBookmark);
    keys.onPause();
    keys.onBookmark();
    EXPECT_FALSE(state.recording().isPaused());
    EXPECT_EQ(state.recording().bookmarks(), 0);
    EXPECT_EQ(state.recording().phase().kind(), RecordingCoordinator::Phase::Kind::idle);
}

TEST(ShellControls, TheSettingsWindowCarriesTheMenusAndJoinsTheTaskbarBeforeItShows) {
    test::ShellHarness shell;
    AppState& state = *shell.state;
    test::runTask(state.whenLaunched());
    ShellControls& controls = state.controls();
    ASSERT_EQ(controls.dockPolicy().policy(), DockPolicy::Policy::accessory);
    bool regularBeforeShown = false;
    QObject::connect(&controls.dockPolicy(), &DockPolicy::changed, [&] {
        const SettingsWindow* window = state.routing().settingsWindow();
        regularBeforeShown = controls.dockPolicy().policy() == DockPolicy::Policy::regular && window && !window->isVisible();
    });

    state.runMenuCommand(QStringLiteral("settings")); // the launcher's action, allowed signed out
    SettingsWindow* window = state.routing().settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(regularBeforeShown);
    QMenuBar* bar = controls.mainMenu().menuBarOf(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions().size(), 7);
    // The settings window is no workspace window: its page commands stay off.
    controls.mainMenu().refresh();
    EXPECT_FALSE(controls.mainMenu().action(MainMenu::Command::reload)->isEnabled());
    EXPECT_FALSE(controls.mainMenu().action(MainMenu::Command::back)->isEnabled());
    EXPECT_TRUE(controls.mainMenu().action(MainMenu::Command::hide)->isEnabled());
}

// The phone's and the Meet's windows carry the menus too, so the application's keys answer there
// as in every ordinary window: Ctrl+, opens the settings, Ctrl+W puts the window away.
TEST(ShellControls, ThePhoneAndMeetWindowsAnswerTheMenuKeys) {
    test::ShellHarness shell;
    AppState& state = *shell.state;
    test::runTask(state.whenLaunched());
    state.dialer().showWindow(); // the phone controller's own hook: the window, without the engine
    QWidget* phone = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("PemmoPhoneNative")) phone = top;
    std::unique_ptr<MeetWindowHandle> meetHandle = state.meet().makeWindow(state.meet());
    auto* meet = dynamic_cast<MeetWindowController*>(meetHandle.get());
    ASSERT_TRUE(phone && meet);
    meet->show();
    for (QWidget* window : {phone, meet->window()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QMenuBar* bar = state.controls().mainMenu().menuBarOf(window);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->actions().size(), 7);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(state.routing().settingsWindow());
        EXPECT_TRUE(test::waitUntil([&] { return state.routing().settingsWindow()->isVisible(); }));
        state.routing().settingsWindow()->hide();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
    }
}

TEST(ShellControls, TheGoMenuListsTheWorkspacePlaces) {
    test::ShellHarness shell;
    AppState& state = *shell.state;
    test::runTask(state.whenLaunched());
    QStringList titles;
    QStringList paths;
    for (QAction* page : state.controls().mainMenu().pageActions()) {
        titles.append(page->text());
        paths.append(page->data().toString());
    }
    // A non-student of a workspace whose leads are hidden.
    EXPECT_EQ(titles, (QStringList{"Today", "Oru Pulse", "Accounts", "Contacts", "Outreach", "Messages", "Meetings", "Tasks"}));
    EXPECT_EQ(paths.first(), QStringLiteral("/dashboard"));
    EXPECT_EQ(paths.last(), QStringLiteral("/tasks"));
}

} // namespace
} // namespace pemmo

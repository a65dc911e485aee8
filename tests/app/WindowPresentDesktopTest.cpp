// Every path that opens one of the application's windows brings it back from the taskbar: with a
// real window manager (openbox) on the test display, each window is minimized (by the window
// manager, or by "Minimize Pemmo Windows") and then opened again the way a person opens it. The
// window must be mapped, no longer minimized and hold the keyboard focus. And the status popover:
// Esc (a real key press) closes it and gives the focus back to the window that had it, and no
// task list shows it.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include "AppTestSupport.h"

#include "SignedInApp.h"
#include "../x11/X11TestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/CompanionLinks.h"
#include "app/ApplicationEvents.h"
#include "app/DockPolicy.h"
#include "app/MainMenu.h"
#include "app/SettingsWindow.h"
#include "app/ShellControls.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "platform/x11/FloatingWindows.h"

namespace pemmo {
namespace {

// A link's capture question stands above the Settings window in front, the second time too, and
// takes the keyboard.
TEST(WindowPresentDesktop, AListenLinksQuestionStandsAboveTheSettingsWindow) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    test::WindowManager wm;
    ASSERT_TRUE(wm.isRunning());
    test::SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;
    app.routing().openSettings();
    QWidget* settings = app.routing().settingsWindow();
    ASSERT_NE(settings, nullptr);
    const quint32 settingsId = quint32(settings->winId());
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(test::focusSettlesOn(settingsId)) << round;
        QPointer<QMessageBox> shown;
        const auto seen = QObject::connect(&app.companionLinks(), &CompanionLinks::alertShown, [&](QMessageBox* box) { shown = box; });
        app.handleURL(QUrl(QStringLiteral("pemmo://listen")));
        ASSERT_TRUE(test::waitUntil([&] { return shown && shown->isVisible(); })) << round;
        QObject::disconnect(seen);
        EXPECT_EQ(shown->text(), QStringLiteral("Capture a meeting on this computer?"));
        const quint32 boxId = quint32(shown->winId());
        ASSERT_TRUE(test::windowIsManaged(boxId, test::kSafetyNet));
        ASSERT_TRUE(test::focusSettlesOn(boxId)) << round;
        QList<quint32> order = test::stackingOrder();
        EXPECT_GT(order.indexOf(boxId), order.indexOf(settingsId)) << "round " << round;
        // Settings brought forward while the question is open (the capture set-up opens it):
        // the question still stands above it.
        app.routing().openSettings();
        ASSERT_TRUE(test::windowManagerRoundTrip());
        order = test::stackingOrder();
        EXPECT_GT(order.indexOf(boxId), order.indexOf(settingsId)) << "round " << round << " after Settings came forward";
        shown->reject();
        ASSERT_TRUE(test::waitUntil([&] { return !shown; }));
        settings->activateWindow();
    }
}

TEST(WindowPresentDesktop, EveryOpeningPathRestoresAMinimizedWindow) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    test::WindowManager wm;
    ASSERT_TRUE(wm.isRunning());
    test::SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;
    AppRouting& routing = app.routing();
    MainMenu& menu = app.controls().mainMenu();

    struct Path {
        const char* name;
        const char* window;
        std::function<void()> open;
        bool hideFromMenu = false; // minimized by "Minimize Pemmo Windows" rather than one window
    };
    const Path paths[] = {
        {"Settings from the menus", "PemmoSettings", [&] { menu.action(MainMenu::Command::settings)->trigger(); }},
        {"Settings from a popover button", "PemmoSettings", [&] { routing.openSettings(QStringLiteral("privacy")); }},
        {"Settings from the launcher's action", "PemmoSettings", [&] { menu.runMenuCommand(QStringLiteral("settings")); }},
        {"Settings after Minimize Pemmo Windows", "PemmoSettings", [&] { routing.openSettings(); }, true},
        {"a second launch", "PemmoSettings", [&] { app.controls().dockPolicy().handleReopen(); }, true},
        {"the phone from the menus", "PemmoPhoneNative", [&] { routing.openPhone(); }},
        {"the phone from pemmo://dialer", "PemmoPhoneNative", [&] { app.events().openURLText(QStringLiteral("pemmo://dialer")); }},
        // Last of the phone's: the number starts a dial, which shows the window again as it goes.
        {"the phone from a tel: link", "PemmoPhoneNative", [&] { app.events().openURLText(QStringLiteral("tel:+1-555-0100")); }},
        {"Meet from the menus", "PemmoMeet", [&] { menu.action(MainMenu::Command::openMeet)->trigger(); }},
        {"Meet after Minimize Pemmo Windows", "PemmoMeet", [&] { routing.openMeet(); }, true},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // Open first (the window's first show), then minimize.
        path.open();
        ASSERT_TRUE(test::waitUntil([&] { return test::windowIsUp(test::topLevelNamed(path.window)); })) << "never opened";
        QWidget* window = test::topLevelNamed(path.window);
        if (path.hideFromMenu) {
            QAction* hide = menu.action(MainMenu::Command::hide);
            menu.refresh();
            ASSERT_TRUE(hide->isEnabled());
            hide->trigger();
        } else {
            window->showMinimized();
        }
        // A dial the path started shows its window again as it goes, maybe after this minimize: a
        // window shown again before the window manager iconified it is minimized once more.
        ASSERT_TRUE(test::waitUntil([&] {
            if (!path.hideFromMenu && !window->isMinimized()) window->showMinimized();
            return test::windowIsIconic(window);
        }))
            << "the window manager never minimized it: minimized " << window->isMinimized() << ", exposed "
            << (window->windowHandle() && window->windowHandle()->isExposed());
        path.open();
        EXPECT_TRUE(test::waitUntil([&] { return test::windowIsUp(window); }))
            << "left minimized: minimized " << window->isMinimized() << ", exposed "
            << (window->windowHandle() && window->windowHandle()->isExposed());
    }
    signedIn.app.reset();
}

TEST(WindowPresentDesktop, EscClosesThePopoverAndGivesTheFocusBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    test::WindowManager wm;
    ASSERT_TRUE(wm.isRunning());
    test::TestWindows other(QStringLiteral("notes-app"), {{QStringLiteral("Notes")}});
    ASSERT_TRUE(other.isReady());
    const quint32 otherId = other.windowIds().first();
    ASSERT_TRUE(test::windowIsManaged(otherId, std::chrono::seconds(5)));
    test::SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    auto item = std::make_unique<StatusItemController>(*signedIn.app);
    signedIn.app->setStatusItem(item.get());

    activateWindowId(otherId);
    ASSERT_TRUE(test::focusSettlesOn(otherId));
    item->showPopover();
    StatusPopover* popover = item->popover();
    const quint32 popoverId = static_cast<quint32>(popover->winId());
    ASSERT_TRUE(test::focusSettlesOn(popoverId, [&] { return popover->isActiveWindow(); }));
    EXPECT_TRUE(test::windowSkipsTaskbar(popoverId)) << "the popover shows in task lists";

    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(test::waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }));
    ASSERT_EQ(xdotool.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !item->isPopoverShown(); })) << "Esc left the popover open";
    EXPECT_TRUE(test::focusSettlesOn(otherId)) << "the focus did not go back to the window that had it";

    signedIn.app->setStatusItem(nullptr);
    item.reset();
    signedIn.app.reset();
}

} // namespace
} // namespace pemmo

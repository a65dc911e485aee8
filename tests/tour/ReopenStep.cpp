#include "ReopenStep.h"

#include "foundation/L10n.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

#include "../app/AppTestSupport.h"
#include "../app/SignedInApp.h"
#include "../app/TrayHost.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/ApplicationEvents.h"
#include "app/DockPolicy.h"
#include "app/MainMenu.h"
#include "app/ShellControls.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "platform/x11/FloatingWindows.h"
#include "ui/PemmoButton.h"

namespace pemmo::test {

namespace {

bool reopenPressEscape() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    return waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }) && xdotool.exitCode() == 0;
}

} // namespace

void reopenMinimizedWindows(SignedInApp& signedIn, StatusItemController& item, TrayHostClient& tray) {
    AppState& app = *signedIn.app;
    MainMenu& menu = app.controls().mainMenu();
    // A click on one of the popover footer's buttons, the popover opened from the status item.
    const auto footer = [&](const char* button) {
        return [&item, &tray, button] {
            tray.activate();
            ASSERT_TRUE(waitUntil([&] { return item.isPopoverShown(); })) << "no popover from the status item";
            auto* target = item.popover()->findChild<PemmoButton*>(QLatin1String(button));
            ASSERT_NE(target, nullptr) << button;
            target->click();
        };
    };
    struct Path {
        const char* name;
        const char* window;
        std::function<void()> open;
        bool fromMenu = false; // minimized by "Minimize Pemmo Windows" rather than the window manager
    };
    const Path paths[] = {
        {"Settings from the status item's menu", "PemmoSettings", [&] { ASSERT_TRUE(tray.clickMenu(L10n::string(QStringLiteral("Settings…")))); }},
        {"Settings from the popover's footer", "PemmoSettings", footer("settings")},
        {"Settings after Minimize Pemmo Windows", "PemmoSettings", [&] { ASSERT_TRUE(tray.clickMenu(L10n::string(QStringLiteral("Settings…")))); }, true},
        {"the phone from the popover's footer", "PemmoPhoneNative", footer("dialer")},
        {"the phone from a tel: link", "PemmoPhoneNative", [&] { app.events().openURLText(QStringLiteral("tel:+1-555-0100")); }},
        {"Meet from the popover's footer", "PemmoMeet", footer("meet")},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        QWidget* window = test::topLevelNamed(path.window);
        ASSERT_NE(window, nullptr) << "never opened before";
        if (!window->isVisible()) {
            path.open();
            ASSERT_TRUE(waitUntil([&] { return test::windowIsUp(window); })) << "never opened";
        }
        if (path.fromMenu) {
            window->activateWindow();
            ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
            menu.refresh();
            QAction* hide = menu.action(MainMenu::Command::hide);
            ASSERT_TRUE(hide->isEnabled());
            hide->trigger();
        } else {
            window->showMinimized();
        }
        // A dial the path started shows its window again as it goes, maybe after this minimize: a
        // window shown again before the window manager iconified it is minimized once more.
        ASSERT_TRUE(waitUntil([&] {
            if (!path.fromMenu && !window->isMinimized()) window->showMinimized();
            return test::windowIsIconic(window);
        })) << "the window manager never minimized it";
        path.open();
        EXPECT_TRUE(waitUntil([&] { return test::windowIsUp(window); }))
            << "left minimized: minimized " << window->isMinimized() << ", exposed "
            << (window->windowHandle() && window->windowHandle()->isExposed());
    }

    // A second launch after "Minimize Pemmo Windows" brings one of them back (the first it finds).
    {
        SCOPED_TRACE("a second launch");
        QWidget* settings = test::topLevelNamed("PemmoSettings");
        settings->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return settings->isActiveWindow(); }));
        menu.refresh();
        menu.action(MainMenu::Command::hide)->trigger();
        ASSERT_TRUE(waitUntil([&] { return test::windowIsIconic(settings); }));
        EXPECT_TRUE(app.controls().dockPolicy().handleReopen());
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (DockPolicy::isOrdinaryWindow(w) && test::windowIsUp(w)) return true;
            return false;
        })) << "no window came back";
    }

    // Esc on the popover gives the focus back to the window that had it.
    app.routing().openSettings();
    QWidget* settings = test::topLevelNamed("PemmoSettings");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return test::windowIsUp(settings); }));
    tray.activate();
    ASSERT_TRUE(waitUntil([&] { return item.isPopoverShown() && item.popover()->isActiveWindow(); }));
    ASSERT_TRUE(reopenPressEscape());
    EXPECT_TRUE(waitUntil([&] { return !item.isPopoverShown(); })) << "Esc left the popover open";
    EXPECT_TRUE(waitUntil([&] { return test::windowIsUp(settings); })) << "the focus did not go back to the settings window";
}

} // namespace pemmo::test

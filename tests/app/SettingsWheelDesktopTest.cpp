// The mouse wheel over the settings pages, turned on the test display's X server (xdotool buttons 4
// and 5) with the application's own appearance path installed: over a slider or a drop-down the
// page scrolls and the value stays; once the control has the focus the wheel is its own.
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

#include "SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/SettingsWindow.h"
#include "settings/SettingsView.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

// One notch of the wheel over the middle of `widget`: down when `down`, else up.
bool wheelNotchOver(QWidget* widget, bool down) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                              QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")});
    return test::waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }) && xdotool.exitCode() == 0;
}

TEST(SettingsWheelDesktop, TheWheelScrollsThePageUntilAControlHasTheFocus) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    test::SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    ApplicationAppearance appearance(ViewEnvironment::application(), &signedIn.app->theme());
    AppRouting& routing = signedIn.app->routing();
    routing.openSettings(QStringLiteral("panel"));
    SettingsWindow* window = routing.settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    QScrollArea* page = window->content()->scrollArea();
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 0; })) << "the panel page does not scroll";

    // The page may be built again while the test waits (the desktop's settings or the account
    // arriving after the sign-in rebuild it): each control is looked up again before it is used,
    // and a step that the page's rebuild cut short (its control went) is taken again.
    struct Kind {
        const char* name;
        std::function<QWidget*()> find;
        std::function<int(QWidget*)> value;
        std::function<bool(QWidget*)> focusedDown; // which way the focused control has room
    };
    const Kind kinds[] = {
        {"slider", [&]() -> QWidget* { return window->content()->findChild<QSlider*>(); },
         [](QWidget* w) { return static_cast<QSlider*>(w)->value(); },
         // A slider goes up with the wheel up.
         [](QWidget* w) { return static_cast<QSlider*>(w)->value() == static_cast<QSlider*>(w)->maximum(); }},
        {"drop-down", [&]() -> QWidget* { return window->content()->findChild<QComboBox*>(QStringLiteral("placement")); },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); },
         // A drop-down goes to its next item with the wheel down.
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex() == 0; }},
    };
    constexpr int kTries = 3;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Unfocused, the wheel scrolls the page and leaves the setting.
        bool done = false;
        for (int attempt = 0; attempt < kTries && !done; ++attempt) {
            test::SignedInApp::settle();
            QPointer<QWidget> control = kind.find();
            ASSERT_NE(control, nullptr);
            page->ensureWidgetVisible(control, 0, 80);
            test::SignedInApp::settle();
            if (!control) continue;
            const int before = kind.value(control);
            const int scrolled = bar->value();
            // Down unless the page is at its end already.
            ASSERT_TRUE(wheelNotchOver(control, scrolled < bar->maximum()));
            const bool moved = test::waitUntil([&] { return !control || bar->value() != scrolled; });
            if (!control) continue;
            EXPECT_TRUE(moved) << "the page did not scroll";
            EXPECT_EQ(kind.value(control), before) << "the wheel changed the setting under the pointer";
            EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the focus";
            done = true;
        }
        ASSERT_TRUE(done) << "the page was built again at every try";

        // Focused, the control takes the wheel (and the page stays).
        done = false;
        for (int attempt = 0; attempt < kTries && !done; ++attempt) {
            QPointer<QWidget> control = kind.find();
            ASSERT_NE(control, nullptr);
            page->ensureWidgetVisible(control, 0, 80);
            control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([&] { return !control || control->hasFocus(); }));
            test::SignedInApp::settle();
            if (!control) continue;
            const int focusedBefore = kind.value(control);
            const int focusedScroll = bar->value();
            ASSERT_TRUE(wheelNotchOver(control, kind.focusedDown(control)));
            const bool changed = test::waitUntil([&] { return !control || kind.value(control) != focusedBefore; });
            if (!control) continue;
            EXPECT_TRUE(changed) << "a focused control ignored the wheel";
            EXPECT_EQ(bar->value(), focusedScroll);
            control->clearFocus();
            done = true;
        }
        ASSERT_TRUE(done) << "the page was built again at every try";
    }
    signedIn.app.reset();
}

} // namespace
} // namespace pemmo

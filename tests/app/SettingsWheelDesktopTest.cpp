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

    // The page may be built again while the test waits (a refresh of its sections): each control
    // is looked up again before it is used.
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
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        test::SignedInApp::settle();
        QPointer<QWidget> control = kind.find();
        ASSERT_NE(control, nullptr);
        page->ensureWidgetVisible(control, 0, 80);
        test::SignedInApp::settle();
        const int before = kind.value(control);
        const int scrolled = bar->value();
        // Down unless the page is at its end already.
        ASSERT_TRUE(wheelNotchOver(control, scrolled < bar->maximum()));
        EXPECT_TRUE(test::waitUntil([&] { return bar->value() != scrolled; })) << "the page did not scroll";
        ASSERT_TRUE(control);
        EXPECT_EQ(kind.value(control), before) << "the wheel changed the setting under the pointer";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the focus";

        // Focused, the control takes the wheel (and the page stays).
        page->ensureWidgetVisible(control, 0, 80);
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return control && control->hasFocus(); }));
        test::SignedInApp::settle();
        const int focusedBefore = kind.value(control);
        const int focusedScroll = bar->value();
        ASSERT_TRUE(wheelNotchOver(control, kind.focusedDown(control)));
        EXPECT_TRUE(test::waitUntil([&] { return control && kind.value(control) != focusedBefore; }))
            << "a focused control ignored the wheel";
        EXPECT_EQ(bar->value(), focusedScroll);
        if (control) control->clearFocus();
    }
    signedIn.app.reset();
}

} // namespace
} // namespace pemmo

// The taskbar presence on a real X server with openbox: the EWMH skip-taskbar state of an ordinary
// window with the preference on and off, bursts of window events coalesced into one evaluation,
// panels and minimized windows, and what a second launch reopens.
#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DockPolicy.h"
#include "app/SettingsWindow.h"
#include "app/ShellControls.h"
#include "app/ShellTestSupport.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Policy = DockPolicy::Policy;

class TaskbarX11 : public ::testing::Test {
protected:
    // One window manager for the suite: starting and stopping one per test raced with the windows.
    static void SetUpTestSuite() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        wm = new test::WindowManager();
    }
    static void TearDownTestSuite() {
        delete wm;
        wm = nullptr;
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        ASSERT_TRUE(wm && wm->isRunning());
        policy.observeWindows();
        window.setWindowTitle(QStringLiteral("Settings"));
        window.resize(320, 200);
    }

    void showAndWait(QWidget& w) {
        w.show();
        ASSERT_TRUE(test::waitUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
    }
    bool skips(QWidget& w) { return test::windowSkipsTaskbar(quint32(w.winId())); }
    void setPreference(bool on) { defaults->set(QString::fromLatin1(DockPolicy::kWhileWindowOpenKey), on); }

    static inline test::WindowManager* wm = nullptr;
    test::TempDefaults defaults;
    test::ManualClock clock;
    DockPolicy policy{*defaults, clock};
    QWidget window;
};

TEST_F(TaskbarX11, AWindowJoinsTheTaskbarWhileOpenAndNotWithThePreferenceOff) {
    EXPECT_EQ(policy.policy(), Policy::accessory);
    policy.showDockIconForWindow();
    EXPECT_EQ(policy.policy(), Policy::regular); // before the window shows
    showAndWait(window);
    clock.advance(200ms); // the settle step brings it forward
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    EXPECT_FALSE(skips(window));

    window.close();
    clock.advance(300ms);
    EXPECT_EQ(policy.policy(), Policy::accessory);

    // Turning the preference off while a window is open takes it out at once.
    policy.showDockIconForWindow();
    showAndWait(window);
    ASSERT_EQ(policy.policy(), Policy::regular);
    setPreference(false);
    policy.updateDockPolicy();
    EXPECT_EQ(policy.policy(), Policy::accessory);
    ASSERT_TRUE(test::waitUntil([&] { return skips(window); }));

    // With it off, a window shows out of the taskbar from the start.
    window.close();
    QWidget second;
    second.setWindowTitle(QStringLiteral("Second"));
    policy.showDockIconForWindow();
    showAndWait(second);
    EXPECT_TRUE(skips(second));
    clock.advance(300ms);
    EXPECT_EQ(policy.policy(), Policy::accessory);

    setPreference(true);
    policy.updateDockPolicy();
    EXPECT_EQ(policy.policy(), Policy::regular);
    ASSERT_TRUE(test::waitUntil([&] { return !skips(second); }));
}

TEST_F(TaskbarX11, TwentyWindowEventsLeadToOneEvaluation) {
    QSignalSpy changes(&policy, &DockPolicy::changed);
    showAndWait(window); // its owner did not ask first: the next evaluation puts it in
    for (int i = 0; i < 20; ++i) {
        QEvent event(i % 2 ? QEvent::WindowActivate : QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&window, &event);
    }
    EXPECT_EQ(clock.pendingSleeps(), 1);
    EXPECT_EQ(policy.policy(), Policy::accessory);
    clock.advance(300ms);
    EXPECT_EQ(policy.policy(), Policy::regular);
    EXPECT_EQ(changes.size(), 1);

    // Minimized, it still counts.
    window.showMinimized();
    clock.advance(300ms);
    EXPECT_EQ(policy.policy(), Policy::regular);
}

TEST_F(TaskbarX11, PanelsNeverCountAndReopenFollowsTheSignInState) {
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.resize(200, 100);
    showAndWait(panel);
    clock.advance(300ms);
    EXPECT_EQ(policy.policy(), Policy::accessory);

    bool signedIn = false;
    int popovers = 0;
    int mainWindows = 0;
    policy.isSignedIn = [&] { return signedIn; };
    policy.showPopover = [&] { ++popovers; };
    policy.openMainWindow = [&] { ++mainWindows; };
    EXPECT_FALSE(policy.handleReopen());
    signedIn = true;
    EXPECT_FALSE(policy.handleReopen());
    EXPECT_EQ(popovers, 1);
    EXPECT_EQ(mainWindows, 1);

    showAndWait(window);
    window.showMinimized();
    EXPECT_TRUE(policy.handleReopen());
    ASSERT_TRUE(test::waitUntil([&] { return !window.isMinimized(); }));
    EXPECT_EQ(popovers + mainWindows, 2);
}

TEST_F(TaskbarX11, TheSettingsWindowIsInTheTaskbarAsPreferred) {
    test::ShellHarness shell(std::nullopt, &clock);
    AppState& state = *shell.state;
    test::runTask(state.whenLaunched());
    DockPolicy& dock = state.controls().dockPolicy();
    auto setPreference = [&shell](bool on) { shell.defaults->set(QString::fromLatin1(DockPolicy::kWhileWindowOpenKey), on); };

    state.routing().openSettings();
    SettingsWindow* settings = state.routing().settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return settings->windowHandle() && settings->windowHandle()->isExposed(); }));
    EXPECT_EQ(dock.policy(), Policy::regular);
    EXPECT_FALSE(skips(*settings));

    setPreference(false);
    dock.updateDockPolicy();
    ASSERT_TRUE(test::waitUntil([&] { return skips(*settings); }));
    setPreference(true);
    dock.updateDockPolicy();
    ASSERT_TRUE(test::waitUntil([&] { return !skips(*settings); }));
}

} // namespace
} // namespace pemmo

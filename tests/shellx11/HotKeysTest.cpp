// The global shortcuts on a real X server: XTEST presses (xdotool) reach the callbacks, also with
// Num Lock on; a combination another client holds is retried on the injected clock and then shown
// as an error, while the other key works; a new choice takes effect at once.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "shell/HotKeys.h"
#include "platform/x11/GlobalHotKeys.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

void hotKeyPress(const QString& combination) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), combination});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Another X client, holding combinations on the root window as another application would.
class OtherClient {
public:
    OtherClient() {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    // True when the server let this client grab it (nobody else holds it).
    bool grab(xcb_keysym_t keysym, uint16_t mask) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, mask, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }
    void releaseAll() {
        xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        // A round trip: the server has let go before our own client asks for the keys.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

class HotKeysX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "scripts/setup installs xdotool";
        ASSERT_TRUE(hotKeys.isAvailable());
    }

    GlobalHotKeys hotKeys;
    test::TempDefaults defaults;
    test::ManualClock clock;
    OtherClient other;
    int opened = 0;
    int paused = 0;
    int bookmarked = 0;
};

TEST_F(HotKeysX11, PressesReachTheirCallbacksAlsoWithNumLockOn) {
    CompanionShortcut shortcut(hotKeys, *defaults, clock);
    CaptureHotKeys capture(hotKeys, *defaults, clock);
    shortcut.onOpen = [this] { ++opened; };
    capture.onPause = [this] { ++paused; };
    capture.onBookmark = [this] { ++bookmarked; };
    ASSERT_TRUE(shortcut.isRegistered());
    ASSERT_TRUE(capture.isPauseRegistered() && capture.isBookmarkRegistered());
    EXPECT_EQ(shortcut.error(), QString());

    hotKeyPress(QStringLiteral("ctrl+alt+v"));
    hotKeyPress(QStringLiteral("ctrl+alt+p"));
    hotKeyPress(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1 && paused == 1 && bookmarked == 1; }));

    hotKeyPress(QStringLiteral("Num_Lock"));
    hotKeyPress(QStringLiteral("ctrl+alt+p"));
    hotKeyPress(QStringLiteral("Num_Lock"));
    ASSERT_TRUE(test::waitUntil([&] { return paused == 2; }));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(bookmarked, 1);
}

TEST_F(HotKeysX11, ATakenPauseIsRetriedNineTimesThenShownWhileBookmarkWorks) {
    ASSERT_TRUE(other.grab('p', kCtrlAlt));
    CaptureHotKeys capture(hotKeys, *defaults, clock);
    capture.onBookmark = [this] { ++bookmarked; };
    capture.onPause = [this] { ++paused; };
    EXPECT_FALSE(capture.isPauseRegistered());
    EXPECT_TRUE(capture.isBookmarkRegistered());
    hotKeyPress(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(test::waitUntil([&] { return bookmarked == 1; }));

    for (int attempt = 0; attempt <= kHotKeyLastRetriedAttempt; ++attempt) {
        EXPECT_EQ(capture.error(), QString()) << attempt;
        clock.advance(hotKeyRetryDelay(attempt));
    }
    EXPECT_EQ(clock.requestedSleeps(),
              (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 4000ms, 4000ms, 4000ms, 4000ms}));
    EXPECT_EQ(capture.error(), QStringLiteral("Ctrl+Alt+P or Ctrl+Alt+B is already taken by another app."));
    EXPECT_EQ(clock.pendingSleeps(), 0);
    hotKeyPress(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(test::waitUntil([&] { return bookmarked == 2; }));
    EXPECT_EQ(paused, 0);

    // Off clears the error and lets go of both; on again registers at once.
    capture.setEnabled(false);
    EXPECT_EQ(capture.error(), QString());
    EXPECT_TRUE(other.grab('b', kCtrlAlt));
    other.releaseAll();
    capture.setEnabled(true);
    EXPECT_TRUE(capture.isPauseRegistered() && capture.isBookmarkRegistered());
    EXPECT_EQ(capture.error(), QString());
}

TEST_F(HotKeysX11, ANewChoiceRegistersAtOnceAndOffGrabsNothing) {
    CompanionShortcut shortcut(hotKeys, *defaults, clock);
    shortcut.onOpen = [this] { ++opened; };
    ASSERT_TRUE(shortcut.isRegistered());

    // Alt+Space held elsewhere: retried; choosing another clears that at once.
    ASSERT_TRUE(other.grab(' ', XCB_MOD_MASK_1));
    shortcut.setChoice(QStringLiteral("optionSpace"));
    EXPECT_FALSE(shortcut.isRegistered());
    EXPECT_EQ(clock.pendingSleeps(), 1);
    EXPECT_TRUE(other.grab('v', kCtrlAlt)) << "the previous combination was let go";
    other.releaseAll();

    shortcut.setChoice(QStringLiteral("commandOption"));
    EXPECT_TRUE(shortcut.isRegistered());
    EXPECT_EQ(shortcut.error(), QString());
    EXPECT_EQ(defaults->string(QStringLiteral("pemmo.oru.shortcut")), QStringLiteral("commandOption"));
    hotKeyPress(QStringLiteral("super+alt+space"));
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1; }));

    shortcut.setChoice(QStringLiteral("off"));
    EXPECT_FALSE(shortcut.isRegistered());
    EXPECT_EQ(shortcut.error(), QString());
    EXPECT_TRUE(other.grab(' ', XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
    other.releaseAll();

    // A choice nobody knows is Super+Shift+V.
    shortcut.setChoice(QStringLiteral("hyperF13"));
    hotKeyPress(QStringLiteral("super+shift+v"));
    ASSERT_TRUE(test::waitUntil([&] { return opened == 2; }));
}

} // namespace
} // namespace pemmo

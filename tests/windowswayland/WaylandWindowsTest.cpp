// The signed-in application's windows on a headless Wayland compositor (sway), read back from the
// compositor's own tree: which window floats at which size and which has the keyboard. What only X11
// has (reading another program's window, the task list's flags, a place of the program's choosing)
// is tested on X11 alone; here every window is one of this program's, and "the window the person
// was in" is a plain window of the test's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "SignedInApp.h"
#include "shellx11/StandInShortcutsPortal.h"
#include "tour/SwayWindows.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/ApplicationEvents.h"
#include "app/MainMenu.h"
#include "app/SettingsWindow.h"
#include "app/ShellControls.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/modules/Realtime.h"
#include "meet/views/MeetRingPanel.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panelmodel/HUDPrefs.h"
#include "panel/HUDView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "shell/HotKeys.h"
#include "voice/OruWhisperSession.h"
#include "voice/PushToTalkMonitor.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// What the whole run shares: on the program's own session bus (dbus-run-session starts it, before
// the program: Qt 6.8 connects to the session bus as the application object is made), a stand-in
// portal offering global shortcuts (the application's hot keys are one object for the program's
// life), and a virtual keyboard held on the seat.
class WaylandDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        if (!onWayland()) return;
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (address.isEmpty()) return;
        portal_ = std::make_unique<test::StandInShortcutsPortal>(QDBusConnection::connectToBus(address, QStringLiteral("stand-in-portal")));
        if (!portal_->serve()) portal_.reset();
        // wtype's keyboard stays on the seat while it waits (a day) to type a key nobody binds.
        keyboard_.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("86400000"), QStringLiteral("-k"),
                                                  QStringLiteral("F24")});
        keyboard_.waitForStarted();
        // What a desktop does with a window's own request to come forward (xdg-activation) is its
        // policy: sway marks it urgent by default, GNOME and KDE Plasma bring it forward.
        QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("focus_on_window_activation focus")});
    }
    void TearDown() override {
        keyboard_.kill();
        keyboard_.waitForFinished();
        portal_.reset();
    }
    static test::StandInShortcutsPortal* portal() { return instance->portal_.get(); }
    static bool keyboardHeld() { return instance->keyboard_.state() == QProcess::Running; }

    static inline WaylandDesktop* instance = nullptr;

private:
    std::unique_ptr<test::StandInShortcutsPortal> portal_;
    QProcess keyboard_;
};

[[maybe_unused]] const auto* const desktop = [] {
    WaylandDesktop::instance = new WaylandDesktop;
    ::testing::AddGlobalTestEnvironment(WaylandDesktop::instance);
    return WaylandDesktop::instance;
}();

// Types through the seat's virtual keyboard: wtype's arguments ("-k Escape", "hello").
bool wtype(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("wtype"), arguments);
    return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }) && process.exitCode() == 0;
}

// Gives the keyboard to this program's window titled `title`, as a click on it does.
bool swayFocusTitled(const QString& title) {
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("[pid=%1 title=\"^%2$\"] focus")
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(title)});
    return test::waitUntil([&] { return swaymsg.state() == QProcess::NotRunning; }) && swaymsg.exitCode() == 0;
}

// Tells when a key reached the window it watches.
class KeySeen : public QObject {
    Q_OBJECT

public:
    explicit KeySeen(QWidget* window) { window->installEventFilter(this); }

Q_SIGNALS:
    void seen();

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) Q_EMIT seen();
        return false;
    }
};

class WaylandWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onWayland()) GTEST_SKIP() << "needs a Wayland compositor (scripts/wayland-session runs this program)";
        ASSERT_TRUE(WaylandDesktop::portal()) << "the stand-in portal could not take its name";
        ASSERT_TRUE(WaylandDesktop::keyboardHeld()) << "no virtual keyboard (wtype)";
        // The window the person was in before Pemmo's.
        notes.setWindowTitle(QStringLiteral("Notes"));
        notes.resize(500, 400);
        notes.show();
        ASSERT_TRUE(test::swayFocuses(&notes, &seen)) << seen.toStdString();
        // The keyboard has reached the window: the seat has one, and keys typed later arrive.
        ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == notes.windowHandle(); }));
        ASSERT_TRUE(app.signIn());
        item = std::make_unique<StatusItemController>(*app.app);
        app.app->setStatusItem(item.get());
        // A moment after signing in the popover shows itself; the application's clock is the
        // test's: that moment passes now, and the popover is closed again, as a person does.
        app.clock.advance(1s);
        ASSERT_TRUE(test::waitUntil([&] { return item->isPopoverShown(); })) << "no popover after signing in";
        item->closePopover();
        ASSERT_TRUE(swayFocusTitled(notes.windowTitle()));
        ASSERT_TRUE(test::swayFocuses(&notes, &seen)) << seen.toStdString();
    }
    void TearDown() override {
        if (item && app.app) app.app->setStatusItem(nullptr);
        item.reset();
        app.app.reset();
    }

    void expectFloats(QWidget* window, const char* what) {
        EXPECT_TRUE(test::swayFloats(window, &seen)) << what << " " << window->width() << "x" << window->height()
                                                     << " does not float; sway holds: " << seen.toStdString();
    }
    void expectFocused(QWidget* window, const char* what) {
        EXPECT_TRUE(test::swayFocuses(window, &seen)) << what << " has no keyboard; sway holds: " << seen.toStdString();
    }

    QWidget notes;
    KeySeen notesKeys{&notes};
    QString seen;
    test::SignedInApp app;
    std::unique_ptr<StatusItemController> item;
};

TEST_F(WaylandWindows, ThePopoverFloatsAtItsContentsSizeAndEscGivesTheKeyboardBack) {
    item->showPopover();
    StatusPopover* popover = item->popover();
    ASSERT_TRUE(test::waitUntil([&] { return popover->isVisible() && popover->size() == QSize(372, 640); }))
        << popover->width() << "x" << popover->height();
    expectFloats(popover, "the signed-in popover");
    expectFocused(popover, "the popover");
    ASSERT_TRUE(test::waitUntil([&] { return popover->isActiveWindow(); }));

    // Its size follows its content, and the compositor follows its size.
    app.signOut();
    ASSERT_TRUE(test::waitUntil([&] { return popover->isVisible() && popover->height() > 0 && popover->height() < 640; }))
        << "visible " << popover->isVisible() << ", " << popover->height() << " high";
    expectFloats(popover, "the signed-out popover");

    ASSERT_TRUE(wtype({QStringLiteral("-k"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return !item->isPopoverShown(); })) << "Esc left the popover open";
    expectFocused(&notes, "the window the person was in");
}

TEST_F(WaylandWindows, TheCommandBarTakesTheTypedTextAndEscStepsBackThenCloses) {
    QuickCompanion& bar = app.app->quickCompanion();
    bar.show(false, false);
    ASSERT_TRUE(bar.panel());
    QWidget* panel = bar.panel();
    ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible(); }));
    expectFloats(panel, "the command bar");
    expectFocused(panel, "the command bar");
    ASSERT_TRUE(test::waitUntil([&] { return panel->isActiveWindow(); }));
    // Neither another program's selection nor a dock to leave exists here: neither is offered.
    for (const char* name : {"useSelectedText", "detach"}) {
        QWidget* offered = panel->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(offered) << name;
        EXPECT_FALSE(offered->isVisibleTo(panel)) << name;
    }

    WorkspaceCompanion& companion = app.app->workspaceCompanion();
    ASSERT_TRUE(wtype({QStringLiteral("hello")}));
    ASSERT_TRUE(test::waitUntil([&] { return companion.question() == QLatin1String("hello"); }))
        << companion.question().toStdString();
    ASSERT_TRUE(wtype({QStringLiteral("-k"), QStringLiteral("Escape")}));
    ASSERT_TRUE(test::waitUntil([&] { return companion.question().isEmpty(); }));
    EXPECT_TRUE(panel->isVisible()) << "the first Esc empties the line, it does not close";
    ASSERT_TRUE(wtype({QStringLiteral("-k"), QStringLiteral("Escape")}));
    ASSERT_TRUE(test::waitUntil([&] { return bar.dismissing() || !panel->isVisible(); }));
    // The fade out runs on the application's clock, the test's.
    app.clock.advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return !panel->isVisible(); })) << "the second Esc left the bar open; dismissing " << bar.dismissing();
    expectFocused(&notes, "the window the person was in");
}

TEST_F(WaylandWindows, TheMeetingPanelFloatsAsItsPillAndThePushToTalkKeyAsksOruPrivately) {
    if (qEnvironmentVariableIsEmpty("PEMMO_TEST_PULSE")) GTEST_SKIP() << "needs the test sound server (label audio)";
    PushToTalkMonitor& pushToTalk = app.app->pushToTalk();
    ASSERT_TRUE(test::waitUntil([&] { return pushToTalk.trusted(); })) << "the push-to-talk key was never bound";
    test::StandInShortcutsPortal& portal = *WaylandDesktop::portal();
    const QString key = QStringLiteral("pemmo-%1").arg(PushToTalkMonitor::kHotKeyId);
    EXPECT_EQ(portal.shortcut(key).value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("Alt_R"));

    RecordingCoordinator& recorder = app.app->recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    recorder.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == Kind::live; })) << recorder.phase().message().toStdString();
    HUDController& hud = app.app->meetingPanelController();
    ASSERT_TRUE(test::waitUntil([&] { return hud.isVisible() && hud.view() && hud.view()->window()->isVisible(); }));
    QWidget* window = hud.view()->window();
    expectFloats(window, "the meeting panel's pill");
    const QSize pill = window->size();
    EXPECT_LT(pill.width(), 1280 / 2) << "the pill is laid out as a whole-workspace window";
    // Opened, it grows; the compositor follows its new size.
    hud.prefs().setPinned(true);
    hud.setExpanded(true);
    ASSERT_TRUE(test::waitUntil([&] { return hud.view()->isOpen() && window->size() != pill; }));
    expectFloats(window, "the open meeting panel");

    // The portal's press and release are the held key: Oru listens while it is down.
    OruWhisperSession& whisper = app.app->whisperSession();
    using WhisperPhase = OruWhisperSession::Phase;
    portal.press(key);
    ASSERT_TRUE(test::waitUntil([&] { return whisper.phase() == WhisperPhase::listening; }))
        << (whisper.lane() ? whisper.lane()->text.toStdString() : std::string("no lane"));
    portal.release(key);
    EXPECT_TRUE(test::waitUntil([&] { return whisper.phase() != WhisperPhase::listening; }));

    recorder.stop();
    ASSERT_TRUE(test::waitUntil([&] {
        const Kind kind = recorder.phase().kind();
        return kind != Kind::live && kind != Kind::stopping && kind != Kind::finalizing;
    }, 60s));
}

// The desktop may give the program's shortcuts other keys than the ones it asked for, and the person
// may change them in its dialog: the popover's tip and the panel's hint name the keys it assigned.
TEST_F(WaylandWindows, TheTipsNameTheKeysTheDesktopAssigned) {
    if (qEnvironmentVariableIsEmpty("PEMMO_TEST_PULSE")) GTEST_SKIP() << "needs the test sound server (label audio)";
    test::StandInShortcutsPortal& portal = *WaylandDesktop::portal();
    CompanionShortcut& shortcut = app.app->controls().companionShortcut();
    PushToTalkMonitor& pushToTalk = app.app->pushToTalk();
    ASSERT_TRUE(test::waitUntil([&] { return shortcut.isRegistered() && pushToTalk.trusted(); })) << "the portal bound nothing";
    const QString bar = QStringLiteral("pemmo-1");
    const QString hold = QStringLiteral("pemmo-%1").arg(PushToTalkMonitor::kHotKeyId);

    item->showPopover();
    StatusPopover* popover = item->popover();
    ASSERT_TRUE(test::waitUntil([&] { return popover->isVisible(); }));
    auto* tip = popover->findChild<QLabel*>(QStringLiteral("askShortcut"));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text(), QStringLiteral("Ctrl+Alt+V")) << "no description yet: the preferred keys";
    portal.reassign(bar, QStringLiteral("Meta+O"));
    portal.reassign(hold, QStringLiteral("Right Ctrl"));
    EXPECT_TRUE(test::waitUntil([&] { return tip->text() == QLatin1String("Meta+O"); })) << tip->text().toStdString();
    item->closePopover();

    // Settings names the choice in use by the same keys.
    app.app->routing().openSettings(QStringLiteral("general"));
    const auto choiceInUse = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("PemmoSettings") && w->isVisible())
                if (auto* choice = w->findChild<SettingsChoiceBase*>(QStringLiteral("shortcutChoice"))) return choice->labels().value(0);
        return QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return choiceInUse() == QLatin1String("Meta+O"); })) << choiceInUse().toStdString();
    app.app->routing().openSettings(QStringLiteral("panel"));
    const auto holdToggle = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("PemmoSettings") && w->isVisible())
                if (auto* toggle = w->findChild<SettingsToggle*>(QStringLiteral("holdKey")))
                    if (auto* title = toggle->findChild<QLabel*>()) return title->text();
        return QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return holdToggle() == QLatin1String("Hold Right Ctrl to ask Oru privately during a meeting"); }))
        << holdToggle().toStdString();

    // The one-time hint on the first live recording names the hold key the desktop gave.
    ASSERT_TRUE(test::waitUntil([&] { return pushToTalk.assignedTrigger() == QLatin1String("Right Ctrl"); }));
    app.app->defaults().remove(OruWhisperSession::kHintShownKey);
    RecordingCoordinator& recorder = app.app->recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    recorder.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == Kind::live; })) << recorder.phase().message().toStdString();
    OruWhisperSession& whisper = app.app->whisperSession();
    EXPECT_TRUE(test::waitUntil([&] { return whisper.lane() && whisper.lane()->text == QLatin1String("Hold Right Ctrl to ask Oru privately"); }))
        << (whisper.lane() ? whisper.lane()->text.toStdString() : std::string("no lane"));
    recorder.stop();
    ASSERT_TRUE(test::waitUntil([&] {
        const Kind kind = recorder.phase().kind();
        return kind != Kind::live && kind != Kind::stopping && kind != Kind::finalizing;
    }, 60s));

    // The shared stand-in goes back to naming nothing, for the tests after this one.
    portal.reassign(bar, QString());
    portal.reassign(hold, QString());
    EXPECT_TRUE(test::waitUntil([&] { return shortcut.shownLabel() == QLatin1String("Ctrl+Alt+V") && pushToTalk.assignedTrigger().isEmpty(); }));
}

// Where the keyboard goes when it shows is the compositor's choice: xdg-shell has no window that
// refuses it, and Qt 6.4 no layer-shell (sway gives it to every new window).
TEST_F(WaylandWindows, TheRingPanelFloatsAtItsSize) {
    auto* channels = dev::RealtimeChannels::of(app.dev.service());
    ASSERT_NE(channels, nullptr);
    channels->push(dev::RealtimeChannels::userChatPath,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_invite")},
                               {QStringLiteral("conversation_id"), QStringLiteral("conv-9")},
                               {QStringLiteral("started_by_name"), QStringLiteral("Ann")}});
    const auto ring = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("MeetRingPanel")) return w;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_TRUE(test::waitUntil([&] { return ring() && ring()->isVisible(); }));
    EXPECT_EQ(ring()->size(), MeetRingPanel::kSize);
    expectFloats(ring(), "the ring panel");
    channels->push(dev::RealtimeChannels::userChatPath,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_ended")},
                               {QStringLiteral("conversation_id"), QStringLiteral("conv-9")}});
    EXPECT_TRUE(test::waitUntil([&] { return !ring()->isVisible(); }));
}

// Every path that opens Settings or the phone brings it to the front, following the person's last
// key or click in a window of Pemmo's: a Wayland program may ask for the keyboard (xdg-activation)
// only with the serial of such input, and the compositor then decides (see WaylandDesktop). A
// second launch brings the first of the program's windows forward, which here would be the test's
// own stand-in for the person's window: that path is the X11 test's.
TEST_F(WaylandWindows, EveryOpeningPathBringsItsWindowToTheFront) {
    AppRouting& routing = app.app->routing();
    MainMenu& menu = app.app->controls().mainMenu();
    const auto named = [](const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name)) return w;
        return static_cast<QWidget*>(nullptr);
    };
    const struct Path {
        const char* name;
        const char* window;
        std::function<void()> open;
    } paths[] = {
        {"Settings from the menus", "PemmoSettings", [&] { menu.action(MainMenu::Command::settings)->trigger(); }},
        {"Settings from a popover button", "PemmoSettings", [&] { routing.openSettings(QStringLiteral("privacy")); }},
        {"Settings from the launcher's action", "PemmoSettings", [&] { menu.runMenuCommand(QStringLiteral("settings")); }},
        {"the phone from the menus", "PemmoPhoneNative", [&] { routing.openPhone(); }},
        {"the phone from pemmo://dialer", "PemmoPhoneNative", [&] { app.app->events().openURLText(QStringLiteral("pemmo://dialer")); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // The person goes to the other window. Qt asks again for the keyboard of the window it
        // just brought forward once that window has it, and such a late request may land after
        // this move: the move is made until the other window keeps the keyboard.
        const auto notesKeepsKeyboard = [&] {
            if (!swayFocusTitled(notes.windowTitle())) return false;
            QGuiApplication::sync();
            QCoreApplication::processEvents();
            for (const test::SwayWindow& w : test::swayWindowsOfThisProcess())
                if (w.focused) return w.title == notes.windowTitle();
            return false;
        };
        ASSERT_TRUE(test::waitUntil(notesKeepsKeyboard));
        // The person's key in the window of Pemmo's that leads to the path.
        QSignalSpy keys(&notesKeys, &KeySeen::seen);
        ASSERT_TRUE(wtype({QStringLiteral("-k"), QStringLiteral("F23")}));
        ASSERT_TRUE(test::waitUntil([&] { return !keys.isEmpty(); }));
        path.open();
        ASSERT_TRUE(test::waitUntil([&] { return named(path.window) && named(path.window)->isVisible(); }));
        QWidget* window = named(path.window);
        expectFocused(window, path.window);
    }
}

} // namespace
} // namespace pemmo

#include "WaylandWindowsTest.moc"

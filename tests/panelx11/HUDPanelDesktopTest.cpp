// The meeting panel on a real X server with openbox, beside another client's window: it shows
// without taking the focus, stands above every window on every desktop and outside the taskbar,
// takes the focus when the user opens it and gives it back when it closes, and is unmapped after
// its fade. The desktop driver answers its commands on the same server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "panel/HUDControllerRig.h"
#include "platform/x11/FloatingWindows.h"
#include "platform/x11/RawInputReader.h"
#include "ui/PresentWindow.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {
namespace {

class HUDPanelDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        wm = new WindowManager();
    }
    static void TearDownTestSuite() {
        delete wm;
        wm = nullptr;
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        ASSERT_TRUE(wm && wm->isRunning());
        other = std::make_unique<TestWindows>(QStringLiteral("notes-app"), QList<TestWindow>{{QStringLiteral("Notes")}});
        ASSERT_TRUE(other->isReady());
        otherId = other->windowIds().first();
        ASSERT_TRUE(windowIsManaged(otherId, std::chrono::seconds(5)));
        activateWindowId(otherId);
        ASSERT_TRUE(waitUntil([&] { return activeWindowId() == otherId; }));
    }

    static inline WindowManager* wm = nullptr;
    std::unique_ptr<TestWindows> other;
    quint32 otherId = 0;
};

TEST_F(HUDPanelDesktop, ShowsWithoutFocusAboveEverythingOnEveryDesktop) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("meeting", "e1"));
    ASSERT_TRUE(waitUntil([&] { return c.panel().windowHandle() && c.panel().windowHandle()->isExposed(); }));
    const auto id = static_cast<quint32>(c.panel().winId());
    ASSERT_TRUE(windowIsManaged(id, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return windowDesktop(id) == 0xFFFFFFFFu; }));
    const QStringList states = windowStateNames(id);
    // openbox keeps "every desktop" as the desktop number alone and drops the sticky state.
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(QLatin1String(state))) << state << " in " << states.join(u' ').toStdString();
    EXPECT_EQ(activeWindowId(), otherId);
    // Docked at the top centre of the primary screen.
    EXPECT_TRUE(c.isDocked());
    EXPECT_EQ(c.panel().geometry().top(), QGuiApplication::primaryScreen()->availableGeometry().top());

    // Opening itself for a pinned meeting takes no focus either.
    rig.prefs.setPinned(true);
    rig.publish(HUDControllerRig::activity("meeting", "e2"));
    ASSERT_TRUE(waitUntil([&] { return c.expanded(); }));
    ASSERT_TRUE(waitUntil([&] { return c.panel().geometry().height() >= 64; }));
    EXPECT_FALSE(c.previousKeyWindow());
    EXPECT_EQ(activeWindowId(), otherId);
}

TEST_F(HUDPanelDesktop, TakesTheFocusWhenOpenedAndGivesItBack) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("call", "c1"));
    ASSERT_TRUE(waitUntil([&] { return c.panel().windowHandle() && c.panel().windowHandle()->isExposed(); }));
    const auto id = static_cast<quint32>(c.panel().winId());

    c.handleTap();
    ASSERT_TRUE(c.expanded());
    EXPECT_EQ(c.previousKeyWindow(), otherId);
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == id; }));

    c.setExpanded(false);
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == otherId; }));

    // A window gone meanwhile is not asked for.
    c.handleTap();
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == id; }));
    other->close();
    c.setExpanded(false);
    EXPECT_FALSE(c.previousKeyWindow());
}

// The panel opened, then another window of ours brought forward (the workspace window opened from
// the status menu, which is a click in the panel's program, not in ours): the panel closing later
// leaves the focus where the person went, not with the window the panel took it from.
TEST_F(HUDPanelDesktop, ClosingLeavesTheFocusWithAWindowOpenedMeanwhile) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("call", "c1"));
    ASSERT_TRUE(waitUntil([&] { return c.panel().windowHandle() && c.panel().windowHandle()->isExposed(); }));
    const auto panel = static_cast<quint32>(c.panel().winId());
    c.handleTap();
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == panel; }));

    QWidget workspace;
    workspace.setWindowTitle(QStringLiteral("Workspace"));
    workspace.resize(400, 300);
    presentWindow(workspace);
    const auto ours = static_cast<quint32>(workspace.winId());
    ASSERT_TRUE(windowIsManaged(ours, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == ours; }));
    ASSERT_TRUE(c.expanded());

    c.setExpanded(false);
    // The window manager has handled whatever was asked of it before a round trip through it.
    ASSERT_TRUE(windowManagerRoundTrip());
    EXPECT_EQ(activeWindowId(), ours) << "the focus went back to the other program";
}

TEST_F(HUDPanelDesktop, AClickInAnotherApplicationClosesTheOpenPanel) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("meeting", "m1"));
    ASSERT_TRUE(waitUntil([&] { return c.panel().windowHandle() && c.panel().windowHandle()->isExposed(); }));
    const auto click = [&] {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(otherId),
                                  QStringLiteral("60"), QStringLiteral("400"), QStringLiteral("click"),
                                  QStringLiteral("1")}) == 0;
    };
    c.handleTap();
    ASSERT_TRUE(c.expanded());
    ASSERT_TRUE(click());
    ASSERT_TRUE(waitUntil([&] { return !c.expanded(); }));
    // The clicked window keeps the focus: nothing is given back over it.
    EXPECT_FALSE(c.previousKeyWindow());

    // Pinned, it stays open.
    rig.prefs.setPinned(true);
    c.handleTap();
    ASSERT_TRUE(c.expanded());
    int presses = 0;
    QObject::connect(&RawInputReader::shared(), &RawInputReader::buttonPressed, &c, [&] { presses += 1; });
    ASSERT_TRUE(click());
    ASSERT_TRUE(waitUntil([&] { return presses > 0; }));
    QCoreApplication::processEvents(); // the controller's queued look at the press
    EXPECT_TRUE(c.expanded());
}

TEST_F(HUDPanelDesktop, TheFadeOutEndsUnmapped) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("focus", "f1"));
    ASSERT_TRUE(waitUntil([&] { return c.panel().windowHandle() && c.panel().windowHandle()->isExposed(); }));
    rig.publish(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !c.isVisible(); }));
    // Once hidden long enough the window lets its native window go: unmapped too.
    ASSERT_TRUE(waitUntil([&] { return !c.panel().windowHandle() || !c.panel().windowHandle()->isExposed(); }));
    EXPECT_FALSE(c.panel().isVisible());
}

// The driver, as a person scripting the panel would use it.
TEST_F(HUDPanelDesktop, DriverAnswersEachCommandOnceSettled) {
    QProcess driver;
    driver.setProgram(QStringLiteral(PEMMO_HUD_PANEL_RUN));
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start();
    ASSERT_TRUE(driver.waitForStarted());
    const auto ask = [&](const QByteArray& line) {
        driver.write(line + '\n');
        QJsonObject answer;
        waitUntil([&] {
            if (!driver.canReadLine()) driver.waitForReadyRead(50);
            if (!driver.canReadLine()) return false;
            answer = QJsonDocument::fromJson(driver.readLine()).object();
            return true;
        });
        return answer;
    };
    QJsonObject s = ask("activity meeting e1");
    EXPECT_EQ(s.value("cmd").toString(), "activity meeting e1");
    EXPECT_TRUE(s.value("visible").toBool());
    EXPECT_TRUE(s.value("docked").toBool());
    // Docked at the top centre of a desktop without a camera housing: no notch to wrap.
    EXPECT_EQ(s.value("camera_width").toDouble(), 0);
    EXPECT_GT(s.value("window").toInteger(), 0);
    s = ask("tap");
    EXPECT_TRUE(s.value("expanded").toBool());
    s = ask("drag 0 300");
    EXPECT_FALSE(s.value("docked").toBool());
    EXPECT_TRUE(s.value("expanded").toBool()); // moving is no click elsewhere
    s = ask("collapse");
    EXPECT_FALSE(s.value("expanded").toBool());
    s = ask("hide-for-meeting");
    EXPECT_FALSE(s.value("visible").toBool());
    EXPECT_TRUE(s.value("hidden_for_meeting").toBool());
    s = ask("show");
    EXPECT_TRUE(s.value("visible").toBool());
    s = ask("bogus");
    EXPECT_EQ(s.value("error").toString(), "unknown command");
    driver.write("quit\n");
    EXPECT_TRUE(driver.waitForFinished(10000));
}

// The driver's view of the root: which form, host and tabs show as the meeting moves on.
TEST_F(HUDPanelDesktop, DriverReportsTheFormsOfAMeeting) {
    QProcess driver;
    driver.setProgram(QStringLiteral(PEMMO_HUD_PANEL_RUN));
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start();
    ASSERT_TRUE(driver.waitForStarted());
    const auto ask = [&](const QByteArray& line) {
        driver.write(line + '\n');
        QJsonObject answer;
        waitUntil([&] {
            if (!driver.canReadLine()) driver.waitForReadyRead(50);
            if (!driver.canReadLine()) return false;
            answer = QJsonDocument::fromJson(driver.readLine()).object();
            return true;
        });
        return answer;
    };
    QJsonObject s = ask("phase live");
    s = ask("activity meeting e1");
    EXPECT_TRUE(s.value("form").isNull());
    EXPECT_TRUE(s.value("tabs").isNull());
    EXPECT_EQ(s.value("text_scale").toDouble(), 1.0);
    const double collapsed = s.value("capsule_height").toDouble();
    s = ask("expand");
    EXPECT_EQ(s.value("form").toString(), "meeting");
    EXPECT_EQ(s.value("host").toString(), "scroll");
    EXPECT_EQ(s.value("tabs").toString(), "live");
    EXPECT_GT(s.value("capsule_height").toDouble(), collapsed);
    s = ask("section transcript");
    EXPECT_EQ(s.value("host").toString(), "transcript");
    EXPECT_EQ(s.value("section").toString(), "transcript");
    s = ask("section oru");
    EXPECT_EQ(s.value("host").toString(), "assistant");
    s = ask("phase done");
    EXPECT_EQ(s.value("tabs").toString(), "review");
    EXPECT_EQ(s.value("host").toString(), "scroll");
    s = ask("phase waiting");
    s = ask("method notetaker");
    EXPECT_EQ(s.value("form").toString(), "notetaker");
    EXPECT_TRUE(s.value("host").isNull());
    s = ask("pref size large");
    EXPECT_EQ(s.value("text_scale").toDouble(), 1.35);
    s = ask("key escape");
    EXPECT_FALSE(s.value("expanded").toBool());
    EXPECT_TRUE(s.value("form").isNull());
    s = ask("activity upcoming e2");
    s = ask("expand");
    EXPECT_EQ(s.value("form").toString(), "activity");
    s = ask("phase bogus");
    EXPECT_EQ(s.value("error").toString(), "unknown command");
    driver.write("quit\n");
    EXPECT_TRUE(driver.waitForFinished(10000));
}

} // namespace
} // namespace pemmo::test

// The meeting panel controller on the offscreen platform: when the panel shows, hides, opens and
// steps aside, the drag that moves it and the tap that opens it. The desktop's own parts (focus
// between applications, window manager states) are tested on the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include "panel/HUDControllerRig.h"

namespace pemmo::test {
namespace {

void pressMoveRelease(HUDPanel& panel, QPointF by) {
    const QPointF local(40, 20);
    const QPointF start = panel.frame().topLeft() + local;
    QMouseEvent press(QEvent::MouseButtonPress, local, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &press);
    // Two steps of half the distance each, as a real drag moves.
    for (int step = 1; step <= 2; ++step) {
        const QPointF at = start + by * step / 2.0;
        QMouseEvent move(QEvent::MouseMove, local, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, start + by, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &release);
}

TEST(HUDController, ShowsDockedForAnActivityAndFadesOutWhenItEnds) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    EXPECT_FALSE(c.isVisible());

    rig.publish(HUDControllerRig::activity("meeting", "e1"));
    ASSERT_TRUE(rig.settle([&] { return c.panel().isVisible(); }));
    EXPECT_TRUE(c.isVisible());
    EXPECT_FALSE(c.expanded());
    EXPECT_TRUE(c.isDocked());
    // The desktop has no camera housing: docked at the top centre, with no notch to wrap.
    EXPECT_EQ(c.panel().cameraHousing()->height(), 0);
    EXPECT_EQ(c.cameraWidth(), 0);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(c.panel().frame().center().x(), QRectF(QGuiApplication::primaryScreen()->geometry()).center().x());
    EXPECT_EQ(c.panel().frame().top(), screen.top());
    EXPECT_EQ(c.panel().frame().height(), 60); // collapsed, docked

    // The clock of the same activity moves nothing.
    const QRectF frame = c.panel().frame();
    rig.publish(HUDControllerRig::activity("meeting", "e1", 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(c.panel().frame(), frame);
    EXPECT_TRUE(c.isVisible());

    c.setExpanded(true);
    rig.publish(std::nullopt);
    ASSERT_TRUE(rig.settle([&] { return !c.isVisible(); }));
    EXPECT_FALSE(c.expanded());
    ASSERT_TRUE(rig.settle([&] { return !c.panel().isVisible(); }));
}

TEST(HUDController, HiddenForAnActivityUntilShownOrAnotherComes) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.view.setReduceMotion(true);
    rig.publish(HUDControllerRig::activity("call", "c1"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));

    c.hideForMeeting();
    EXPECT_FALSE(c.isVisible());
    EXPECT_FALSE(c.panel().isVisible()); // no fade with Reduce Motion
    rig.publish(HUDControllerRig::activity("call", "c1", 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.isVisible());

    // Shown from the shell: the hide is forgotten.
    c.show(true);
    EXPECT_TRUE(c.isVisible());
    c.hideForMeeting();
    rig.publish(HUDControllerRig::activity("focus", "f1"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    EXPECT_FALSE(c.hiddenForMeeting());
}

TEST(HUDController, ShowDuringTheFadeStartsAFreshFadeIn) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("work", "w1"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    c.setExpanded(true);
    c.hide();
    EXPECT_TRUE(c.panel().isVisible()); // fading
    c.show(false);
    EXPECT_TRUE(c.isVisible());
    EXPECT_FALSE(c.expanded());
    EXPECT_LT(c.panel().windowOpacity(), 0.5);
    ASSERT_TRUE(rig.settle([&] { return c.panel().windowOpacity() == 1.0; }));
    EXPECT_TRUE(c.panel().isVisible());
}

TEST(HUDController, OpensByItselfOnlyForPinnedMeetingsAndImportantCues) {
    struct Row {
        const char* what;
        QString kind;
        bool pinned, privateMode;
        bool opens;
    };
    const Row rows[] = {
        {"pinned meeting", "meeting", true, false, true},
        {"pinned, private", "meeting", true, true, false},
        {"pinned call", "call", true, false, false},
        {"unpinned meeting", "meeting", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HUDControllerRig rig;
        rig.prefs.setPinned(row.pinned);
        rig.prefs.setPrivateMode(row.privateMode);
        rig.publish(HUDControllerRig::activity(row.kind, "a"));
        ASSERT_TRUE(rig.settle([&] { return rig.controller->isVisible(); }));
        EXPECT_EQ(rig.controller->expanded(), row.opens);
        // Opening by itself remembers no window to give the focus back to.
        EXPECT_FALSE(rig.controller->previousKeyWindow());
    }

    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("meeting", "m"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    c.handleAttention();
    EXPECT_FALSE(c.expanded()); // auto-expansion for important cues is off
    rig.prefs.setAutoExpandImportant(true);
    c.handleAttention();
    EXPECT_TRUE(c.expanded());
    EXPECT_TRUE(c.viewModel().isExpanded());
    // Private mode closes it and keeps taps from opening it.
    rig.prefs.setPrivateMode(true);
    ASSERT_TRUE(rig.settle([&] { return !c.expanded(); }));
    c.handleTap();
    EXPECT_FALSE(c.expanded());
    rig.prefs.setPrivateMode(false);
    c.handleTap();
    EXPECT_TRUE(c.expanded());
}

TEST(HUDController, ClicksElsewhereCloseAnUnpinnedPanel) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("meeting", "m"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    QWidget other;
    other.resize(200, 100);
    other.show();
    QWidget bar; // another floating panel of ours, as the command bar is
    bar.setProperty(HUDPanel::kFloatingPanelProperty, true);
    bar.resize(200, 40);
    bar.show();
    const auto click = [](QWidget& widget) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
    };

    c.setExpanded(true);
    click(bar);
    EXPECT_TRUE(c.expanded());
    click(other);
    EXPECT_FALSE(c.expanded());

    c.setExpanded(true);
    c.outsideClick();
    EXPECT_FALSE(c.expanded());

    rig.prefs.setPinned(true);
    c.setExpanded(true);
    click(other);
    c.outsideClick();
    EXPECT_TRUE(c.expanded());
}

TEST(HUDController, StepsAsideWhileTheCommandBarHoldsTheDock) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.view.setReduceMotion(true);
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();
    rig.publish(HUDControllerRig::activity("meeting", "m"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));

    c.updateCommandDock(screen);
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(c.suspendedForCommand());
    EXPECT_FALSE(c.panel().isVisible());
    // A new activity does not bring it up while the bar is there.
    rig.publish(HUDControllerRig::activity("meeting", "m2"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.panel().isVisible());

    c.updateCommandDock(std::nullopt);
    EXPECT_TRUE(c.isVisible());
    EXPECT_FALSE(c.suspendedForCommand());
    EXPECT_TRUE(c.panel().isVisible());
}

TEST(HUDController, ADragUndocksSnapsAndIsRemembered_ATapOpens) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.view.setReduceMotion(true);
    rig.publish(HUDControllerRig::activity("meeting", "m"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    ASSERT_TRUE(c.isDocked());

    // Steps of at most 3 px: a tap, placement and position untouched.
    pressMoveRelease(c.panel(), QPointF(2, 2));
    EXPECT_TRUE(c.expanded());
    EXPECT_EQ(rig.prefs.placement(), HUDPrefs::Placement::automatic);
    EXPECT_FALSE(rig.lives.defaults->contains(HUDPanel::kPositionKey));
    c.setExpanded(false);

    const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRectF before = c.panel().frame();
    // Down and to the left, ending 20 px from the left edge.
    pressMoveRelease(c.panel(), QPointF(visible.left() + 20 - before.left(), 300));
    EXPECT_FALSE(c.expanded());
    EXPECT_FALSE(c.isDocked());
    EXPECT_EQ(rig.prefs.placement(), HUDPrefs::Placement::floating);
    EXPECT_EQ(c.panel().frame().left(), visible.left() + 16);
    EXPECT_EQ(c.panel().frame().height(), 52); // collapsed, floating
    const QPointF saved = HUDPanel::pointFromString(*rig.lives.defaults->string(HUDPanel::kPositionKey));
    EXPECT_EQ(saved, c.panel().frame().topLeft());

    // Shown again, it comes back where it was left.
    rig.publish(std::nullopt);
    ASSERT_TRUE(rig.settle([&] { return !c.panel().isVisible(); }));
    rig.publish(HUDControllerRig::activity("meeting", "n"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    EXPECT_EQ(c.panel().frame().topLeft(), saved);
    EXPECT_FALSE(c.isDocked());
}

TEST(HUDController, ResizesFollowTheContentTheGripAndTheSize) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.view.setReduceMotion(true);
    rig.publish(HUDControllerRig::activity("meeting", "m"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    c.setExpanded(true);
    const qreal minimum = HUDPanel::expandedMinimumHeight(HUDPrefs::Size::regular, ReadingPreferences::TextSize::Standard);
    EXPECT_EQ(c.panel().frame().height(), minimum);

    // Measured content: nothing, or under half a point of change, moves the window.
    c.setContentHeight(300);
    EXPECT_EQ(c.panel().frame().height(), 300);
    for (const qreal ignored : {0.0, -5.0, 300.4}) {
        c.setContentHeight(ignored);
        EXPECT_EQ(c.panel().frame().height(), 300) << ignored;
    }
    c.setContentHeight(300.6);
    EXPECT_NEAR(c.panel().frame().height(), 300.6, 1e-9);

    // The grip never goes past the tray or the screen's width less 16.
    const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
    c.resizeBy(5000, 5000);
    c.endResize();
    ASSERT_TRUE(rig.settle([&] { return c.panelWidth() > 440; }));
    EXPECT_LE(c.panelWidth(), visible.width() - 16);
    EXPECT_LE(c.readingHeight(), c.trayLimit());
    EXPECT_LE(rig.layout.hud().height(), c.trayLimit());

    // Collapsed it is as wide as its size again.
    c.setExpanded(false);
    EXPECT_EQ(c.panelWidth(), 440);

    // A floating panel keeps its horizontal centre across a size change; a docked one stays
    // centred under the housing.
    rig.prefs.setSize(HUDPrefs::Size::large);
    ASSERT_TRUE(rig.settle([&] { return c.panel().frame().width() == 560; }));
    EXPECT_EQ(c.panel().frame().center().x(), QRectF(QGuiApplication::primaryScreen()->geometry()).center().x());
    rig.prefs.setPlacement(HUDPrefs::Placement::floating);
    ASSERT_TRUE(rig.settle([&] { return !c.isDocked(); }));
    c.panel().setFrameNow(QRectF(100, 200, c.panel().frame().width(), c.panel().frame().height()));
    const qreal centre = c.panel().frame().center().x();
    rig.prefs.setSize(HUDPrefs::Size::compact);
    ASSERT_TRUE(rig.settle([&] { return c.panel().frame().width() == 380; }));
    EXPECT_EQ(c.panel().frame().center().x(), centre);
}

TEST(HUDController, RevealOpensTheTranscriptAtTheLineEveryTime) {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    rig.publish(HUDControllerRig::activity("meeting", "m"));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    c.hideForMeeting();
    c.revealTranscript(QStringLiteral("line-7"));
    EXPECT_TRUE(c.isVisible());
    EXPECT_TRUE(c.expanded());
    EXPECT_EQ(c.viewModel().section(), HUDViewModel::Section::transcript);
    const auto first = c.viewModel().transcriptReveal();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lineId, "line-7");
    c.revealTranscript(QStringLiteral("line-7"));
    EXPECT_NE(c.viewModel().transcriptReveal()->token, first->token);
}

} // namespace
} // namespace pemmo::test

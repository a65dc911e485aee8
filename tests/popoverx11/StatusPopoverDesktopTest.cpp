// The tray opens the popover on a real display: signed in on a 1280 × 800 screen it is 372 wide
// and 640 high, its content the popover's front door; signed out it shrinks to the sign-in.
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "../x11/X11TestSupport.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "../app/SignedInApp.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "popover/MenuBarTabBar.h"
#include "popover/MenuBarView.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebSessionHost.h"

namespace pemmo {
namespace {

TEST(StatusPopoverDesktop, TheTrayOpensTheFrontDoorAtItsFullHeight) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    test::SignedInApp app;
    ASSERT_TRUE(app.signIn());
    StatusItemController item(*app.app);
    app.app->setStatusItem(&item);

    item.click();
    ASSERT_TRUE(item.isPopoverShown());
    ASSERT_TRUE(test::waitUntil([&] { return item.popover()->isVisible(); }));
    EXPECT_EQ(item.popover()->geometry().size(), QSize(372, 640));
    MenuBarView* view = item.menuBarView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->showsSignedIn());
    EXPECT_EQ(view->contentHeight(), 640);
    EXPECT_EQ(view->tabBar()->ids(), QStringList({"Oru", "Meetings", "Tasks", "Inbox"}));
    ASSERT_TRUE(test::waitUntil([&] { return (view->size()) == (QSize(372, 640)); }));
    // Opening it starts no web host: none of its pages is asked for.
    auto* remote = dynamic_cast<RemoteWebEngine*>(app.app->webSession().engine());
    ASSERT_NE(remote, nullptr) << "the engine runs in a host process on this display";
    EXPECT_EQ(remote->hostProcessId(), 0);
    EXPECT_FALSE(app.app->workspaceWindow().earlyStartWaits());

    // Signing out while it is open leaves the sign-in at its natural height.
    app.signOut();
    EXPECT_FALSE(view->showsSignedIn());
    ASSERT_TRUE(test::waitUntil([&] { return (item.popover()->height()) == (view->sizeHint().height()); }));
    EXPECT_LT(item.popover()->height(), 640);
    EXPECT_EQ(item.popover()->width(), 372);
    item.closePopover();
    app.app->setStatusItem(nullptr);
}

// At launch, before anything else opened it, the popover opens at the pointer (this display has no
// tray to say where an icon is), 372 wide: the short sign-in right below it, not where a full
// popover would have had to go to fit on the screen.
TEST(StatusPopoverDesktop, TheFirstOpeningLandsAtThePointer) {
    test::SignedInApp app;
    StatusItemController item(*app.app);
    app.app->setStatusItem(&item);
    QCursor::setPos(900, 300);
    ASSERT_TRUE(test::waitUntil([&] { return (QCursor::pos()) == (QPoint(900, 300)); }));
    item.showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return item.popover()->isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return item.popover()->windowHandle() && item.popover()->windowHandle()->isExposed(); }));
    const QRect frame = item.popover()->geometry();
    EXPECT_EQ(frame.top(), 300);
    EXPECT_EQ(frame.center().x(), 900 - 1);
    EXPECT_EQ(frame.width(), 372);
    EXPECT_LT(frame.height(), 640);
    item.closePopover();
    app.app->setStatusItem(nullptr);
}

// The meeting panel docks its capsule at the screen's top centre ("Meeting in 2 min" right after
// signing in); a popover that opens near it (a narrow screen, or one at twice the pixels) keeps its
// header clear: a panel that shows itself without taking the focus while the popover is open
// stands beneath it.
TEST(StatusPopoverDesktop, APanelShownWhileItIsOpenStaysBeneathIt) {
    test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.isRunning());
    test::SignedInApp app;
    StatusItemController item(*app.app);
    app.app->setStatusItem(&item);
    const QPoint topCentre(QGuiApplication::primaryScreen()->geometry().center().x(), 0);
    QCursor::setPos(topCentre);
    ASSERT_TRUE(test::waitUntil([&] { return (QCursor::pos()) == topCentre; }));
    item.showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return item.popover()->windowHandle() && item.popover()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(app.signIn());
    // The meeting panel comes up as for a meeting about to start (which the development
    // service's day has only at some hours).
    HUDController& hud = app.app->meetingPanelController();
    hud.show(true);
    ASSERT_TRUE(test::waitUntil([&] { return hud.isVisible() && hud.panel().windowHandle() && hud.panel().windowHandle()->isExposed(); }))
        << "no meeting panel after signing in";
    ASSERT_TRUE(item.isPopoverShown());
    EXPECT_TRUE(hud.panel().geometry().intersects(item.popover()->geometry()))
        << "the capsule at " << hud.panel().geometry().y() << " and the popover at " << item.popover()->geometry().y() << " do not meet";
    const quint32 popover = quint32(item.popover()->winId());
    const quint32 capsule = quint32(hud.panel().winId());
    EXPECT_TRUE(test::waitUntil([&] {
        test::windowManagerRoundTrip();
        const QList<quint32> order = test::stackingOrder();
        return order.contains(capsule) && order.indexOf(popover) > order.indexOf(capsule);
    })) << "the capsule stands over the popover";
    // The header as the screen shows it, for a person to look at.
    test::SignedInApp::settle();
    const QRect header = item.popover()->geometry().adjusted(0, 0, 0, -item.popover()->height() / 2) | hud.panel().geometry();
    const QString folder = qEnvironmentVariable("PEMMO_BINARY_DIR") + QStringLiteral("/popover-x11");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0, header.x(), header.y(), header.width(), header.height())
        .save(folder + QStringLiteral("/header-under-the-capsule.png"));
    item.closePopover();
    app.app->setStatusItem(nullptr);
}

} // namespace
} // namespace pemmo

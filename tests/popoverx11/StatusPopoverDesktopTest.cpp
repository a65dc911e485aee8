// The tray opens the popover on a real display: signed in on a 1280 × 800 screen it is 372 wide
// and 640 high, its content the popover's front door; signed out it shrinks to the sign-in.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestSupport.h"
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

} // namespace
} // namespace pemmo

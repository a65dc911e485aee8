// The status popover in the application. One open while the person signs in shows the signed-in
// state whole once signed in, as a popover opened afterwards would: its Inbox → Work list loads
// and counts, and the shortcut notice of an installation that ran before keeps its own height.
// Its "Search Pemmo" opens the bar on the search pane with the pane's field taking what is typed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QLayout>
#include <QTest>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "app/ShellControls.h"
#include "app/StatusItemController.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "companion/WorkspaceCompanion.h"
#include "ui/PemmoButton.h"
#include "glance/GlanceService.h"
#include "glance/views/WorkQueueView.h"
#include "popover/MenuBarRules.h"
#include "popover/MenuBarState.h"
#include "popover/MenuBarView.h"
#include "shell/HotKeys.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

class StatusPopoverWiringTest : public ::testing::Test, protected test::SignedInApp {
protected:
    StatusPopoverWiringTest() {
        // An installation that ran before the assistant shortcut moved: its notice shows.
        app.reset();
        defaults->set(QString::fromLatin1(CompanionShortcut::kMovedNoticeKey), false);
        // The Inbox tab was left on its Work list.
        defaults->set(QString::fromLatin1(MenuBarState::kInboxModeKey), MenuBarRules::kWorkMode);
        app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, clock);
        test::runTask(app->whenLaunched());
    }

    struct Reading {
        WorkQueueView::Content work = WorkQueueView::Content::Loading;
        QString workLabel;
        int noticeText = 0;   // the notice's text, as laid out
        int noticeLines = 0;  // what its lines take at its width, measured on a fresh label
    };
    // The Inbox tab on its Work list, and the notice, read as they stand.
    static Reading read(MenuBarView& view) {
        Reading r;
        if (auto* queue = view.findChild<WorkQueueView*>()) r.work = queue->content();
        if (view.inboxModePicker())
            if (auto* label = view.inboxModePicker()->findChild<QLabel*>(MenuBarRules::kWorkMode)) r.workLabel = label->text();
        if (auto* notice = view.findChild<QWidget*>(QStringLiteral("shortcutNotice")); notice && notice->isVisible()) {
            for (QLabel* text : notice->findChildren<QLabel*>()) {
                if (!text->wordWrap()) continue;
                QLabel fresh(text->text());
                fresh.setFont(text->font());
                fresh.setWordWrap(true);
                r.noticeText = text->height();
                r.noticeLines = fresh.heightForWidth(text->width());
            }
        }
        return r;
    }
};

TEST_F(StatusPopoverWiringTest, APopoverOpenWhileSigningInShowsTheWholeSignedInState) {
    StatusItemController item(*app);
    app->setStatusItem(&item);
    item.showPopover();
    ASSERT_TRUE(item.menuBarView());
    EXPECT_FALSE(item.menuBarView()->showsSignedIn());

    ASSERT_TRUE(signIn());
    MenuBarView* view = item.menuBarView();
    ASSERT_TRUE(test::waitUntil([&] { return view->showsSignedIn(); }));
    for (const QString& tab : MenuBarRules::tabIds(false)) {
        SCOPED_TRACE(tab.toStdString());
        view->selectTab(tab);
        const Reading r = read(*view);
        EXPECT_GT(r.noticeText, 0) << "the shortcut notice shows on every tab";
        EXPECT_EQ(r.noticeText, r.noticeLines) << "the notice is as tall as its lines";
    }

    // Inbox → Work loads and counts, without reopening the popover.
    view->selectTab(MenuBarRules::kInboxTab);
    const bool loaded = test::waitUntil([&] {
        const Reading r = read(*view);
        return r.work == WorkQueueView::Content::Rows && r.workLabel != MenuBarRules::inboxWorkLabel(0, 0);
    });
    const Reading inbox = read(*view);
    EXPECT_TRUE(loaded) << "work list " << int(inbox.work) << ", label " << inbox.workLabel.toStdString();
    EXPECT_EQ(inbox.workLabel, MenuBarRules::inboxWorkLabel(app->glance().signalCount(), app->glance().stepsDue()));
    item.closePopover();
}

TEST_F(StatusPopoverWiringTest, SearchPemmoOpensTheSearchPaneWithItsFieldTakingTheKeys) {
    ASSERT_TRUE(signIn());
    StatusItemController item(*app);
    app->setStatusItem(&item);
    item.showPopover();
    MenuBarView* view = item.menuBarView();
    ASSERT_TRUE(view && view->showsSignedIn());
    auto* search = view->findChild<PemmoButton*>(QStringLiteral("search"));
    ASSERT_TRUE(search);
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());

    // The popover closes, then the bar shows on its search pane.
    QuickCompanion& bar = app->quickCompanion();
    ASSERT_TRUE(test::waitUntil([&] { return !item.isPopoverShown() && bar.panel() && bar.panel()->isVisible(); }));
    EXPECT_EQ(app->workspaceCompanion().pane(), QStringLiteral("search"));
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == bar.panel();
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("acme"));
    EXPECT_EQ(app->workspaceCompanion().query(), QStringLiteral("acme"));
    EXPECT_EQ(app->workspaceCompanion().question(), QString()) << "the keys went to the composer";
    bar.dismiss(false, false);
}

// A first run has nothing to unlearn: however many keys the services write while the application
// starts, the popover shows no notice that the shortcut moved.
class FirstRunPopoverTest : public ::testing::Test, protected test::SignedInApp {};

TEST_F(FirstRunPopoverTest, ShowsNoShortcutMovedNotice) {
    ASSERT_TRUE(signIn());
    EXPECT_FALSE(app->controls().companionShortcut().movedNotice());
    StatusItemController item(*app);
    app->setStatusItem(&item);
    item.showPopover();
    MenuBarView* view = item.menuBarView();
    ASSERT_TRUE(view && view->showsSignedIn());
    auto* notice = view->findChild<QWidget*>(QStringLiteral("shortcutNotice"));
    EXPECT_FALSE(notice && notice->isVisibleTo(view));
    item.closePopover();
}

} // namespace
} // namespace pemmo

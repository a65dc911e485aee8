// The status popover that is open while the person signs in: once signed in it shows the
// signed-in state whole, as a popover opened afterwards would. Its Inbox → Work list loads and
// counts, and the shortcut notice of an installation that ran before keeps its own height.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

#include "SignedInApp.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "glance/GlanceService.h"
#include "glance/views/WorkQueueView.h"
#include "popover/MenuBarRules.h"
#include "popover/MenuBarState.h"
#include "popover/MenuBarView.h"
#include "shell/HotKeys.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

class PopoverSignInTest : public ::testing::Test, protected test::SignedInApp {
protected:
    PopoverSignInTest() {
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

TEST_F(PopoverSignInTest, APopoverOpenWhileSigningInShowsTheWholeSignedInState) {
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

} // namespace
} // namespace pemmo

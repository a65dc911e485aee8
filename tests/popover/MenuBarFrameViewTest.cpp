// The popover's frame offscreen over the whole application state on the development service and a
// manual clock, through the context the status item fills: the sign-in gate and its height, the
// tab shortcuts and the search, Stop armed for 3 s, a capture set-up request, and where the
// popover's record and review links lead.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "support/TestSupport.h"
#include "../app/AppTestSupport.h"
#include "../app/SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/MenuBarWiring.h"
#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarActivityRow.h"
#include "popover/MeetingsTabColumn.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarFooter.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarTabBar.h"
#include "popover/MenuBarView.h"
#include "foundation/AuthService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "ui/AccentButton.h"
#include "ui/ArmedButton.h"
#include "ui/IconButton.h"
#include "shell/HotKeys.h"
#include "shell/Permissions.h"

namespace pemmo {
namespace {

using PhaseKind = RecordingCoordinator::Phase::Kind;

class PopoverFrame : public ::testing::Test {
protected:
    void SetUp() override {
        context = makeMenuBarContext(*app.app);
        context->actions.showCommandBar = [this](bool search, bool pulse) { commandBar.append({search, pulse}); };
    }

    std::unique_ptr<MenuBarView> makeView(int height = 640) {
        auto view = std::make_unique<MenuBarView>(*context, height);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }

    void signIn() { ASSERT_TRUE(app.signIn()); }

    WorkspaceCompanion& workspace() { return app.app->workspaceCompanion(); }

    test::SignedInApp app;
    std::unique_ptr<MenuBarContext> context;
    QList<std::pair<bool, bool>> commandBar;
};

TEST_F(PopoverFrame, SignedOutTheSignInContentTakesItsNaturalHeight) {
    auto view = makeView();
    ASSERT_FALSE(view->showsSignedIn());
    ASSERT_NE(view->signInContent(), nullptr);
    auto* button = view->signInContent()->findChild<AccentButton*>(QStringLiteral("signInButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(view->signInContent()->findChild<QAbstractButton*>(QStringLiteral("signInCancel")), nullptr);
    EXPECT_LT(view->sizeHint().height(), 640);
    EXPECT_EQ(view->tabBar(), nullptr);

    QSignalSpy gate(view.get(), &MenuBarView::gateChanged);
    bool busyWhileInBrowser = false;
    ASSERT_TRUE(test::signInThroughBrowser(app.app->auth(), [&] {
        // While the browser is open the card offers to cancel instead.
        busyWhileInBrowser = view->signInContent()->findChild<QAbstractButton*>(QStringLiteral("signInCancel")) &&
                             !view->signInContent()->findChild<AccentButton*>(QStringLiteral("signInButton"));
    }));
    EXPECT_TRUE(busyWhileInBrowser);
    EXPECT_TRUE(view->showsSignedIn());
    EXPECT_EQ(view->height(), 640);
    EXPECT_EQ(view->sizeHint().height(), 640);
    EXPECT_EQ(gate.count(), 1);

    // Signing out replaces the whole column.
    app.signOut();
    EXPECT_FALSE(view->showsSignedIn());
    EXPECT_LT(view->sizeHint().height(), 640);
}

TEST_F(PopoverFrame, CtrlDigitsChooseTabsAndCtrlKOpensTheSearch) {
    signIn();
    auto view = makeView();
    ASSERT_TRUE(view->showsSignedIn());
    EXPECT_EQ(view->tabBar()->ids(), QStringList({"Oru", "Meetings", "Tasks", "Inbox"}));
    using Content = MenuBarRules::TabContent;
    struct Case {
        Qt::Key key;
        QString tab;
        std::optional<QString> pane;
        Content content;
    };
    const std::vector<Case> cases = {
        {Qt::Key_1, "Oru", std::nullopt, Content::Pulse},
        {Qt::Key_3, "Tasks", std::nullopt, Content::Tasks},
        {Qt::Key_4, "Inbox", QStringLiteral("inbox"), Content::CompanionPane},
        {Qt::Key_2, "Meetings", std::nullopt, Content::Meetings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab.toStdString());
        QTest::keyClick(view.get(), c.key, Qt::ControlModifier);
        EXPECT_EQ(workspace().tab(), c.tab);
        EXPECT_EQ(workspace().pane(), c.pane);
        EXPECT_EQ(view->tabContentChoice().content, c.content);
        ASSERT_NE(view->tabContent(), nullptr);
    }
    // The inbox pane carries the mode picker; "work" shows the work queue.
    QTest::keyClick(view.get(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_NE(view->inboxModePicker(), nullptr);
    context->services.defaults.set(QStringLiteral("pemmo.inbox.mode"), QStringLiteral("work"));
    EXPECT_EQ(view->tabContentChoice().content, Content::WorkQueue);

    QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commandBar, (QList<std::pair<bool, bool>>{{true, false}}));

    // A student workspace has no Oru tab: Today answers to Ctrl+1, and Ctrl+4 does nothing.
    workspace().injectStudent(true);
    EXPECT_EQ(view->tabBar()->ids(), QStringList({"Meetings", "Tasks", "Inbox"}));
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(workspace().tab(), QStringLiteral("Meetings"));
    QTest::keyClick(view.get(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(workspace().tab(), QStringLiteral("Meetings"));
}

TEST_F(PopoverFrame, StopIsArmedForThreeSeconds) {
    signIn();
    auto view = makeView();
    RecordingCoordinator& recorder = app.app->recording();
    recorder.setPhase(RecordingCoordinator::Phase::of(PhaseKind::live));
    app.app->activity().publish({CompanionActivity(QStringLiteral("meeting:e1"), CompanionActivity::Kind::Meeting,
                                                   CompanionActivity::Phase::Live, QStringLiteral("Northwind renewal"),
                                                   QStringLiteral("Recording"), QStringLiteral("waveform"), 65)});
    MenuBarActivityRow* row = view->activityRow();
    ASSERT_TRUE(row->isVisible());
    ArmedButton* stop = row->endButton();
    ASSERT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->currentTitle(), QStringLiteral("Stop"));
    EXPECT_TRUE(row->pauseButton()->isVisible());
    EXPECT_EQ(view->tabBar()->badgeText(QStringLiteral("Meetings")), QStringLiteral("•"));

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_TRUE(stop->isArmed());
    EXPECT_EQ(stop->currentTitle(), QStringLiteral("Stop now?"));
    app.clock.advance(std::chrono::milliseconds(2900));
    EXPECT_TRUE(stop->isArmed());
    app.clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(stop->isArmed());
    EXPECT_EQ(recorder.phase().kind(), PhaseKind::live);

    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_NE(recorder.phase().kind(), PhaseKind::live);
}

TEST_F(PopoverFrame, TheAskRowNamesTheBarsShortcutOnlyWhereItWorks) {
    signIn();
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    for (const bool wayland : {false, true}) {
        if (wayland) qputenv("WAYLAND_DISPLAY", "wayland-test");
        else qunsetenv("WAYLAND_DISPLAY");
        auto view = makeView();
        QWidget* shortcut = view->findChild<QWidget*>(QStringLiteral("askShortcut"));
        ASSERT_NE(shortcut, nullptr);
        EXPECT_EQ(shortcut->isVisible(), !wayland);
        QWidget* notice = view->findChild<QWidget*>(QStringLiteral("shortcutNotice"));
        ASSERT_NE(notice, nullptr);
        if (wayland) { EXPECT_FALSE(notice->isVisible()); }
        EXPECT_EQ(CompanionShortcut::currentLabel(app.app->defaults()).isEmpty(), wayland);
    }
    if (saved.isNull()) qunsetenv("WAYLAND_DISPLAY");
    else qputenv("WAYLAND_DISPLAY", saved);
}

TEST_F(PopoverFrame, ACaptureSetUpRequestShowsTodayAndScrollsTheSetUpCardUp) {
    signIn();
    auto view = makeView();
    workspace().setTab(QStringLiteral("Oru"));
    ASSERT_EQ(view->tabContentChoice().content, MenuBarRules::TabContent::Pulse);
    ASSERT_FALSE(app.app->permissions().captureReady());
    app.app->routing().requestCaptureSetup();
    EXPECT_EQ(workspace().tab(), QStringLiteral("Meetings"));
    EXPECT_EQ(workspace().pane(), std::nullopt);
    ASSERT_NE(view->meetingsScroller(), nullptr);

    // The column shows the permissions card, named "setup". Asked again while on Today, with
    // more above the card than the scroller shows, the card comes to the top once more.
    QWidget* setup = view->meetingsColumn()->findChild<QWidget*>(QStringLiteral("setup"));
    ASSERT_NE(setup, nullptr);
    auto* above = new QWidget;
    above->setFixedHeight(900);
    auto* below = new QWidget;
    below->setFixedHeight(900);
    auto* column = static_cast<QVBoxLayout*>(view->meetingsColumn()->layout());
    column->insertWidget(0, above);
    column->addWidget(below);
    view->meetingsScroller()->verticalScrollBar()->setValue(0);
    app.app->routing().requestCaptureSetup();
    QScrollBar* bar = view->meetingsScroller()->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() > 0; }));
    EXPECT_EQ(bar->value(), setup->mapTo(view->meetingsScroller()->widget(), QPoint(0, 0)).y());
}

// A tab's column lies in its scroller's viewport, which has no layout. Qt lays the column out at
// the height it has whenever one of its rows shows or a row's height changes, before the scroller
// measures again on a later turn: the column grows to what its rows need first, so no frame shows
// a row squeezed.
TEST(PopoverColumn, AColumnLaidOutInLessThanItsRowsNeedGrowsFirst) {
    QWidget viewport;
    viewport.resize(300, 100);
    auto* column = new QWidget(&viewport);
    auto* stack = new FittingColumnLayout(column);
    stack->setContentsMargins(10, 10, 10, 10);
    auto* fixed = new QWidget;
    fixed->setFixedHeight(120);
    auto* text = new QLabel(QStringLiteral("A few words that wrap over several lines at the width of a narrow popover "
                                           "column, and a few more so that they take some room."));
    text->setWordWrap(true);
    auto* later = new QWidget;
    later->setFixedHeight(200);
    later->hide();
    for (QWidget* row : {fixed, static_cast<QWidget*>(text), later}) stack->addWidget(row);
    stack->addStretch(1);
    column->resize(300, 60);
    viewport.show();

    const auto expectWhole = [&](const char* moment) {
        SCOPED_TRACE(moment);
        EXPECT_EQ(fixed->height(), 120);
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        if (later->isVisible()) {
            EXPECT_EQ(later->height(), 200);
        }
        EXPECT_GE(column->height(), stack->heightForWidth(column->width()));
    };
    stack->activate();
    expectWhole("laid out at the height it had");
    later->show();
    stack->activate();
    expectWhole("a row shown");
}

// A closed popover's footer follows nothing; it is right as soon as the popover opens again.
TEST_F(PopoverFrame, AClosedPopoversFooterCatchesUpWhenShown) {
    signIn();
    auto view = makeView();
    MenuBarFooter* footer = view->footer();
    workspace().setTab(QStringLiteral("Meetings"));
    const QString meetings = footer->windowButton()->toolTip();
    view->hide();
    workspace().setTab(QStringLiteral("Tasks"));
    EXPECT_EQ(footer->windowButton()->toolTip(), meetings);
    view->show();
    EXPECT_EQ(footer->windowButton()->toolTip(), QStringLiteral("Open tasks in Pemmo"));
}

TEST_F(PopoverFrame, TheFooterOpensTheTabsPageAndItsMoreMenuActs) {
    signIn();
    QStringList pages;
    context->actions.openPage = [&pages](const QString& path, const MenuBarActions::Context&) { pages.append(path); };
    QList<QUrl> browsed;
    context->actions.openInBrowser = [&browsed](const QUrl& url) { browsed.append(url); };
    auto view = makeView();
    MenuBarFooter* footer = view->footer();
    workspace().setTab(QStringLiteral("Tasks"));
    QTest::mouseClick(footer->windowButton(), Qt::LeftButton);
    EXPECT_EQ(pages, QStringList({"/tasks"}));
    EXPECT_EQ(footer->windowButton()->toolTip(), QStringLiteral("Open tasks in Pemmo"));

    auto titles = [footer] {
        footer->rebuildMoreMenu();
        QStringList t;
        for (QAction* action : footer->moreMenu()->actions()) t.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return t;
    };
    auto trigger = [footer](const QString& title) {
        for (QAction* action : footer->moreMenu()->actions())
            if (action->text() == title) action->trigger();
    };
    EXPECT_EQ(titles(), QStringList({"Start a quick recording", "-", "Take a sample tour", "Open Pemmo in browser", "-",
                                     "Sign out", "Quit Pemmo"}));
    trigger(QStringLiteral("Open Pemmo in browser"));
    EXPECT_EQ(browsed, QList<QUrl>({app.app->environment().appBase}));
    // The tour opens on Today, in the Meetings column's welcome card.
    trigger(QStringLiteral("Take a sample tour"));
    EXPECT_EQ(workspace().tab(), QStringLiteral("Meetings"));
    auto* column = qobject_cast<MeetingsTabColumn*>(view->meetingsColumn());
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->showsTour());
    // A quick recording without permissions asks for the set-up and stays on Today.
    workspace().setTab(QStringLiteral("Oru"));
    trigger(QStringLiteral("Start a quick recording"));
    EXPECT_TRUE(app.app->captureSetupRequested());
    EXPECT_EQ(workspace().tab(), QStringLiteral("Meetings"));

    // While a capture runs there is no quick recording.
    app.app->recording().setPhase(RecordingCoordinator::Phase::of(PhaseKind::live));
    EXPECT_EQ(titles().first(), QStringLiteral("Take a sample tour"));
}

TEST_F(PopoverFrame, TheRoutesThePopoverTakes) {
    signIn();
    // A contact found by search opens its record in the pane.
    const auto row = CompanionRow::fromJson(JSONValue::object(
        {{"id", JSONValue(QStringLiteral("contact-1"))}, {"type", JSONValue(QStringLiteral("contact"))},
         {"title", JSONValue(QStringLiteral("Sam Northwind"))}}));
    ASSERT_TRUE(row);
    context->actions.openRecord(*row);
    ASSERT_TRUE(workspace().customerRecord());
    EXPECT_EQ(workspace().customerRecord()->id, QStringLiteral("contact-1"));
    ASSERT_TRUE(test::waitUntil([&] { return !workspace().customer()["record"].isNull(); }));

    // "Review" opens the meeting's review; the task list's meeting link opens its page.
    QList<CockpitDestination> shown;
    app.app->routing().hooks.showWorkspace = [&shown](const CockpitDestination& d) { shown.append(d); };
    context->actions.openMeeting(QStringLiteral("evt-1"), true);
    context->actions.openMeeting(QStringLiteral("evt-2"), false);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], CockpitDestination::meeting(QStringLiteral("evt-1"), false, true));
    EXPECT_EQ(shown[1], CockpitDestination::meeting(QStringLiteral("evt-2"), false, false));

    // A link opens its path and query as a page.
    context->actions.openDeepLink(QUrl(QStringLiteral("/sales-pipeline?stage=won")));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2], CockpitDestination::page(QStringLiteral("/sales-pipeline"), {{QStringLiteral("stage"), QStringLiteral("won")}}));
}

} // namespace
} // namespace pemmo

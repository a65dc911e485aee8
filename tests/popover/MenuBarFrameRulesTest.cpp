// What the popover's frame decides, as tables: the tabs and the tab area's content, the tab
// bar's selection and badges, the activity controls, the command row, the status line, the window
// link and the More menu, the stored settings.
#include <gtest/gtest.h>

#include "popover/MenuBarRules.h"
#include "popover/MenuBarState.h"
#include "popover/MenuBarView.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace MenuBarRules;
using Content = TabContent;

class FrameRules : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(FrameRules, TabsAndTheirTitles) {
    EXPECT_EQ(tabIds(false), QStringList({"Oru", "Meetings", "Tasks", "Inbox"}));
    EXPECT_EQ(tabIds(true), QStringList({"Meetings", "Tasks", "Inbox"}));
    const std::vector<std::pair<QString, QString>> titles = {
        {"Oru", "Oru"}, {"Meetings", "Today"}, {"Tasks", "Tasks"}, {"Inbox", "Inbox"}, {"Calendar", "Inbox"}, {"", "Inbox"}};
    for (const auto& [id, title] : titles) EXPECT_EQ(MenuBarView::tabTitle(id), title) << id.toStdString();
    // The digit of the shortcut and the tooltip naming it: the student bar's first tab is Ctrl+1.
    EXPECT_EQ(tabHelp(QStringLiteral("Today"), 1), QStringLiteral("Today (Ctrl+2)"));
    EXPECT_EQ(tabShortcutDigit(0), 1);
    EXPECT_EQ(tabShortcutDigit(3), 4);
    EXPECT_EQ(tabShortcutDigit(5), 4);
}

TEST_F(FrameRules, ContentByPaneTabInboxModeAndStudent) {
    const std::optional<QString> none;
    const std::optional<QString> inbox = QStringLiteral("inbox");
    const std::optional<QString> search = QStringLiteral("search");
    struct Case {
        const char* name;
        std::optional<QString> pane;
        QString tab;
        QString mode;
        bool student;
        TabContentChoice expected;
    };
    const std::vector<Case> cases = {
        {"inbox pane, work", inbox, "Inbox", "work", false, {Content::WorkQueue, true, false}},
        {"inbox pane, updates", inbox, "Inbox", "updates", false, {Content::CompanionPane, true, false}},
        {"inbox pane, a mode that is neither", inbox, "Inbox", "bogus", false, {Content::CompanionPane, true, false}},
        {"inbox pane, student: no picker", inbox, "Inbox", "work", true, {Content::CompanionPane, false, false}},
        {"another pane whatever the tab", search, "Tasks", "work", false, {Content::CompanionPane, false, true}},
        {"Oru", none, "Oru", "updates", false, {Content::Pulse}},
        {"Tasks", none, "Tasks", "updates", false, {Content::Tasks}},
        {"Inbox with the pane cleared", none, "Inbox", "updates", false, {Content::InboxPlaceholder}},
        {"Meetings", none, "Meetings", "updates", false, {Content::Meetings}},
        {"a tab outside the list", none, "Calendar", "updates", false, {Content::Meetings}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabContent(c.pane, c.tab, c.mode, c.student), c.expected);
    }
    EXPECT_EQ(contentKey(QStringLiteral("Inbox"), inbox, QStringLiteral("work")), QStringLiteral("Inbox|inbox|work"));
    EXPECT_EQ(contentKey(QStringLiteral("Oru"), none, QStringLiteral("updates")), QStringLiteral("Oru||updates"));
    EXPECT_TRUE(selectsInboxPane(QStringLiteral("Inbox"), none));
    EXPECT_FALSE(selectsInboxPane(QStringLiteral("Inbox"), search));
    EXPECT_FALSE(selectsInboxPane(QStringLiteral("Tasks"), none));
    EXPECT_EQ(inboxWorkLabel(0, 0), QStringLiteral("Work"));
    EXPECT_EQ(inboxWorkLabel(2, 1), QStringLiteral("Work · 3"));
}

TEST_F(FrameRules, SelectingATab) {
    EXPECT_EQ(selectTab(QStringLiteral("Inbox")), (TabSelection{"Inbox", QStringLiteral("inbox"), false}));
    EXPECT_EQ(selectTab(QStringLiteral("Tasks")), (TabSelection{"Tasks", std::nullopt, false}));
    EXPECT_EQ(selectTab(QStringLiteral("Oru")), (TabSelection{"Oru", std::nullopt, true}));
}

TEST_F(FrameRules, BadgesAndWhatTheyRead) {
    using K = TabBadge::Kind;
    struct Case {
        const char* name;
        QString id;
        PhaseKind phase;
        int decisions;
        qint64 unread;
        TabBadge badge;
        std::optional<QString> value;
        QString text;
    };
    const std::vector<Case> cases = {
        {"live dot", "Meetings", PhaseKind::live, 0, 0, {K::LiveDot, 0}, QStringLiteral("Recording"), ""},
        {"connecting is no live dot", "Meetings", PhaseKind::connecting, 0, 0, {}, std::nullopt, ""},
        {"no decisions", "Oru", PhaseKind::idle, 0, 5, {}, std::nullopt, ""},
        {"decisions", "Oru", PhaseKind::idle, 2, 0, {K::Count, 2}, QStringLiteral("2 decisions waiting"), "2"},
        {"99 unread", "Inbox", PhaseKind::idle, 0, 99, {K::Count, 99}, QStringLiteral("99 unread"), "99"},
        {"100 unread", "Inbox", PhaseKind::idle, 0, 100, {K::Count, 100}, QStringLiteral("100 unread"), "99+"},
        {"Tasks has none", "Tasks", PhaseKind::live, 3, 3, {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabBadge(c.id, c.phase, c.decisions, c.unread), c.badge);
        EXPECT_EQ(tabBadgeValue(c.id, c.phase, c.decisions, c.unread), c.value);
        if (c.badge.kind == K::Count) {
            EXPECT_EQ(MenuBarView::countBadgeText(c.badge.count), c.text);
        }
    }
    EXPECT_EQ(MenuBarView::countBadgeText(0), QString());
    EXPECT_EQ(MenuBarView::countBadgeText(12345), QStringLiteral("99+"));
}

TEST_F(FrameRules, ActivityControlsByPhaseMethodAndKind) {
    struct Case {
        const char* name;
        bool meeting;
        PhaseKind phase;
        bool notetaker;
        bool pause, end, cancel;
        QString endTitle;
    };
    const std::vector<Case> cases = {
        {"live on this computer", true, PhaseKind::live, false, true, true, false, "Stop"},
        {"live notetaker", true, PhaseKind::live, true, true, true, false, "End"},
        {"connecting: end, no pause", true, PhaseKind::connecting, false, false, true, false, "Stop"},
        {"notetaker waiting to be let in", true, PhaseKind::waiting, true, false, false, true, ""},
        {"preparing", true, PhaseKind::preparing, false, false, false, false, ""},
        {"finalizing", true, PhaseKind::finalizing, false, false, false, false, ""},
        {"done", true, PhaseKind::done, false, false, false, false, ""},
        {"a call, even while live", false, PhaseKind::live, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ActivityControls controls = activityControls(c.meeting, c.phase, c.notetaker);
        EXPECT_EQ(controls.pause, c.pause);
        EXPECT_EQ(controls.end, c.end);
        EXPECT_EQ(controls.cancel, c.cancel);
        EXPECT_EQ(controls.endTitle, c.endTitle);
    }
    EXPECT_EQ(activityControls(true, PhaseKind::live, true).endArmedTitle, QStringLiteral("End now?"));
    EXPECT_EQ(activityControls(true, PhaseKind::live, true).endHelp, QStringLiteral("End & review"));
    EXPECT_EQ(activityControls(true, PhaseKind::live, false).endArmedTitle, QStringLiteral("Stop now?"));
    EXPECT_EQ(activityControls(true, PhaseKind::live, false).endHelp, QStringLiteral("Stop & save"));
}

TEST_F(FrameRules, NoticeAndChatChip) {
    EXPECT_TRUE(showsShortcutNotice(true, QStringLiteral("Ctrl+Alt+V")));
    EXPECT_FALSE(showsShortcutNotice(true, QString())); // the shortcut is off
    EXPECT_FALSE(showsShortcutNotice(false, QStringLiteral("Ctrl+Alt+V")));
    EXPECT_EQ(shortcutNoticeText(QStringLiteral("Ctrl+Alt+V")),
              QStringLiteral("The Oru bar now opens with Ctrl+Alt+V. Ctrl+Shift+V pastes without formatting again."));
    EXPECT_EQ(chatChipText(0), std::nullopt);
    EXPECT_EQ(chatChipText(1), QStringLiteral("1 new message"));
    EXPECT_EQ(chatChipText(2), QStringLiteral("2 new messages"));
}

TEST_F(FrameRules, StatusLineByTab) {
    const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    const QDateTime fiveAgo = now.addSecs(-300);
    auto with = [&](const QString& tab, const std::function<void(StatusInputs&)>& adjust) {
        StatusInputs in;
        in.tab = tab;
        in.now = now;
        adjust(in);
        return statusLine(in);
    };
    struct Case {
        const char* name;
        std::optional<StatusLine> line;
        std::optional<StatusLine> expected;
    };
    const std::vector<Case> cases = {
        {"Oru looking", with("Oru", [](auto& in) { in.pulseRefreshing = true; }), StatusLine{"Oru is looking right now…"}},
        {"Oru never looked", with("Oru", [](auto&) {}), StatusLine{"Oru Pulse"}},
        {"Oru looked", with("Oru", [&](auto& in) { in.pulseLastRefreshAt = fiveAgo; }), StatusLine{"Oru last looked 5 min ago"}},
        {"first task load", with("Tasks", [](auto& in) { in.tasksLoading = true; }), StatusLine{"Syncing tasks…"}},
        {"refreshing after a load", with("Tasks", [&](auto& in) {
             in.tasksLoading = in.tasksLoaded = true;
             in.tasksLastRefreshed = fiveAgo;
         }), StatusLine{"Updated 5 min ago"}},
        {"a failed load after a good one", with("Tasks", [&](auto& in) {
             in.tasksLoaded = true;
             in.tasksLastRefreshed = fiveAgo;
             in.tasksError = QStringLiteral("offline");
         }), StatusLine{"Couldn’t sync tasks"}},
        {"tasks never loaded", with("Tasks", [](auto&) {}), StatusLine{"Your Pemmo tasks"}},
        {"inbox live", with("Inbox", [](auto& in) { in.chatConnected = true; }), StatusLine{"Live · updates arrive as they happen"}},
        {"inbox reconnecting", with("Inbox", [](auto&) {}), StatusLine{"Reconnecting…"}},
        {"calendar failed", with("Meetings", [&](auto& in) {
             in.calendarError = QStringLiteral("x");
             in.calendarLastRefreshed = fiveAgo;
         }), StatusLine{"Calendar not updated", true}},
        {"calendar loaded", with("Meetings", [&](auto& in) { in.calendarLastRefreshed = fiveAgo; }), StatusLine{"Updated 5 min ago"}},
        {"nothing loaded yet: no line", with("Meetings", [](auto&) {}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, c.expected);
    }
}

TEST_F(FrameRules, WindowLinkAndMoreMenu) {
    EXPECT_EQ(windowLink("Oru", PhaseKind::live), (WindowLink{"Open Oru Pulse in Pemmo", QStringLiteral("/oru-pulse")}));
    EXPECT_EQ(windowLink("Tasks", PhaseKind::idle), (WindowLink{"Open tasks in Pemmo", QStringLiteral("/tasks")}));
    EXPECT_EQ(windowLink("Inbox", PhaseKind::idle), (WindowLink{"Open notifications in Pemmo", QStringLiteral("/notifications")}));
    for (PhaseKind running : {PhaseKind::preparing, PhaseKind::waiting, PhaseKind::connecting, PhaseKind::live,
                              PhaseKind::stopping, PhaseKind::finalizing})
        EXPECT_EQ(windowLink("Meetings", running), (WindowLink{"Open Pemmo window", std::nullopt}));
    for (PhaseKind settled : {PhaseKind::idle, PhaseKind::done, PhaseKind::failed})
        EXPECT_EQ(windowLink("Meetings", settled), (WindowLink{"Open Pemmo window", QStringLiteral("/dashboard")}));

    using M = MoreItem;
    EXPECT_EQ(moreItems(PhaseKind::idle),
              (QList<M>{M::QuickRecording, M::Divider, M::SampleTour, M::OpenInBrowser, M::Divider, M::SignOut, M::Quit}));
    // While a capture runs: no quick recording and no divider above the tour.
    EXPECT_EQ(moreItems(PhaseKind::live), (QList<M>{M::SampleTour, M::OpenInBrowser, M::Divider, M::SignOut, M::Quit}));
}

TEST_F(FrameRules, StoredSettingsAndTheirDefaults) {
    test::TempDefaults defaults;
    MenuBarState state(*defaults);
    EXPECT_EQ(state.inboxMode(), QStringLiteral("updates"));
    EXPECT_FALSE(state.welcomeDismissed());
    EXPECT_FALSE(state.notificationsPromptDismissed());
    int changes = 0;
    QObject::connect(&state, &MenuBarState::changed, [&changes] { ++changes; });
    // A value written by anyone under the key is seen at once.
    defaults->set(QStringLiteral("pemmo.inbox.mode"), QStringLiteral("work"));
    state.setWelcomeDismissed(true);
    state.setNotificationsPromptDismissed(true);
    EXPECT_EQ(state.inboxMode(), QStringLiteral("work"));
    EXPECT_TRUE(defaults->boolean(QStringLiteral("pemmo.menuBarWelcomeDismissed")).value_or(false));
    EXPECT_TRUE(defaults->boolean(QStringLiteral("pemmo.notificationsPrompt.dismissed")).value_or(false));
    EXPECT_EQ(changes, 3);
    // Removing the keys brings the defaults back.
    for (const char* key : {"pemmo.inbox.mode", "pemmo.menuBarWelcomeDismissed", "pemmo.notificationsPrompt.dismissed"})
        defaults->remove(QString::fromLatin1(key));
    EXPECT_EQ(state.inboxMode(), QStringLiteral("updates"));
    EXPECT_FALSE(state.welcomeDismissed());
    EXPECT_FALSE(state.notificationsPromptDismissed());
}

} // namespace
} // namespace pemmo

// The workspace sidebar and its rows, built offscreen on a navigation model over temporary user
// defaults: the texts rows derive, their menus and actions, hover, the recents section and the
// minute tick on a manual clock.
#include <gtest/gtest.h>

#include <QKeySequence>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimeZone>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "foundation/Formatting.h"
#include "ui/FrameClock.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceNavigation.h"
#include "workspace/views/RecentRow.h"
#include "workspace/views/SidebarHeader.h"
#include "workspace/views/SidebarRow.h"
#include "workspace/views/WorkspaceSidebar.h"
#include "ui/LiteralText.h"

namespace pemmo {
namespace {

using Recent = WorkspaceNavigation::Recent;
using std::nullopt;

const QDateTime kNow(QDate(2026, 3, 12), QTime(15, 0), QTimeZone::utc());

Recent sampleRecent(std::optional<QString> title, std::optional<QString> record, QString section = QStringLiteral("Accounts")) {
    Recent recent;
    recent.id = QStringLiteral("/accounts/42");
    recent.path = QStringLiteral("/accounts/42?tab=notes");
    recent.title = std::move(title);
    recent.section = std::move(section);
    recent.symbol = QStringLiteral("building.2");
    recent.record = std::move(record);
    recent.visitedAt = kNow.addSecs(-300);
    return recent;
}

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    // What the menu shows, and no item that a key of its own would choose.
    for (QAction* action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("--") : shownMnemonicText(action->text()));
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
    }
    return texts;
}

void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Receives what the desktop would open in the browser.
class BrowserSpy final : public QObject {
    Q_OBJECT
public:
    BrowserSpy() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserSpy() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(RecentRowTexts, RelativeTimes) {
    const std::vector<std::pair<qint64, QString>> rows{
        {0, "Just now"},    {30, "Just now"},    {59, "Just now"},  {60, "1m"},       {3599, "59m"},
        {3600, "1h"},       {86399, "23h"},      {86400, "1d"},     {604799, "6d"},   {-120, "Just now"},
    };
    for (const auto& [seconds, text] : rows) {
        EXPECT_EQ(RecentRow::relativeTime(kNow.addSecs(-seconds), kNow), text) << seconds;
    }
    const QDateTime weekAgo = kNow.addSecs(-604800);
    EXPECT_EQ(RecentRow::relativeTime(weekAgo, kNow), formatMonthDay(weekAgo));
}

TEST(RecentRowTexts, TitleSubtitleAndToolTip) {
    struct Row {
        Recent recent;
        QString title;
        QString subtitle;
        QString toolTip;
    };
    const std::vector<Row> rows{
        {sampleRecent(QStringLiteral("Acme"), QStringLiteral("Account")), "Acme", QStringLiteral("Accounts \u00B7 5m"),
         QStringLiteral("Acme \u2014 Accounts")},
        {sampleRecent(nullopt, QStringLiteral("Account")), "Account", QStringLiteral("Accounts \u00B7 5m"), "Accounts"},
        // The section twice would repeat: the time stands alone.
        {sampleRecent(nullopt, nullopt, QStringLiteral("Calls")), "Calls", "5m", "Calls"},
        {sampleRecent(QStringLiteral("Accounts"), nullopt), "Accounts", "5m", QStringLiteral("Accounts \u2014 Accounts")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecentRow::displayTitle(row.recent), row.title);
        EXPECT_EQ(RecentRow::subtitle(row.recent, kNow), row.subtitle);
        EXPECT_EQ(RecentRow::toolTipFor(row.recent), row.toolTip);
    }
}

TEST(SidebarRows, TitlesFromPagesShowAsPlainTooltips) {
    // A page's "navigate" title is the recent row's tooltip: markup in it is text.
    const QString title = QStringLiteral("<h1 style='font-size:90px'>Deal</h1><a href='https://evil.test'>open</a>");
    const auto shown = [](QWidget* row) {
        row->resize(200, 40);
        row->show();
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(row, &event);
        QTextDocument document;
        document.setHtml(QToolTip::text());
        QToolTip::hideText();
        return document.toPlainText().replace(QChar::Nbsp, u' ');
    };
    RecentRow recent(sampleRecent(title, nullopt), kNow, false, ThemePalette{}, nullopt, {});
    EXPECT_EQ(shown(&recent), RecentRow::toolTipFor(recent.recent()));
    SidebarRow place(title, QStringLiteral("house"), false, false, ThemePalette{}, nullopt, {}, {});
    EXPECT_EQ(shown(&place), title);
}

TEST(SidebarRows, MenusActionsAndLinks) {
    BrowserSpy browser;
    int opened = 0, newWindows = 0;
    const QUrl link(QStringLiteral("https://app.pemmo.test/accounts"));
    SidebarRow linked(QStringLiteral("Accounts"), QStringLiteral("building.2"), false, false, ThemePalette{}, link,
                      [&] { ++newWindows; }, [&] { ++opened; });
    std::unique_ptr<QMenu> menu(linked.buildContextMenu());
    EXPECT_EQ(menuTexts(menu.get()), (QStringList{"Open Accounts", "Open in new window", "--", "Copy link", "Open in browser"}));
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(newWindows, 1);

    // "Copy link" replaces whatever the clipboard held, a picture included.
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    menu->actions()[3]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link.toString());
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
    menu->actions()[4]->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>{link});

    // Without a link: no link entries and no divider. Unset closures do nothing.
    SidebarRow plain(QStringLiteral("Today"), QStringLiteral("sun.max"), false, false, ThemePalette{}, nullopt, nullptr, nullptr);
    std::unique_ptr<QMenu> plainMenu(plain.buildContextMenu());
    EXPECT_EQ(menuTexts(plainMenu.get()), (QStringList{"Open Today", "Open in new window"}));
    plainMenu->actions()[0]->trigger();
    plain.click();

    Recent recent = sampleRecent(QStringLiteral("Acme"), QStringLiteral("Account"));
    int removed = 0, cleared = 0;
    RecentRow::Actions actions;
    actions.onRemove = [&] { ++removed; };
    actions.onClearAll = [&] { ++cleared; };
    RecentRow withLink(recent, kNow, false, ThemePalette{}, link, actions);
    std::unique_ptr<QMenu> recentMenu(withLink.buildContextMenu());
    EXPECT_EQ(menuTexts(recentMenu.get()), (QStringList{"Open Acme", "Open in new window", "Copy link", "Open in browser", "--",
                                                        "Remove from Recent", "Clear recent pages"}));
    recentMenu->actions()[5]->trigger();
    recentMenu->actions()[6]->trigger();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(cleared, 1);
    RecentRow withoutLink(recent, kNow, false, ThemePalette{}, nullopt, {});
    std::unique_ptr<QMenu> shortMenu(withoutLink.buildContextMenu());
    EXPECT_EQ(menuTexts(shortMenu.get()),
              (QStringList{"Open Acme", "Open in new window", "--", "Remove from Recent", "Clear recent pages"}));
    for (QAction* action : shortMenu->actions()) action->trigger();
}

TEST(SidebarRows, HoverHighlightAndRemoveButton) {
    for (const bool reduceMotion : {true, false}) {
        ViewEnvironment environment;
        environment.setReduceMotion(reduceMotion);
        QWidget host;
        ViewEnvironment::setFor(&host, &environment);
        int removed = 0;
        RecentRow::Actions actions;
        actions.onRemove = [&] { ++removed; };
        auto* row = new RecentRow(sampleRecent(nullopt, QStringLiteral("Account")), kNow, false, ThemePalette{}, nullopt, actions, &host);
        row->resize(204, 44);
        host.show();
        EXPECT_FALSE(row->removeButton()->isVisible());
        hover(row, true);
        EXPECT_TRUE(row->removeButton()->isVisible());
        if (reduceMotion) EXPECT_DOUBLE_EQ(row->highlightOpacity(), 0.055);
        else EXPECT_TRUE(test::waitUntil([&] { return row->highlightOpacity() == 0.055; }));
        row->removeButton()->click();
        EXPECT_EQ(removed, 1);
        hover(row, false);
        // Gone at once without motion, after its fade otherwise.
        if (reduceMotion) { EXPECT_FALSE(row->removeButton()->isVisible()); }
        EXPECT_TRUE(test::waitUntil([&] { return !row->removeButton()->isVisible(); }));
        EXPECT_DOUBLE_EQ(row->highlightOpacity(), 0.0);
        ViewEnvironment::setFor(&host, nullptr);
    }
    // A selected row keeps its highlight, hovered or not.
    SidebarRow selected(QStringLiteral("Tasks"), QStringLiteral("checkmark.circle"), false, true, ThemePalette{}, nullopt, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(selected.highlightOpacity(), 0.1);
    hover(&selected, true);
    EXPECT_DOUBLE_EQ(selected.highlightOpacity(), 0.1);
    EXPECT_TRUE(selected.isChecked());
    selected.click();
    EXPECT_TRUE(selected.isChecked());
}

class WorkspaceSidebarTest : public ::testing::Test {
protected:
    WorkspaceSidebarTest() : navigation(*defaults) {
        navigation.loadRecents(QStringLiteral("u.w"));
        navigation.setLinkBase(QUrl(QStringLiteral("https://app.pemmo.test")));
        environment.setReduceMotion(true);
    }
    std::unique_ptr<WorkspaceSidebar> makeSidebar() {
        auto sidebar = std::make_unique<WorkspaceSidebar>(navigation, clock);
        ViewEnvironment::setFor(sidebar.get(), &environment);
        sidebar->resize(WorkspaceSidebar::kWidth, 720);
        sidebar->show();
        return sidebar;
    }
    SidebarRow* row(WorkspaceSidebar& sidebar, const QString& id) {
        for (SidebarRow* candidate : sidebar.destinationRows()) {
            if (candidate->property("destination").toString() == id) return candidate;
        }
        return nullptr;
    }
    test::TempDefaults defaults;
    test::ManualClock clock{kNow};
    ViewEnvironment environment;
    WorkspaceNavigation navigation;
};

TEST_F(WorkspaceSidebarTest, PlacesFollowTheFlagsAndThePath) {
    auto sidebar = makeSidebar();
    EXPECT_EQ(sidebar->destinationGroupCount(), 3);
    EXPECT_EQ(sidebar->destinationRows().size(), 8);
    EXPECT_FALSE(row(*sidebar, QStringLiteral("/leads-inbox")));

    navigation.setLeadsVisible(true);
    navigation.record(QStringLiteral("/leads-admin/7"), QString(), nullopt, nullopt, kNow);
    ASSERT_TRUE(row(*sidebar, QStringLiteral("/leads-inbox")));
    EXPECT_TRUE(row(*sidebar, QStringLiteral("/leads-inbox"))->isSelected());

    navigation.record(QStringLiteral("/oru-pulse"), QString(), nullopt, nullopt, kNow);
    SidebarRow* pulse = row(*sidebar, QStringLiteral("/oru-pulse"));
    EXPECT_TRUE(pulse->showsOrb() && pulse->isSelected());
    EXPECT_FALSE(row(*sidebar, QStringLiteral("/leads-inbox"))->isSelected());
    EXPECT_EQ(pulse->link(), QUrl(QStringLiteral("https://app.pemmo.test/oru-pulse")));

    navigation.setStudent(true);
    EXPECT_EQ(sidebar->destinationGroupCount(), 2);
    EXPECT_TRUE(row(*sidebar, QStringLiteral("/library")));
    EXPECT_FALSE(row(*sidebar, QStringLiteral("/oru-pulse")));

    EXPECT_FALSE(sidebar->returnToMeetButton()->isVisibleTo(sidebar.get()));
    navigation.setInMeet(true);
    EXPECT_TRUE(sidebar->returnToMeetButton()->isVisibleTo(sidebar.get()));
}

TEST_F(WorkspaceSidebarTest, HooksRunAndUnsetHooksDoNothing) {
    auto sidebar = makeSidebar();
    navigation.setInMeet(true);
    navigation.record(QStringLiteral("/accounts/42?tab=notes#activity"), QStringLiteral("Acme"), nullopt, nullopt, kNow);
    // Nothing set: every control is inert.
    row(*sidebar, QStringLiteral("/tasks"))->click();
    sidebar->recentRows().first()->click();
    sidebar->searchField()->click();
    sidebar->returnToMeetButton()->click();
    std::unique_ptr<QMenu> inert(sidebar->accountMenu()->buildMenu());
    for (QAction* action : inert->actions()) action->trigger();

    QStringList opened, newWindows;
    int commands = 0, settings = 0;
    navigation.open = [&](const QString& path) { opened.append(path); };
    navigation.openInNewWindow = [&](const QString& path) { newWindows.append(path); };
    navigation.command = [&] { ++commands; };
    navigation.settings = [&] { ++settings; };
    row(*sidebar, QStringLiteral("/tasks"))->click();
    sidebar->recentRows().first()->click();
    sidebar->searchField()->click();
    // Without its own hook, "Return to Meet" opens the messages.
    sidebar->returnToMeetButton()->click();
    EXPECT_EQ(opened, (QStringList{"/tasks", "/accounts/42?tab=notes#activity", "/chat"}));
    EXPECT_EQ(commands, 1);

    std::unique_ptr<QMenu> menu(sidebar->accountMenu()->buildMenu());
    EXPECT_EQ(menuTexts(menu.get()), (QStringList{"", "--", "Settings for this computer…", "Account & workspace…",
                                                  "Open this page in a new window"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->actions()[2]->trigger();
    menu->actions()[3]->trigger();
    // The page shown when the item is chosen.
    navigation.record(QStringLiteral("/mac/dialer"), QString(), nullopt, nullopt, kNow);
    menu->actions()[4]->trigger();
    navigation.record(QStringLiteral("/tasks"), QString(), nullopt, nullopt, kNow);
    menu->actions()[4]->trigger();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(opened.last(), QStringLiteral("/settings"));
    EXPECT_EQ(newWindows, (QStringList{"/dashboard", "/tasks"}));

    int meets = 0;
    navigation.returnToMeet = [&] { ++meets; };
    sidebar->returnToMeetButton()->click();
    EXPECT_EQ(meets, 1);
    EXPECT_EQ(opened.size(), 4);
}

TEST_F(WorkspaceSidebarTest, AccountLabel) {
    auto sidebar = makeSidebar();
    EXPECT_EQ(sidebar->accountMenu()->workspaceLine(), QStringLiteral("Workspace"));
    navigation.setWorkspaceName(QStringLiteral("Acme Field Sales"));
    navigation.setAccountName(QStringLiteral("ana@acme.test"));
    EXPECT_EQ(sidebar->accountMenu()->workspaceLine(), QStringLiteral("Acme Field Sales"));
    std::unique_ptr<QMenu> menu(sidebar->accountMenu()->buildMenu());
    EXPECT_EQ(menuTexts(menu.get()).first(), QStringLiteral("ana@acme.test"));
    // An account's own "&" is shown.
    navigation.setAccountName(QStringLiteral("R&D Team"));
    menu.reset(sidebar->accountMenu()->buildMenu());
    EXPECT_EQ(menuTexts(menu.get()).first(), QStringLiteral("R&D Team"));
}

TEST_F(WorkspaceSidebarTest, RecentsSectionClearAndTick) {
    auto sidebar = makeSidebar();
    EXPECT_FALSE(sidebar->recentsSection()->isVisibleTo(sidebar.get()));

    navigation.record(QStringLiteral("/accounts/42"), QStringLiteral("Acme"), nullopt, nullopt, clock.now());
    navigation.record(QStringLiteral("/calls"), QString(), nullopt, nullopt, clock.now());
    ASSERT_TRUE(sidebar->recentsSection()->isVisibleTo(sidebar.get()));
    QList<RecentRow*> rows = sidebar->recentRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->recent().id, QStringLiteral("/calls"));
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_FALSE(rows[1]->isSelected());
    EXPECT_EQ(RecentRow::subtitle(rows[1]->recent(), rows[1]->now()), QStringLiteral("Accounts \u00B7 Just now"));

    // The minute tick moves the times along with nothing else changing.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(RecentRow::subtitle(rows[1]->recent(), rows[1]->now()), QStringLiteral("Accounts \u00B7 1m"));
    EXPECT_TRUE(rows[1]->accessibleName().endsWith(QStringLiteral("1m")));

    // "Clear" keeps its place but is hidden until the pointer is over the section.
    EXPECT_TRUE(sidebar->clearButton()->isHidden());
    hover(sidebar->recentsSection(), true);
    EXPECT_TRUE(sidebar->hoveringRecents());
    EXPECT_FALSE(sidebar->clearButton()->isHidden());
    hover(sidebar->recentsSection(), false);
    EXPECT_TRUE(sidebar->clearButton()->isHidden());

    // Removing one leaves the other; clearing removes the section.
    std::unique_ptr<QMenu> callsMenu(rows[0]->buildContextMenu());
    ASSERT_EQ(callsMenu->actions().at(5)->text(), QStringLiteral("Remove from Recent"));
    callsMenu->actions().at(5)->trigger();
    ASSERT_EQ(sidebar->recentRows().size(), 1);
    EXPECT_EQ(sidebar->recentRows().first()->recent().id, QStringLiteral("/accounts/42"));
    hover(sidebar->recentsSection(), true);
    sidebar->clearButton()->click();
    EXPECT_TRUE(navigation.recents().isEmpty());
    EXPECT_FALSE(sidebar->recentsSection()->isVisibleTo(sidebar.get()));
}

TEST_F(WorkspaceSidebarTest, TheLastRowFadesOutWithItsSection) {
    environment.setReduceMotion(false);
    auto sidebar = makeSidebar();
    navigation.record(QStringLiteral("/calls"), QString(), nullopt, nullopt, clock.now());
    navigation.record(QStringLiteral("/accounts/42"), QString(), nullopt, nullopt, clock.now());
    navigation.removeRecent(QStringLiteral("/calls"));
    navigation.removeRecent(QStringLiteral("/accounts/42"));
    // Gone from the list at once; on screen until their fade ends, and the section with them.
    EXPECT_TRUE(sidebar->recentRows().isEmpty());
    EXPECT_TRUE(sidebar->recentsSection()->isVisibleTo(sidebar.get()));
    EXPECT_TRUE(test::waitUntil([&] { return !sidebar->recentsSection()->isVisibleTo(sidebar.get()); }));
    // A page visited again comes back as a new row.
    navigation.record(QStringLiteral("/calls"), QString(), nullopt, nullopt, clock.now());
    EXPECT_TRUE(sidebar->recentsSection()->isVisibleTo(sidebar.get()));
    ASSERT_EQ(sidebar->recentRows().size(), 1);
}

TEST_F(WorkspaceSidebarTest, AVisitedAgainPageSlidesToTheTop) {
    struct FixedFrames {
        FixedFrames() { FrameClock::fix(100); }
        ~FixedFrames() { FrameClock::release(); }
    } frames;
    environment.setReduceMotion(false);
    auto sidebar = makeSidebar();
    for (const QString& path : {QStringLiteral("/calls"), QStringLiteral("/reports/q3"), QStringLiteral("/accounts/42")})
        navigation.record(path, QString(), nullopt, nullopt, clock.now());
    FrameClock::fix(101); // the pushes of the entries are over
    const QList<RecentRow*> before = sidebar->recentRows();
    ASSERT_EQ(before.size(), 3);
    RecentRow* calls = before[2];
    RecentRow* accounts = before[0];
    RecentRow* reports = before[1];
    const qreal step = sidebar->recentRowTop(reports);
    ASSERT_GT(step, 0);
    EXPECT_EQ(sidebar->recentRowTop(calls), 2 * step);

    // Visited again: the same row (keyed on the page's id) leads the list but starts where it was,
    // and moves up through the places between while the others move down.
    navigation.record(QStringLiteral("/calls"), QString(), nullopt, nullopt, clock.now());
    ASSERT_EQ(sidebar->recentRows(), (QList<RecentRow*>{calls, accounts, reports}));
    EXPECT_EQ(sidebar->recentRowTop(calls), 2 * step);
    EXPECT_EQ(calls->y(), 2 * step);
    EXPECT_EQ(sidebar->recentRowTop(accounts), 0);
    qreal last = 2 * step;
    for (const double t : {0.05, 0.1, 0.15}) {
        FrameClock::fix(101 + t);
        const qreal top = sidebar->recentRowTop(calls);
        EXPECT_LT(top, last) << t;
        EXPECT_GT(top, 0) << t;
        EXPECT_GT(sidebar->recentRowTop(accounts), 0) << t;
        EXPECT_LT(sidebar->recentRowTop(accounts), step) << t;
        last = top;
    }
    // After 0.2 s every row is at its new place.
    FrameClock::fix(101.2);
    EXPECT_EQ(sidebar->recentRowTop(calls), 0);
    EXPECT_EQ(sidebar->recentRowTop(accounts), step);
    EXPECT_EQ(sidebar->recentRowTop(reports), 2 * step);

    // Under Reduce Motion the rows jump.
    environment.setReduceMotion(true);
    navigation.record(QStringLiteral("/reports/q3"), QString(), nullopt, nullopt, clock.now());
    ASSERT_EQ(sidebar->recentRows(), (QList<RecentRow*>{reports, calls, accounts}));
    EXPECT_EQ(sidebar->recentRowTop(reports), 0);
    EXPECT_EQ(reports->y(), 0);
    EXPECT_EQ(sidebar->recentRowTop(calls), step);
    EXPECT_EQ(calls->y(), step);
}

TEST(WorkspaceSidebarLook, BackgroundFollowsTheAccent) {
    // Dark: near black, tinted by the accent's hue; light: near #F4F4F1.
    const quint32 limeDark = WorkspaceSidebar::backgroundHex(0x84CC16, true);
    const quint32 blueDark = WorkspaceSidebar::backgroundHex(0x3B82F6, true);
    EXPECT_NE(limeDark, blueDark);
    for (quint32 dark : {limeDark, blueDark}) EXPECT_LT(relativeLuminance(dark), 0.02);
    EXPECT_NE(WorkspaceSidebar::backgroundHex(0x84CC16, false), WorkspaceSidebar::backgroundHex(0x3B82F6, false));
    EXPECT_GT(relativeLuminance(WorkspaceSidebar::backgroundHex(0x3B82F6, false)), 0.85);
}

} // namespace
} // namespace pemmo

#include "WorkspaceSidebarTest.moc"

// The settings window's navigation, offscreen: the tab rows, the search that replaces the page,
// choosing a result (on another tab and on the tab shown), the clear button, a section set from
// outside, an unknown section and the compact rows.
#include <QAccessible>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "settings/SettingsTestSupport.h"
#include "shell/Permissions.h"
#include "support/TestSupport.h"
#include "ui/FocusMark.h"

namespace pemmo {
namespace {

using test::SettingsFixture;

QList<QAbstractButton*> resultRows(SettingsView& view) {
    QList<QAbstractButton*> rows;
    for (QAbstractButton* button : view.page()->findChildren<QAbstractButton*>()) {
        if (button->objectName().count(u':') >= 2) rows << button;
    }
    return rows;
}

TEST(SettingsNavigation, TabRowsSelectTheApplicationsSectionAndAnUnknownOneShowsGeneral) {
    SettingsFixture f;
    f.section = QStringLiteral("capture");
    SettingsView& view = f.make();
    EXPECT_EQ(view.currentTab(), SettingsTab::general);
    // A screen reader reads a tab, the current one selected.
    const auto readsSelected = [](QWidget* row) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
        return a && a->role() == QAccessible::PageTab && a->state().selected;
    };
    EXPECT_TRUE(readsSelected(view.tabRow(SettingsTab::general)));
    EXPECT_TRUE(view.tabRow(SettingsTab::general)->accessibleDescription().isEmpty());
    EXPECT_EQ(view.pageIds(), QStringList({"settings-top", "Account", "Language", "Ask Oru anywhere", "General"}));

    test::click(view.tabRow(SettingsTab::notifications));
    EXPECT_EQ(f.section, "notifications");
    EXPECT_TRUE(readsSelected(view.tabRow(SettingsTab::notifications)));
    EXPECT_FALSE(readsSelected(view.tabRow(SettingsTab::general)));
    // Without a notification permission the page starts with its "Permission" card.
    EXPECT_EQ(view.pageIds(), QStringList({"settings-top", "Permission", "Alerts on this computer", "Presence", "Phone"}));

    const QStringList titles = [&] {
        QStringList out;
        for (SettingsTab tab : SettingsTabs::all()) out << view.tabRow(tab)->text();
        return out;
    }();
    EXPECT_EQ(titles, QStringList({"General", "Recording", "Meeting panel", "Text Oru", "Notifications", "Privacy", "Appearance"}));
}

// The keyboard's ring follows the tab a person chose: a click shows none (and never one on
// "General" while another tab is selected), a key puts it on the tab now selected, and a search
// result chosen by key leaves it on that result's tab.
TEST(SettingsNavigation, TheKeyboardRingFollowsTheSelectedTab) {
    FocusMark::install();
    SettingsFixture f;
    SettingsView& view = f.make();
    view.show();
    QApplication::setActiveWindow(view.window());
    QTest::mouseClick(view.tabRow(SettingsTab::notifications), Qt::LeftButton);
    ASSERT_EQ(f.section, "notifications");
    EXPECT_EQ(FocusMark::markedWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), view.tabRow(SettingsTab::notifications));

    view.tabRow(SettingsTab::privacy)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.tabRow(SettingsTab::privacy), Qt::Key_Space);
    ASSERT_EQ(f.section, "privacy");
    EXPECT_EQ(FocusMark::markedWidget(), view.tabRow(SettingsTab::privacy));

    view.searchField()->setText(QStringLiteral("text size"));
    QAbstractButton* result = resultRows(view).value(0);
    ASSERT_TRUE(result);
    result->setFocus(Qt::TabFocusReason);
    QTest::keyClick(result, Qt::Key_Space);
    EXPECT_NE(f.section, "privacy");
    EXPECT_NE(FocusMark::markedWidget(), view.tabRow(SettingsTab::general));
    EXPECT_EQ(QApplication::focusWidget(), view.tabRow(view.currentTab()));
}

TEST(SettingsNavigation, ASearchReplacesThePageUntilItIsCleared) {
    SettingsFixture f;
    SettingsView& view = f.make();
    view.searchField()->setText(QStringLiteral("text size"));
    EXPECT_EQ(view.pageView(QStringLiteral("settings-top")), nullptr);
    EXPECT_EQ(resultRows(view).size(), 2);
    EXPECT_TRUE(view.clearButton()->isVisible());

    view.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(resultRows(view).isEmpty());
    EXPECT_NE(view.page()->findChild<QWidget*>(QStringLiteral("noResults")), nullptr);

    // Only spaces: the clear button, but the page stays.
    view.searchField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(view.clearButton()->isVisible());
    EXPECT_NE(view.pageView(QStringLiteral("settings-top")), nullptr);

    view.searchField()->setText(QStringLiteral("mic"));
    f.view->scrollArea()->verticalScrollBar()->setValue(40);
    test::click(view.clearButton());
    EXPECT_TRUE(view.searchField()->text().isEmpty());
    EXPECT_FALSE(view.clearButton()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return view.pageView(QStringLiteral("settings-top")) != nullptr && f.scrolled() == 0; }));
}

TEST(SettingsNavigation, AResultSwitchesTabAndBringsItsCardToTheTop) {
    SettingsFixture f;
    f.section = QStringLiteral("appearance");
    SettingsView& view = f.make();
    view.searchField()->setText(QStringLiteral("dock"));
    const auto rows = resultRows(view);
    ASSERT_EQ(rows.size(), 1);
    test::click(rows.front());
    EXPECT_EQ(f.section, "general");
    EXPECT_TRUE(view.search().isEmpty());
    EXPECT_EQ(view.searchTarget(), "General");
    const int card = f.offsetOf(QStringLiteral("General"));
    ASSERT_GT(card, 0);
    ASSERT_TRUE(test::waitUntil([&] { return f.scrolled() == std::min(card, f.view->scrollArea()->verticalScrollBar()->maximum()); }));
    EXPECT_GT(f.scrolled(), 0);

    // On the tab already shown the scroll comes from the cleared search.
    f.view->scrollArea()->verticalScrollBar()->setValue(0);
    view.searchField()->setText(QStringLiteral("keyboard shortcut"));
    ASSERT_EQ(resultRows(view).size(), 1);
    test::click(resultRows(view).front());
    EXPECT_EQ(f.section, "general");
    const int shortcut = f.offsetOf(QStringLiteral("Ask Oru anywhere"));
    ASSERT_TRUE(test::waitUntil([&] { return f.scrolled() == std::min(shortcut, f.view->scrollArea()->verticalScrollBar()->maximum()); }));
    EXPECT_GT(f.scrolled(), 0);

    // The target stays until a tab is chosen: a section set from outside scrolls to it again when
    // the page has it, and a tab row clears it and shows the page's top.
    f.section = QStringLiteral("notifications");
    view.sectionChanged();
    EXPECT_EQ(view.currentTab(), SettingsTab::notifications);
    EXPECT_EQ(view.searchTarget(), "Ask Oru anywhere");
    test::click(view.tabRow(SettingsTab::general));
    EXPECT_FALSE(view.searchTarget().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return f.scrolled() == 0; }));
}

QCoro::Task<Permissions::Status> settingsPermissionReading(Permissions::Status status) {
    co_return status;
}

TEST(SettingsNavigation, PermissionsAreReadOnShowAndActivationAndShapeTheNotificationsPage) {
    SettingsFixture f;
    Permissions permissions(f.defaults);
    Permissions::Status notifications = Permissions::Status::Denied;
    int reads = 0;
    permissions.readMicrophone = [] { return settingsPermissionReading(Permissions::Status::Granted); };
    permissions.readScreenRecording = [] { return Permissions::Status::Granted; };
    permissions.readNotifications = [&] {
        ++reads;
        return settingsPermissionReading(notifications);
    };
    SettingsContext context = f.context();
    context.permissions = &permissions;
    f.section = QStringLiteral("notifications");
    SettingsView& view = f.make(context);
    test::runTask(permissions.whenRefreshed());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(view.pageIds().value(1), "Permission");

    // Granted in the desktop's settings meanwhile: read again when the application becomes active.
    notifications = Permissions::Status::Granted;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    test::runTask(permissions.whenRefreshed());
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(view.pageIds(), QStringList({"settings-top", "Alerts on this computer", "Presence", "Phone"}));
}

TEST(SettingsNavigation, CompactDensityTightensTheTabRows) {
    SettingsFixture f;
    SettingsView& view = f.make();
    const int comfortable = view.tabRow(SettingsTab::general)->sizeHint().height();
    EXPECT_EQ(view.tabRowPadding(), 9);
    f.reading.setDensity(ReadingPreferences::Density::Compact);
    EXPECT_EQ(view.tabRowPadding(), 5);
    EXPECT_EQ(view.tabRow(SettingsTab::general)->sizeHint().height(), comfortable - 8);
}

TEST(SettingsNavigation, TheAccountButtonsOpenTheirPages) {
    SettingsFixture f;
    SettingsView& view = f.make();
    // Signed out: the Account card is its title over an empty box.
    EXPECT_EQ(f.find(QStringLiteral("signOut")), nullptr);
    test::click(view.findChild<QAbstractButton*>(QStringLiteral("accountAndWorkspace")));
    test::click(f.find<QAbstractButton>(QStringLiteral("accountLanguage")));
    EXPECT_EQ(f.log, QStringList({"page /settings", "page /settings tab=account"}));

    SettingsFixture signedIn;
    signedIn.email = QStringLiteral("ana@northwind.example");
    signedIn.make();
    auto* signOut = signedIn.find<QAbstractButton>(QStringLiteral("signOut"));
    ASSERT_NE(signOut, nullptr);
    test::click(signOut);
    EXPECT_EQ(signedIn.log, QStringList{"sign out"});
}

} // namespace
} // namespace pemmo

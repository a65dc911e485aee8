// The menus on ordinary windows (offscreen): the Go menu's page items, the enabling rule, a
// language change, the launcher's actions by name, and the desktop entry that offers them.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <future>

#include "app/DesktopIdentity.h"
#include "app/MainMenu.h"
#include "foundation/L10n.h"
#include "platform/DesktopEntry.h"
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Command = MainMenu::Command;

QList<MainMenu::Destination> menuTestDestinations(int count) {
    QList<MainMenu::Destination> list;
    for (int i = 1; i <= count; ++i) list.append({QStringLiteral("/page%1").arg(i), QStringLiteral("Page %1").arg(i)});
    return list;
}

QMenu* menuTitled(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text() == title) return action->menu();
    }
    return nullptr;
}

struct MenuHarness {
    MainMenu::Context current;
    QList<MainMenu::Destination> offered;
    QList<Command> performed;
    QStringList opened;
    MainMenu menu;
    QMainWindow window;

    MenuHarness() {
        menu.context = [this] { return current; };
        menu.destinations = [this] { return offered; };
        menu.onCommand = [this](Command c) { performed.append(c); };
        menu.onOpenPage = [this](const QString& path) { opened.append(path); };
        menu.install(&window);
    }
    QMenuBar* bar() { return menu.menuBarOf(&window); }
};

TEST(MainMenu, TheGoMenuOffersAtMostNinePagesAfterBackAndForward) {
    MenuHarness h;
    h.current = {.signedIn = true, .regular = true};
    QMenu* file = menuTitled(h.bar(), QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    const auto fileItems = file->actions();

    for (int count : {4, 10, 0}) {
        h.offered = menuTestDestinations(count);
        h.menu.rebuildGoMenu();
        QMenu* go = menuTitled(h.bar(), QStringLiteral("Go"));
        ASSERT_NE(go, nullptr);
        const QList<QAction*> items = go->actions();
        const int pages = std::min(count, 9);
        ASSERT_EQ(items.size(), 3 + pages) << count;
        EXPECT_EQ(items[0], h.menu.action(Command::back));
        EXPECT_EQ(items[1], h.menu.action(Command::forward));
        EXPECT_TRUE(items[2]->isSeparator());
        for (int i = 0; i < pages; ++i) {
            EXPECT_EQ(items[3 + i]->text(), QStringLiteral("Page %1").arg(i + 1));
            EXPECT_EQ(items[3 + i]->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
        }
    }
    // Refilling the Go menu leaves the other menus as they were.
    EXPECT_EQ(menuTitled(h.bar(), QStringLiteral("File")), file);
    EXPECT_EQ(file->actions(), fileItems);
}

TEST(MainMenu, APageItemOpensItsPathOnlyWhenItHoldsOne) {
    MenuHarness h;
    h.current = {.signedIn = true, .regular = true};
    h.offered = menuTestDestinations(2);
    h.menu.rebuildGoMenu();
    h.menu.pageActions()[1]->trigger();
    EXPECT_EQ(h.opened, QStringList{QStringLiteral("/page2")});
    h.menu.pageActions()[0]->setData(42);
    h.menu.pageActions()[0]->trigger();
    EXPECT_EQ(h.opened.size(), 1);
}

TEST(MainMenu, EnablingRule) {
    struct Row {
        const char* name;
        MainMenu::Context context;
        Command command;
        bool enabled;
    };
    const MainMenu::Context signedOut{.signedIn = false, .regular = true, .phoneAvailable = true};
    const MainMenu::Context accessory{.signedIn = true, .regular = false};
    const MainMenu::Context settingsFront{.signedIn = true, .regular = true, .workspaceFrontmost = false};
    const MainMenu::Context workspaceFront{.signedIn = true, .regular = true, .workspaceFrontmost = true};
    MainMenu::Context meetPage = workspaceFront;
    meetPage.activePageIsMeet = true;
    const Row rows[] = {
        {"signed out: window", signedOut, Command::openWindow, false},
        {"signed out: new window", signedOut, Command::openNewWindow, false},
        {"signed out: ask", signedOut, Command::askOru, false},
        {"signed out: meet", signedOut, Command::openMeet, false},
        {"signed out: pages", signedOut, Command::openPage, false},
        {"signed out: settings", signedOut, Command::settings, true},
        {"signed out: quit", signedOut, Command::quit, true},
        {"signed out: phone available", signedOut, Command::openPhone, true},
        {"accessory: hide", accessory, Command::hide, false},
        {"accessory: pages", accessory, Command::openPage, false},
        {"accessory: window", accessory, Command::openWindow, true},
        {"phone unavailable", workspaceFront, Command::openPhone, false},
        {"settings in front: reload", settingsFront, Command::reload, false},
        {"settings in front: zoom in", settingsFront, Command::zoomIn, false},
        {"settings in front: back", settingsFront, Command::back, false},
        {"workspace in front: reload", workspaceFront, Command::reload, true},
        {"workspace in front: actual size", workspaceFront, Command::actualSize, true},
        {"workspace in front: forward", workspaceFront, Command::forward, true},
        {"meet page: reload", meetPage, Command::reload, false},
        {"meet page: zoom out", meetPage, Command::zoomOut, true},
        {"regular, signed in: pages", workspaceFront, Command::openPage, true},
        {"regular: hide", workspaceFront, Command::hide, true},
    };
    for (const Row& row : rows) EXPECT_EQ(MainMenu::isEnabled(row.command, row.context), row.enabled) << row.name;

    // The actions follow the rule when a menu opens, and a disabled one does nothing.
    MenuHarness h;
    h.current = signedOut;
    h.offered = menuTestDestinations(3);
    h.menu.rebuildGoMenu();
    Q_EMIT menuTitled(h.bar(), QStringLiteral("File"))->aboutToShow();
    EXPECT_FALSE(h.menu.action(Command::openWindow)->isEnabled());
    EXPECT_TRUE(h.menu.action(Command::settings)->isEnabled());
    for (QAction* page : h.menu.pageActions()) EXPECT_FALSE(page->isEnabled());
    h.menu.action(Command::openWindow)->trigger();
    EXPECT_TRUE(h.performed.isEmpty());
}

TEST(MainMenu, ShortcutsReachTheApplicationThroughTheWindow) {
    MenuHarness h;
    h.current = {.signedIn = true, .regular = true, .workspaceFrontmost = true};
    h.menu.refresh();
    h.window.show();
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    // Ctrl+= zooms in too; Ctrl+Q asks to quit rather than ending anything here.
    QTest::keyClick(&h.window, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(&h.window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(h.performed, (QList<Command>{Command::zoomIn, Command::quit}));
}

// Every menu of a window opened once, then every key the application's items list pressed: each
// reaches its command (one owner per key), whatever the menus built meanwhile.
TEST(MainMenu, EveryKeyTheMenusListReachesItsCommandAfterTheMenusOpened) {
    MenuHarness h;
    h.current = {.signedIn = true, .regular = true, .phoneAvailable = true, .workspaceFrontmost = true};
    h.offered = menuTestDestinations(3);
    h.menu.refresh();
    h.window.show();
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    for (QAction* top : h.bar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        menu->popup(h.window.geometry().center());
        ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
        menu->hide();
    }
    int pressed = 0;
    for (int raw = 0; raw <= int(Command::contactSupport); ++raw) {
        const auto command = Command(raw);
        QAction* action = h.menu.action(command);
        if (!action || !action->isEnabled()) continue;
        for (const QKeySequence& key : action->shortcuts()) {
            SCOPED_TRACE(key.toString().toStdString());
            h.performed.clear();
            QTest::keySequence(&h.window, key);
            EXPECT_EQ(h.performed, QList<Command>{command});
            ++pressed;
        }
    }
    EXPECT_GE(pressed, 10); // settings, hide, quit, a new window, reload, three zooms, back, forward, help
}

// Which items are enabled follows the window in front, not only a menu's opening: a shortcut
// whose item was off when the menus were last read works once its window has the keyboard.
TEST(MainMenu, ShortcutsFollowTheWindowInFrontWithoutOpeningAMenu) {
    MenuHarness h;
    h.current = {.signedIn = true, .regular = true, .workspaceFrontmost = false};
    h.menu.refresh();
    ASSERT_FALSE(h.menu.action(Command::reload)->isEnabled());
    h.current.workspaceFrontmost = true;
    h.window.show();
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    QTest::keyClick(&h.window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(h.performed, QList<Command>{Command::reload});
}

TEST(MainMenu, ALanguageChangeRebuildsEveryTitleAndTheSameLanguageNothing) {
    const QString before = L10n::language();
    L10n::setLanguage(QStringLiteral("en"));
    QWidget plain; // an ordinary window with a layout, like the settings window
    auto* layout = new QVBoxLayout(&plain);
    layout->addWidget(new QWidget);
    MenuHarness h;
    h.menu.install(&plain);
    QMenuBar* bar = h.menu.menuBarOf(&plain);
    ASSERT_NE(bar, nullptr);

    h.menu.languageChanged();
    EXPECT_EQ(h.menu.menuBarOf(&plain), bar); // unchanged language: nothing rebuilt

    L10n::setLanguage(QStringLiteral("de"));
    h.menu.languageChanged();
    QMenuBar* german = h.menu.menuBarOf(&plain);
    ASSERT_NE(german, nullptr);
    EXPECT_NE(menuTitled(german, QStringLiteral("Datei")), nullptr);
    EXPECT_NE(menuTitled(h.bar(), QStringLiteral("Bearbeiten")), nullptr);
    EXPECT_NE(menuTitled(h.bar(), QStringLiteral("Pemmo")), nullptr);
    EXPECT_EQ(h.menu.action(Command::quit)->text(), QStringLiteral("Pemmo beenden"));
    EXPECT_EQ(h.menu.menuLanguage(), QStringLiteral("de"));
    L10n::setLanguage(before);
}

TEST(MainMenu, LauncherActionsRunByNameUnderTheSameRule) {
    MenuHarness h;
    h.current = {.signedIn = false};
    EXPECT_TRUE(h.menu.runMenuCommand(QStringLiteral("settings")));
    EXPECT_FALSE(h.menu.runMenuCommand(QStringLiteral("open-window")));
    EXPECT_FALSE(h.menu.runMenuCommand(QStringLiteral("quit")));
    h.current.signedIn = true;
    EXPECT_TRUE(h.menu.runMenuCommand(QStringLiteral("ask-oru")));
    EXPECT_EQ(h.performed, (QList<Command>{Command::settings, Command::askOru}));
}

TEST(DesktopEntryActions, TheEntryWithItsActionsValidates) {
    // The handler entry a user installs stays out of the applications menu; the package's is listed
    // there with the icon. Both carry the same program, links and actions.
    const std::pair<DesktopEntry::Listing, const char*> listings[] = {{DesktopEntry::Listing::Handler, "handler"},
                                                                       {DesktopEntry::Listing::Menu, "menu"}};
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    for (const auto& [listing, name] : listings) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pemmo.desktop"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString text = DesktopEntry::contents(QStringLiteral("/opt/Pemmo App/pemmo"), MainMenu::desktopActions(), listing,
                                                    DesktopIdentity::menuEntryDescription());
        file.write(text.toUtf8());
        file.close();
        EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Pemmo App/pemmo\" %u\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/pemmo;x-scheme-handler/tel;\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("Actions=open-window;ask-oru;settings;\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Pemmo App/pemmo\" --menu-command settings\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("Name[de]=Pemmo-Fenster öffnen\n")));
        const bool listed = listing == DesktopEntry::Listing::Menu;
        EXPECT_EQ(text.contains(QStringLiteral("NoDisplay=true\n")), !listed);
        EXPECT_TRUE(text.contains(QStringLiteral("Icon=pemmo\n")));
        EXPECT_EQ(text.contains(QStringLiteral("Categories=Office;\n")), listed);
        // The menu's entry says what Pemmo is in the person's language, and is found by their words.
        EXPECT_EQ(text.contains(QStringLiteral("\nGenericName=Meeting Companion\n")), listed);
        EXPECT_EQ(text.contains(QStringLiteral("\nGenericName[de]=Besprechungsbegleiter\n")), listed);
        EXPECT_EQ(text.contains(QStringLiteral("\nComment[fr]=Notes de réunion")), listed);
        EXPECT_EQ(text.contains(QStringLiteral("\nKeywords[es]=reunión;notas;")), listed);
        EXPECT_EQ(text.contains(QStringLiteral("\nKeywords=meeting;")), listed);
        EXPECT_EQ(text.count(QStringLiteral("\nComment")), listed ? 6 : 1);

        if (validator.isEmpty()) GTEST_SKIP() << "scripts/setup installs desktop-file-utils";
        QProcess p;
        p.start(validator, {path});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
}

// The entry the desktop finds first decides whether a menu lists Pemmo: the user's own handler
// entry (kept out of the menu) hides a listed one of the system's.
TEST(DesktopEntryActions, ListedInTheMenuOnlyByTheEntryTheDesktopFindsFirst) {
    QTemporaryDir home, system;
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME"), savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", system.path().toUtf8());
    const auto write = [](const QString& folder, const QString& text) {
        QDir().mkpath(folder + QStringLiteral("/applications"));
        QFile file(folder + QStringLiteral("/applications/pemmo.desktop"));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    };
    const QString program = QStringLiteral("/usr/bin/pemmo");
    EXPECT_FALSE(DesktopEntry::isListedInMenu());
    ASSERT_TRUE(write(system.path(), DesktopEntry::contents(program, {}, DesktopEntry::Listing::Menu)));
    EXPECT_TRUE(DesktopEntry::isListedInMenu());
    ASSERT_TRUE(write(home.path(), DesktopEntry::contents(program, {}, DesktopEntry::Listing::Handler)));
    EXPECT_FALSE(DesktopEntry::isListedInMenu());
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);
    if (savedHome.isEmpty()) qunsetenv("XDG_DATA_HOME");
    if (savedDirs.isEmpty()) qunsetenv("XDG_DATA_DIRS");

    const NotificationRequest listed = DesktopIdentity::noStatusAreaNotice(true, program);
    EXPECT_TRUE(listed.body.contains(QStringLiteral("applications menu")));
    const NotificationRequest unlisted = DesktopIdentity::noStatusAreaNotice(false, QStringLiteral("/home/dana/pemmo/build/pemmo"));
    EXPECT_EQ(unlisted.body,
              QStringLiteral("This desktop has no status area for Pemmo’s icon. Run /home/dana/pemmo/build/pemmo again to open Pemmo."));
}

// A later start, as the launcher runs it: on a thread of its own, since it blocks on the answer.
std::future<bool> menuTestSecondStart(const QString& path, std::function<bool(SingleInstance&)> send) {
    return std::async(std::launch::async, [path, send] {
        SingleInstance instance(path);
        const auto role = instance.claim();
        return role && *role == SingleInstance::Role::Secondary && send(instance);
    });
}

TEST(DesktopEntryActions, ASecondStartHandsOverItsActionOrAsksToReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("handoff"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QStringList commands;
    int reopened = 0;
    first.onMenuCommand = [&](const QString& name) { commands.append(name); };
    first.onReopen = [&] { ++reopened; };
    first.onURL = [](const QString&) { ADD_FAILURE() << "no link was handed over"; };

    for (auto send : std::initializer_list<std::function<bool(SingleInstance&)>>{
             [](SingleInstance& s) { return s.handOffMenuCommand(QStringLiteral("ask-oru")); },
             [](SingleInstance& s) { return s.handOff({}); },
             [](SingleInstance& s) { return !s.handOffMenuCommand(QStringLiteral("rm -rf")); }}) {
        auto second = menuTestSecondStart(path, send);
        ASSERT_TRUE(test::waitUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(second.get());
    }
    EXPECT_EQ(commands, QStringList{QStringLiteral("ask-oru")});
    EXPECT_EQ(reopened, 1);
}

} // namespace
} // namespace pemmo

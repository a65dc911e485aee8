#include "app/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "foundation/L10n.h"
#include "ui/KeyboardWindow.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

using Command = MainMenu::Command;

struct MenuItemDef {
    Command command;
    const char* title;
    QList<QKeySequence> shortcuts;
};

// The application's items with their titles (localized-text keys) and shortcuts.
const QList<MenuItemDef>& menuItemDefs() {
    static const QList<MenuItemDef> defs = {
        {Command::about, "About Pemmo", {}},
        {Command::checkForUpdates, "Check for Updates…", {}},
        {Command::settings, "Settings…", {QKeySequence(QStringLiteral("Ctrl+,"))}},
        {Command::hide, "Hide Pemmo", {QKeySequence(QStringLiteral("Ctrl+H"))}},
        {Command::quit, "Quit Pemmo", {QKeySequence(QStringLiteral("Ctrl+Q"))}},
        {Command::openWindow, "Open Pemmo Window", {}},
        {Command::openNewWindow, "Open Page in New Window", {QKeySequence(QStringLiteral("Ctrl+Shift+N"))}},
        {Command::askOru, "Ask Oru", {}},
        {Command::openPhone, "Open Phone", {}},
        {Command::openMeet, "Open Meet", {}},
        {Command::closeWindow, "Close Window", {QKeySequence(QStringLiteral("Ctrl+W"))}},
        {Command::undo, "Undo", {QKeySequence(QStringLiteral("Ctrl+Z"))}},
        {Command::redo, "Redo", {QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}},
        {Command::cut, "Cut", {QKeySequence(QStringLiteral("Ctrl+X"))}},
        {Command::copy, "Copy", {QKeySequence(QStringLiteral("Ctrl+C"))}},
        {Command::paste, "Paste", {QKeySequence(QStringLiteral("Ctrl+V"))}},
        {Command::pasteAndMatchStyle, "Paste and Match Style", {QKeySequence(QStringLiteral("Ctrl+Shift+V"))}},
        {Command::selectAll, "Select All", {QKeySequence(QStringLiteral("Ctrl+A"))}},
        {Command::reload, "Reload Page", {QKeySequence(QStringLiteral("Ctrl+R"))}},
        {Command::actualSize, "Actual Size", {QKeySequence(QStringLiteral("Ctrl+0"))}},
        // One item answers both Ctrl++ and Ctrl+= (the latter without Shift on most layouts).
        {Command::zoomIn, "Zoom In", {QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))}},
        {Command::zoomOut, "Zoom Out", {QKeySequence(QStringLiteral("Ctrl+-"))}},
        {Command::fullScreen, "Enter Full Screen", {QKeySequence(QKeySequence::FullScreen)}},
        {Command::back, "Back", {QKeySequence(QKeySequence::Back)}},
        {Command::forward, "Forward", {QKeySequence(QKeySequence::Forward)}},
        {Command::minimize, "Minimize", {QKeySequence(QStringLiteral("Ctrl+M"))}},
        {Command::zoom, "Zoom", {}},
        {Command::bringAllToFront, "Bring All to Front", {}},
        {Command::help, "Pemmo Help", {QKeySequence(QKeySequence::HelpContents)}},
        {Command::contactSupport, "Contact Support", {}},
    };
    return defs;
}

struct MenuDef {
    const char* title;
    QList<std::optional<Command>> items; // nullopt: a separator
};

const QList<MenuDef>& menuDefs() {
    static const QList<MenuDef> defs = {
        {"Pemmo",
         {Command::about, Command::checkForUpdates, std::nullopt, Command::settings, std::nullopt, Command::hide,
          std::nullopt, Command::quit}},
        {"File",
         {Command::openWindow, Command::openNewWindow, Command::askOru, Command::openPhone, Command::openMeet,
          std::nullopt, Command::closeWindow}},
        {"Edit",
         {Command::undo, Command::redo, std::nullopt, Command::cut, Command::copy, Command::paste,
          Command::pasteAndMatchStyle, Command::selectAll}},
        {"View",
         {Command::reload, std::nullopt, Command::actualSize, Command::zoomIn, Command::zoomOut, std::nullopt,
          Command::fullScreen}},
        {"Go", {}},
        {"Window", {Command::minimize, Command::zoom, std::nullopt, Command::bringAllToFront}},
        {"Help", {Command::help, Command::contactSupport}},
    };
    return defs;
}

bool menuIsApplicationCommand(Command command) {
    return command <= Command::contactSupport;
}

// The ordinary windows a window command acts on: the one the keyboard is in (a hosted page's
// included).
QWidget* menuActiveWindow() {
    return keyboardWindow();
}

// Calls the focused widget's own editing slot, when it has one.
void menuEditFocused(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    const QByteArray signature = QByteArray(slot) + QByteArrayLiteral("()");
    const int index = focus->metaObject()->indexOfMethod(signature.constData());
    if (index >= 0) QMetaObject::invokeMethod(focus, slot);
}

} // namespace

bool MainMenu::isEnabled(Command command, const Context& context) {
    switch (command) {
    case Command::reload: return context.workspaceFrontmost && !context.activePageIsMeet;
    case Command::actualSize:
    case Command::zoomIn:
    case Command::zoomOut:
    case Command::back:
    case Command::forward: return context.workspaceFrontmost;
    case Command::hide: return context.regular;
    case Command::openPhone: return context.phoneAvailable;
    case Command::openPage: return context.signedIn && context.regular;
    case Command::openWindow:
    case Command::openNewWindow:
    case Command::askOru:
    case Command::openMeet: return context.signedIn;
    default: return true;
    }
}

namespace {

struct MenuDesktopCommand {
    const char* name;
    Command command;
};

// The commands the desktop entry's actions hand over by name, in the entry's order.
constexpr MenuDesktopCommand kMenuDesktopCommands[] = {
    {"open-window", Command::openWindow},
    {"ask-oru", Command::askOru},
    {"settings", Command::settings},
};

const char* menuItemTitle(Command command) {
    for (const MenuItemDef& def : menuItemDefs())
        if (def.command == command) return def.title;
    return "";
}

} // namespace

std::optional<MainMenu::Command> MainMenu::menuCommand(const QString& name) {
    for (const MenuDesktopCommand& entry : kMenuDesktopCommands)
        if (name == QLatin1String(entry.name)) return entry.command;
    return std::nullopt;
}

QList<DesktopEntry::Action> MainMenu::desktopActions() {
    QList<DesktopEntry::Action> actions;
    for (const MenuDesktopCommand& entry : kMenuDesktopCommands) {
        const QString key = QString::fromUtf8(menuItemTitle(entry.command));
        DesktopEntry::Action action;
        action.id = QLatin1String(entry.name);
        action.name = L10n::string(key, QStringLiteral("en"));
        for (const QString& code : L10n::interfaceCodes()) action.localizedNames.insert(code, L10n::string(key, code));
        actions.append(action);
    }
    return actions;
}

MainMenu::MainMenu(QObject* parent) : QObject(parent) {
    createActions();
    // A shortcut acts only while its item is enabled, and which items are depends on the window in
    // front (Reload needs the workspace): the states follow the focus, not only a menu's opening.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainMenu::refresh);
    connect(&KeyboardWindow::shared(), &KeyboardWindow::changed, this, &MainMenu::refresh);
}

MainMenu::~MainMenu() {
    // The bars belong to their windows; they are emptied so that no window keeps a dangling action.
    for (const QPointer<QWidget>& host : hosts_) {
        if (QMenuBar* bar = host ? menuBarOf(host) : nullptr) delete bar;
    }
}

void MainMenu::createActions() {
    for (const MenuItemDef& def : menuItemDefs()) {
        auto* action = new QAction(this);
        action->setShortcuts(def.shortcuts);
        const Command command = def.command;
        connect(action, &QAction::triggered, this, [this, command] { trigger(command); });
        actions_[command] = action;
    }
    retitle();
}

void MainMenu::retitle() {
    menuLanguage_ = L10n::language();
    for (const MenuItemDef& def : menuItemDefs()) actions_[def.command]->setText(literalText(L10n::string(QString::fromUtf8(def.title))));
}

QAction* MainMenu::action(Command command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

QMenuBar* MainMenu::menuBarOf(QWidget* window) const {
    if (!window) return nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) return main->menuWidget() ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    if (window->layout()) return qobject_cast<QMenuBar*>(window->layout()->menuBar());
    return window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

void MainMenu::install(QWidget* window) {
    if (!window) return;
    hosts_.removeIf([](const QPointer<QWidget>& host) { return host.isNull(); });
    if (!hosts_.contains(window)) hosts_.append(window);
    buildBar(window);
    refresh();
}

QMenuBar* MainMenu::buildBar(QWidget* window) {
    QMenuBar* old = menuBarOf(window);
    auto* bar = new QMenuBar(window);
    for (const MenuDef& def : menuDefs()) {
        // The application menu carries the product's name, which is not translated.
        const QString title = qstrcmp(def.title, "Pemmo") == 0 ? QStringLiteral("Pemmo") : L10n::string(QString::fromUtf8(def.title));
        QMenu* menu = bar->addMenu(literalText(title));
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::refresh);
        if (qstrcmp(def.title, "Go") == 0) {
            goMenus_.append(menu);
            fillGoMenu(menu);
            continue;
        }
        for (const std::optional<Command>& item : def.items) {
            if (item) menu->addAction(actions_[*item]);
            else menu->addSeparator();
        }
    }
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        main->setMenuBar(bar); // deletes the old one
    } else if (window->layout()) {
        window->layout()->setMenuBar(bar);
        delete old;
    } else {
        delete old;
        bar->move(0, 0);
        bar->show();
    }
    return bar;
}

void MainMenu::rebuildGoMenu() {
    qDeleteAll(pageActions_);
    pageActions_.clear();
    const QList<Destination> offered = destinations ? destinations() : QList<Destination>{};
    for (qsizetype i = 0; i < offered.size() && i < kMaxGoItems; ++i) {
        auto* action = new QAction(literalText(L10n::string(offered[i].title)), this);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
        action->setData(offered[i].id);
        connect(action, &QAction::triggered, this, [this, action] {
            // Only a path opens a page.
            const QVariant data = action->data();
            if (data.typeId() != QMetaType::QString) return;
            if (!isEnabled(Command::openPage, context ? context() : Context{})) return;
            if (onOpenPage) onOpenPage(data.toString());
        });
        pageActions_.append(action);
    }
    goMenus_.removeIf([](const QPointer<QMenu>& menu) { return menu.isNull(); });
    for (const QPointer<QMenu>& menu : goMenus_) fillGoMenu(menu);
    refresh();
}

void MainMenu::fillGoMenu(QMenu* menu) {
    menu->clear();
    menu->addAction(actions_[Command::back]);
    menu->addAction(actions_[Command::forward]);
    menu->addSeparator();
    for (QAction* page : pageActions_) menu->addAction(page);
}

void MainMenu::refresh() {
    const Context current = context ? context() : Context{};
    for (const auto& [command, action] : actions_) action->setEnabled(isEnabled(command, current));
    const bool pages = isEnabled(Command::openPage, current);
    for (QAction* page : pageActions_) page->setEnabled(pages);
}

void MainMenu::languageChanged() {
    if (menuLanguage_ == L10n::language()) return;
    retitle();
    qDeleteAll(pageActions_);
    pageActions_.clear();
    goMenus_.clear();
    hosts_.removeIf([](const QPointer<QWidget>& host) { return host.isNull(); });
    for (const QPointer<QWidget>& host : hosts_) buildBar(host);
    rebuildGoMenu();
}

bool MainMenu::runMenuCommand(const QString& name) {
    const auto command = menuCommand(name);
    if (!command) return false;
    if (!isEnabled(*command, context ? context() : Context{})) return false;
    trigger(*command);
    return true;
}

void MainMenu::trigger(Command command) {
    if (menuIsApplicationCommand(command)) {
        // A shortcut may fire between two refreshes: the rule is checked again.
        if (!isEnabled(command, context ? context() : Context{})) return;
        if (onCommand) onCommand(command);
        return;
    }
    performLocally(command);
}

void MainMenu::performLocally(Command command) {
    QWidget* window = menuActiveWindow();
    switch (command) {
    case Command::closeWindow:
        if (window) window->close();
        break;
    case Command::undo: menuEditFocused("undo"); break;
    case Command::redo: menuEditFocused("redo"); break;
    case Command::cut: menuEditFocused("cut"); break;
    case Command::copy: menuEditFocused("copy"); break;
    case Command::paste: menuEditFocused("paste"); break;
    case Command::selectAll: menuEditFocused("selectAll"); break;
    case Command::pasteAndMatchStyle: {
        // Rich text editors get the clipboard's plain text; other fields paste plain anyway.
        QWidget* focus = QApplication::focusWidget();
        if (auto* rich = qobject_cast<QTextEdit*>(focus)) rich->insertPlainText(QGuiApplication::clipboard()->text());
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) plain->insertPlainText(QGuiApplication::clipboard()->text());
        else menuEditFocused("paste");
        break;
    }
    case Command::fullScreen:
        if (window) window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
        break;
    case Command::minimize:
        if (window) window->showMinimized();
        break;
    case Command::zoom:
        if (window) window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
        break;
    case Command::bringAllToFront:
        for (const QPointer<QWidget>& host : hosts_) {
            if (host && host->isVisible()) host->raise();
        }
        if (window) window->activateWindow();
        break;
    default: break;
    }
}

} // namespace pemmo

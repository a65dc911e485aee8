#pragma once
// The application's menus. A Linux desktop has no application-wide menu bar, so one set of shared
// actions fills a menu bar on each ordinary window (install()); the same actions answer their
// shortcuts in every such window. The desktop entry's actions ("Open Pemmo Window", "Ask Oru",
// "Settings…") reach the running program through the single-instance hand-off as menu commands
// and follow the same enabling rule.
//
// Commands that belong to the application go to onCommand; editing and window commands act on the
// focused widget and the active window directly. The Go menu is refilled from destinations()
// (rebuildGoMenu(), when the workspace's flags change); every title is rebuilt when the interface
// language changes (languageChanged()).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

#include "platform/DesktopEntry.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace pemmo {

class MainMenu final : public QObject {
    Q_OBJECT

public:
    enum class Command {
        // The application's own, by the enabling rule.
        about,
        checkForUpdates,
        settings,
        hide,
        quit,
        openWindow,
        openNewWindow,
        askOru,
        openPhone,
        openMeet,
        reload,
        actualSize,
        zoomIn,
        zoomOut,
        back,
        forward,
        openPage,
        help,
        contactSupport,
        // Acting on the focused widget or the active window; always enabled.
        closeWindow,
        undo,
        redo,
        cut,
        copy,
        paste,
        pasteAndMatchStyle,
        selectAll,
        fullScreen,
        minimize,
        zoom,
        bringAllToFront,
    };

    // What the enabling rule reads.
    struct Context {
        bool signedIn = false;
        bool regular = false; // in the taskbar (see DockPolicy)
        bool phoneAvailable = false;
        bool workspaceFrontmost = false;
        bool activePageIsMeet = false;
    };
    static bool isEnabled(Command command, const Context& context);

    // A page of the web workspace offered in the Go menu.
    struct Destination {
        QString id; // its path
        QString title; // a localized-text key
    };
    static constexpr int kMaxGoItems = 9;

    // The command a desktop entry's action hands over by name; nullopt for any other name.
    static std::optional<Command> menuCommand(const QString& name);
    // The desktop entry's actions for those commands, in their order, titled in every interface
    // language.
    static QList<DesktopEntry::Action> desktopActions();

    explicit MainMenu(QObject* parent = nullptr);
    ~MainMenu() override;

    // Readings and operations, set at wiring time.
    std::function<Context()> context;
    std::function<QList<Destination>()> destinations;
    std::function<void(Command)> onCommand;
    std::function<void(const QString& path)> onOpenPage;

    // Gives `window` a menu bar with the menus (a QMainWindow's own, else the top of its layout).
    void install(QWidget* window);
    QMenuBar* menuBarOf(QWidget* window) const;

    // Re-reads the enabling rule for every action.
    void refresh();
    void rebuildGoMenu();
    // Rebuilds every title when the interface language differs from the one the menus were built in.
    void languageChanged();
    // A desktop-entry action by name: runs it when it is known and enabled; false otherwise.
    bool runMenuCommand(const QString& name);

    QAction* action(Command command) const;
    // The Go menu's page items, in order.
    const QList<QAction*>& pageActions() const { return pageActions_; }
    const QString& menuLanguage() const { return menuLanguage_; }

private:
    void createActions();
    void retitle();
    QMenuBar* buildBar(QWidget* window);
    void fillGoMenu(QMenu* menu);
    void trigger(Command command);
    void performLocally(Command command);

    std::map<Command, QAction*> actions_;
    QList<QAction*> pageActions_;
    QList<QPointer<QWidget>> hosts_;
    QList<QPointer<QMenu>> goMenus_;
    QString menuLanguage_;
};

} // namespace pemmo

#pragma once
// The shell's global controls, owned by the application state: the two global shortcut objects,
// the menus with the desktop entry's actions, the taskbar presence, the appearance preferences and
// the update check; and the hooks from each to the state's operations.
#include <QObject>
#include <QUrl>
#include <memory>

#include "app/MainMenu.h"

class QMessageBox;

namespace pemmo {

class AppState;
class AppUpdater;
class AppearancePreferences;
class CaptureHotKeys;
class CompanionShortcut;
class DockPolicy;
class GlobalHotKeys;
struct UpdateCheckOutcome;
struct UpdateFeedItem;
class UpdateSchedule;

class ShellControls final : public QObject {
    Q_OBJECT

public:
    ShellControls(AppState& app, GlobalHotKeys& hotKeys, QObject* parent = nullptr);
    ~ShellControls() override;

    CompanionShortcut& companionShortcut() { return *companionShortcut_; }
    CaptureHotKeys& captureHotKeys() { return *captureHotKeys_; }
    MainMenu& mainMenu() { return *mainMenu_; }
    DockPolicy& dockPolicy() { return *dockPolicy_; }
    AppearancePreferences& appearance() { return *appearance_; }

    // Starts a user-initiated update check; false when the build configured no checker (the
    // routing then opens the web application's "/mac" page).
    bool startUpdateCheck();
    // What the menus' enabling rule reads now.
    MainMenu::Context menuContext() const;

    // The page to open for help, and the support address (build settings).
    static QUrl helpPage();
    static QUrl supportMail();
    // The box that answers a user-initiated update check (not shown yet; deletes itself on close).
    // The feed's version and a failure's detail are shown as plain text.
    static QMessageBox* updateOutcomeBox(const UpdateCheckOutcome& outcome);

private:
    void wireHotKeys();
    void wireMenus();
    void perform(MainMenu::Command command);
    void showUpdateOutcome(const UpdateCheckOutcome& outcome);
    void offerUpdate(const UpdateFeedItem& item);
    void hideWindows();

    AppState& app_;
    std::unique_ptr<CompanionShortcut> companionShortcut_;
    std::unique_ptr<CaptureHotKeys> captureHotKeys_;
    std::unique_ptr<MainMenu> mainMenu_;
    std::unique_ptr<DockPolicy> dockPolicy_;
    std::unique_ptr<AppearancePreferences> appearance_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<UpdateSchedule> updateSchedule_;
    bool goMenuLeads_ = false; // the leads flag the Go menu was last filled for
};

} // namespace pemmo

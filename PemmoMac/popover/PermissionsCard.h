#pragma once
// The popover card that walks the user through the three permissions capture needs (microphone,
// screen and system audio recording, notifications), offers the relaunch (and, in a later run,
// the reset) when a screen-recording grant has not taken effect, and holds the launch-at-login
// switch. The permission states and requests belong to Permissions; the card shows and calls them.
//
// Launch at login is the desktop's autostart entry. A refused change puts the switch back with its
// signal blocked, so the put-back never reaches the system and the user's next change always does.
// The stored flag "pemmo.permissions.screenAsked" (screen recording was requested; a relaunch may
// be needed) is read once per run, the first time a card builds its screen controls. Where
// nothing can grant screen recording (Wayland) the screen row keeps its denied look without the
// relaunch or the reset. Main thread only.
#include <QWidget>
#include <expected>
#include <functional>
#include <optional>

#include "popover/PopoverCardSurface.h"

class QVBoxLayout;

namespace pemmo {

enum class SettingsPage;

class Permissions;
class SwitchToggle;
class UserDefaults;

class PermissionsCard final : public PopoverCardSurface {
    Q_OBJECT

public:
    static constexpr auto kScreenAskedKey = "pemmo.permissions.screenAsked";

    // The desktop under the card.
    struct System {
        std::function<bool()> launchEnabled;
        std::function<std::expected<void, QString>(bool on)> setLaunchEnabled;
        bool screenGrantable = true;
        // Screen recording is granted by picking what to share in the desktop's own dialog (the
        // portal on Wayland), not by the display server.
        bool screenPickable = false;
        // Whether the desktop has a settings page to open for a permission; absent: none.
        std::function<bool(SettingsPage)> canOpenSettings;
        // The autostart entry of this program; screen recording grantable outside Wayland and
        // picked in the portal's dialog on Wayland; the desktop's own settings pages.
        static System desktop();
    };

    PermissionsCard(Permissions& permissions, UserDefaults& defaults, bool welcome, std::function<void()> onDismiss,
                    System system = System::desktop(), QWidget* parent = nullptr);

    bool screenRequested() const { return screenRequested_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    bool launchRefused() const { return launchRefused_; }
    SwitchToggle* launchSwitch() const { return switch_; }
    // Whether the screen controls are in their emphasised form (relaunch offered).
    bool screenEmphasised() const;
    // The stored flag as this run read it (absent until first read).
    static std::optional<bool> screenAskedThisRun();
    // Tests only: behave as a new run that has not read the flag yet.
    static void forgetRunForTesting();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool canOpenSettings(SettingsPage page) const;
    void rebuildSteps();
    void launchChanged(bool on);
    bool readScreenAsked();
    QWidget* makeStepRow(int index);
    QWidget* makeScreenControls(QWidget* parent);

    Permissions& permissions_;
    UserDefaults& defaults_;
    bool welcome_;
    std::function<void()> onDismiss_;
    System system_;
    bool screenRequested_ = false;
    bool launchAtLogin_ = false;
    bool launchRefused_ = false;
    QVBoxLayout* steps_ = nullptr;
    SwitchToggle* switch_ = nullptr;
    QWidget* refusal_ = nullptr;
    QString shownSteps_; // what the steps were last drawn from
};

} // namespace pemmo

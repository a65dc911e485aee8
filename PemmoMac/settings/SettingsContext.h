#pragma once
// What the settings window needs of the application: the services whose preferences its pages
// show and the application's operations. The application fills it when it first opens the
// window; tests fill it with their own services and recorders. Every pointer must outlive the
// view; an absent optional service leaves its cards without it.
#include <QMap>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

class QWidget;

namespace pemmo {

class AppearancePreferences;
class AuthService;
class Clock;
class CompanionShortcut;
class HUDPrefs;
class LanguageService;
class PanelLayoutPreferences;
class Permissions;
class ReadingPreferences;
class UserDefaults;
class WorkspaceGlass;

struct SettingsContext {
    UserDefaults* defaults = nullptr;
    LanguageService* languages = nullptr;
    AuthService* auth = nullptr;
    Clock* clock = nullptr;
    AppearancePreferences* appearance = nullptr;
    // Absent: the shared instances.
    HUDPrefs* hud = nullptr;
    PanelLayoutPreferences* layout = nullptr;
    ReadingPreferences* reading = nullptr;
    WorkspaceGlass* glass = nullptr;
    // Optional: no permission refresh, no shortcut choice.
    Permissions* permissions = nullptr;
    CompanionShortcut* shortcut = nullptr;

    // The signed-in user's e-mail address, absent while signed out (from `auth` when not given;
    // the account card is built again whenever `auth` changes).
    std::function<std::optional<QString>()> signedInEmail;
    // The selected tab's raw value, and setting it.
    std::function<QString()> section;
    std::function<void(const QString&)> setSection;
    // A page of the web application ("/settings") with its query items.
    std::function<void(const QString& path, const QMap<QString, QString>& query)> openPage;
    std::function<void()> confirmSignOut;
    std::function<void()> checkForUpdates;
    // Applies the taskbar preference to the windows open now.
    std::function<void()> updateDockPolicy;
    // Whether Pemmo starts at login, and changing it (the autostart entry by default).
    std::function<bool()> launchAtLoginEnabled;
    std::function<std::expected<void, QString>(bool on)> setLaunchAtLogin;
    // The content of the Text Oru tab, once the text settings exist.
    std::function<QWidget*()> textOruView;
};

} // namespace pemmo

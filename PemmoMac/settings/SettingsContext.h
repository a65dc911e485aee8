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
#include <vector>

#include "voice/WhisperPlayer.h"

class QObject;
class QWidget;

namespace pemmo {

class AlertPrefs;
class AppearancePreferences;
class AuthService;
class CalendarService;
class CaptureHotKeys;
class MeetingDetector;
class PushToTalkMonitor;
class RecordingCoordinator;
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

    // ---- What the Recording, Meeting panel, Notifications and Privacy pages read and change.
    // Each absent service leaves out the rows that need it (alerts: the shared instance).
    CalendarService* calendar = nullptr;
    MeetingDetector* detector = nullptr;
    // Its capture engine (the microphone) and live session (the caption language).
    RecordingCoordinator* recorder = nullptr;
    AlertPrefs* alerts = nullptr;
    CaptureHotKeys* captureHotKeys = nullptr;
    PushToTalkMonitor* pushToTalk = nullptr;
    // The phone's readiness: calling set up for the workspace, incoming calls ringing here, and an
    // object whose changed() signal says either changed. Absent: calling counts as not set up.
    std::function<bool()> phoneAvailable;
    std::function<bool()> phoneRingsForMe;
    QObject* phone = nullptr;
    // Opens the phone window on an empty pad.
    std::function<void()> openPhone;
    // The outputs for spoken answers, and the sound server's default output (absent when it
    // cannot be told). Absent functions: the sound server's own answers.
    std::function<std::vector<AudioOutputDevice>()> outputDevices;
    std::function<std::optional<QString>()> systemOutputDevice;
    // The microphone lane's silence warning; absent: the capture engine's own. A sample view sets
    // it to show the warning without a running capture.
    std::function<std::optional<QString>()> micSilentMessage;
};

} // namespace pemmo

#pragma once
// What the Recording, Meeting panel, Notifications and Privacy pages decide, apart from the
// widgets: which warnings show, which button texts and which labels. Every text is looked up.
#include <QString>
#include <optional>

#include "meetings/MeetingDetector.h"
#include "shell/Permissions.h"

namespace pemmo {

struct RecordingReadiness;

namespace SettingsPageRules {

// "Listen on this Mac", "Send Pemmo Notetaker", or the stored text itself.
QString captureMethodLabel(const QString& raw);
// The notetaker note shows only for a loaded readiness that says it is not available.
bool showsNotetakerNote(const std::optional<RecordingReadiness>& readiness);
// The notification warning shows while the policy asks and notifications are not granted.
bool showsNotificationWarning(MeetingDetector::Policy policy, Permissions::Status notifications);
// The notifications button: "Turn on notifications" while asking can help. Once denied there is
// no settings pane on this desktop to send the user to, so no button: the warning stands alone.
std::optional<QString> notificationsButtonTitle(Permissions::Status notifications);

// A language's name as the menus show it: in its own script while the desktop has a font for that
// script, else its English name ("Japanese" without a Japanese font), so that no name is drawn
// as empty boxes from a fallback that finds no font.
QString readableLanguageLabel(const QString& code, const QString& nativeLabel);

// "Account default · <label>" for the account's spoken language (its code when no table knows it).
QString accountDefaultItem(const QString& spokenLanguage);
// The label of the response language, or "Follows the conversation".
QString responseLanguageValue(const std::optional<QString>& responsePreference);
// "Source language", "Translated", "Both", or the stored text itself.
QString captionDisplayLabel(const QString& raw);

// "All", "Important only", and "Off" for anything else.
QString nudgeLabel(const QString& raw);
// The Accessibility note and button: only while the hold key is on and not trusted.
bool showsAccessibilityWarning(bool holdEnabled, bool trusted);
// The output warning: a chosen device that is the system's current output.
bool showsOutputWarning(const QString& whisperDevice, const std::optional<QString>& systemOutput);

// The Dialer row's value.
QString dialerLine(bool ringsForMe);

// Screen context is locked only by a loaded readiness that says it is not available.
bool screenContextLocked(const std::optional<RecordingReadiness>& readiness);

// A permission row's button: "Allow" while asking can help; none when granted, and none when
// denied (no settings pane to open here).
std::optional<QString> permissionButtonTitle(Permissions::Status status);
// The relaunch block: while screen recording is not granted and its request got stuck.
bool showsRelaunch(Permissions::Status screenRecording, bool stuck);

} // namespace SettingsPageRules

} // namespace pemmo

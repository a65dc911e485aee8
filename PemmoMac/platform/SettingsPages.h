#pragma once
// The desktop's own settings pages for what capture and alerts need: the microphone, the camera,
// screen recording and notifications. GNOME and KDE have such pages, each opened by its settings
// program with the page's name; other desktops have none. A page counts as available only when
// the session names a desktop that has it (XDG_CURRENT_DESKTOP, a colon-separated list) and that
// desktop's settings program is installed, so views offer to open a page only where one opens.
//
// The command is a fixed program with fixed arguments, started without a shell.
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

enum class SettingsPage { microphone, camera, screenRecording, notifications };

struct SettingsPageCommand {
    QString program;
    QStringList arguments;
    bool operator==(const SettingsPageCommand&) const = default;
};

// The command that opens `page` on the desktops named by `currentDesktop` (the first one that has
// the page wins), or nothing. Pure: looks nothing up.
std::optional<SettingsPageCommand> settingsPageCommand(SettingsPage page, const QString& currentDesktop);

// For this session: the command, when the desktop has the page and its program is on PATH.
std::optional<SettingsPageCommand> availableSettingsPage(SettingsPage page);
bool canOpenSettingsPage(SettingsPage page);
// Starts the desktop's settings program on the page; false (and a log line) when there is none or
// it could not be started.
bool openSettingsPage(SettingsPage page);

QString settingsPageName(SettingsPage page);

} // namespace pemmo

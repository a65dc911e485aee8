#include "platform/SettingsPages.h"

#include <QProcess>
#include <QStandardPaths>

#include "platform/Log.h"

namespace pemmo {

namespace {

// GNOME Settings names its panels; it has no page for screen recording (any window can be read on
// X11, and the portal asks each time under Wayland).
std::optional<QString> gnomePanel(SettingsPage page) {
    switch (page) {
    case SettingsPage::microphone: return QStringLiteral("microphone");
    case SettingsPage::camera: return QStringLiteral("camera");
    case SettingsPage::notifications: return QStringLiteral("notifications");
    case SettingsPage::screenRecording: return std::nullopt;
    }
    return std::nullopt;
}

// KDE's System Settings modules: the audio module holds the inputs; there is no camera or screen
// recording module.
std::optional<QString> kdeModule(SettingsPage page) {
    switch (page) {
    case SettingsPage::microphone: return QStringLiteral("kcm_pulseaudio");
    case SettingsPage::notifications: return QStringLiteral("kcm_notifications");
    case SettingsPage::camera:
    case SettingsPage::screenRecording: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString settingsPageName(SettingsPage page) {
    switch (page) {
    case SettingsPage::microphone: return QStringLiteral("microphone");
    case SettingsPage::camera: return QStringLiteral("camera");
    case SettingsPage::screenRecording: return QStringLiteral("screen recording");
    case SettingsPage::notifications: return QStringLiteral("notifications");
    }
    return QString();
}

std::optional<SettingsPageCommand> settingsPageCommand(SettingsPage page, const QString& currentDesktop) {
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& raw : desktops) {
        const QString desktop = raw.trimmed().toUpper();
        if (desktop == QLatin1String("GNOME")) {
            if (const auto panel = gnomePanel(page))
                return SettingsPageCommand{QStringLiteral("gnome-control-center"), {*panel}};
        } else if (desktop == QLatin1String("KDE")) {
            if (const auto module = kdeModule(page))
                return SettingsPageCommand{QStringLiteral("systemsettings"), {*module}};
        }
    }
    return std::nullopt;
}

std::optional<SettingsPageCommand> availableSettingsPage(SettingsPage page) {
    auto command = settingsPageCommand(page, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (!command) return std::nullopt;
    const QString path = QStandardPaths::findExecutable(command->program);
    if (path.isEmpty()) return std::nullopt;
    command->program = path;
    return command;
}

bool canOpenSettingsPage(SettingsPage page) { return availableSettingsPage(page).has_value(); }

bool openSettingsPage(SettingsPage page) {
    const auto command = availableSettingsPage(page);
    if (!command) {
        pemmoInfo(logApp) << "no settings page on this desktop for" << Public(settingsPageName(page));
        return false;
    }
    if (!QProcess::startDetached(command->program, command->arguments)) {
        pemmoWarning(logApp) << "could not open the settings page for" << Public(settingsPageName(page));
        return false;
    }
    return true;
}

} // namespace pemmo

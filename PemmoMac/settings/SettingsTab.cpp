#include "settings/SettingsTab.h"

#include "foundation/L10n.h"

namespace pemmo::SettingsTabs {

const QList<SettingsTab>& all() {
    static const QList<SettingsTab> tabs{SettingsTab::general,       SettingsTab::recording, SettingsTab::panel,     SettingsTab::textOru,
                                         SettingsTab::notifications, SettingsTab::privacy,   SettingsTab::appearance};
    return tabs;
}

QString rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("general");
    case SettingsTab::recording: return QStringLiteral("recording");
    case SettingsTab::panel: return QStringLiteral("panel");
    case SettingsTab::textOru: return QStringLiteral("textOru");
    case SettingsTab::notifications: return QStringLiteral("notifications");
    case SettingsTab::privacy: return QStringLiteral("privacy");
    case SettingsTab::appearance: return QStringLiteral("appearance");
    }
    return QString();
}

std::optional<SettingsTab> fromRaw(const QString& raw) {
    for (SettingsTab tab : all()) {
        if (rawValue(tab) == raw) return tab;
    }
    return std::nullopt;
}

QString title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return L10n::string(QStringLiteral("General"));
    case SettingsTab::recording: return L10n::string(QStringLiteral("Recording (noun)"));
    case SettingsTab::panel: return L10n::string(QStringLiteral("Meeting panel"));
    case SettingsTab::textOru: return L10n::string(QStringLiteral("Text Oru"));
    case SettingsTab::notifications: return L10n::string(QStringLiteral("Notifications"));
    case SettingsTab::privacy: return L10n::string(QStringLiteral("Privacy"));
    case SettingsTab::appearance: return L10n::string(QStringLiteral("Appearance"));
    }
    return QString();
}

QString symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("gearshape");
    case SettingsTab::recording: return QStringLiteral("waveform");
    case SettingsTab::panel: return QStringLiteral("macwindow.on.rectangle");
    case SettingsTab::textOru: return QStringLiteral("message");
    case SettingsTab::notifications: return QStringLiteral("bell");
    case SettingsTab::privacy: return QStringLiteral("hand.raised");
    case SettingsTab::appearance: return QStringLiteral("circle.lefthalf.filled");
    }
    return QString();
}

QString subtitle(SettingsTab tab) {
    return tab == SettingsTab::textOru ? L10n::string(QStringLiteral("Account (user)")) : L10n::string(QStringLiteral("This Mac"));
}

} // namespace pemmo::SettingsTabs

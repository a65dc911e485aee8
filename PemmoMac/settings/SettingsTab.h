#pragma once
// The seven tabs of the settings window, in sidebar order. The raw value is the case name.
#include <QList>
#include <QString>
#include <optional>

namespace pemmo {

enum class SettingsTab { general, recording, panel, textOru, notifications, privacy, appearance };

namespace SettingsTabs {

const QList<SettingsTab>& all();
QString rawValue(SettingsTab tab);
// Exactly one of the seven raw values (letter case counts); anything else is no tab.
std::optional<SettingsTab> fromRaw(const QString& raw);
// The localized title ("Meeting panel").
QString title(SettingsTab tab);
QString symbol(SettingsTab tab);
// "Account (user)" (the person's account) for Text Oru, "This Mac" for the others (localized).
QString subtitle(SettingsTab tab);

} // namespace SettingsTabs

} // namespace pemmo

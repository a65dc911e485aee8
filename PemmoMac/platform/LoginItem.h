#pragma once
// Starting Pemmo when the user logs in: the XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/pemmo.desktop" (~/.config when the variable is unset or empty).
// The entry counts as enabled while it exists and says neither Hidden=true nor
// X-GNOME-Autostart-enabled=false, which is how a desktop's own session settings switch an entry
// off without deleting it.
#include <QString>
#include <expected>

namespace pemmo::LoginItem {

QString path();
bool isEnabled();
// The entry's text for `executable`, its Exec= value quoted for the desktop-entry format.
QString contents(const QString& executable);
// On: writes the entry atomically. Off: removes it; an entry already absent is success. The error
// says what could not be written or removed.
std::expected<void, QString> setEnabled(bool on, const QString& executable);

} // namespace pemmo::LoginItem

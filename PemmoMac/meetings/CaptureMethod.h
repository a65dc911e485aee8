#pragma once
// How the user prefers meetings to be captured: listening on this computer, or sending the
// service's notetaker into the call. The preference is a settings value that the shell and the
// settings write; everything else only reads it.
#include <QList>
#include <QString>
#include <optional>

namespace pemmo {

class UserDefaults;

enum class CaptureMethod { mac, notetaker };

namespace CaptureMethods {

// The settings key of the preference; its value is the raw text of a method.
inline constexpr auto storageKey = "pemmo.capture.method";

// Every method, in order: mac, notetaker.
const QList<CaptureMethod>& all();
// "mac", "notetaker".
QString rawValue(CaptureMethod method);
// Exactly one of the raw texts gives its method (letter case counts).
std::optional<CaptureMethod> fromRaw(const QString& raw);
// The stored preference: exactly "notetaker" is the notetaker, anything else (nothing stored
// included) listens on this computer.
CaptureMethod stored(const UserDefaults& defaults);
// The label of the button that joins the meeting with this method.
QString joinTitle(CaptureMethod method);

} // namespace CaptureMethods

} // namespace pemmo

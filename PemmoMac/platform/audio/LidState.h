#pragma once
// Whether the laptop lid is closed. UPower's "LidIsClosed" on the system bus is the source; it is
// read once without waiting and then followed through its change signal, so asking never blocks.
// Without UPower the ACPI lid button (/proc/acpi/button/lid/*/state) answers; without either the
// lid counts as open.
#include <QString>

namespace pemmo::LidState {

// True when the lid is closed. Main thread.
bool isClosed();

// The ACPI reading under `root` ("/proc/acpi/button/lid"): true when any lid reports "closed".
bool acpiLidClosed(const QString& root = QStringLiteral("/proc/acpi/button/lid"));

} // namespace pemmo::LidState

#pragma once
// Which microphone the microphone lane should use: the user's preferred device when it is
// connected, otherwise the system default, except that with the lid closed a built-in default is
// passed over for the best external device (a display's microphone first, then Thunderbolt, USB,
// Bluetooth, Continuity and anything else). Plain functions of what they are given.
#include <optional>
#include <vector>

#include "capture/AudioInputDevices.h"

namespace pemmo::MicDevicePolicy {

enum class Reason { preferred, systemDefault, preferredUnavailable, lidClosedFallback };

struct Choice {
    std::optional<AudioInputDevice> device;
    Reason reason = Reason::systemDefault;
    bool operator==(const Choice&) const = default;
};

// True when the laptop lid is closed; false when open, unknown or unreadable.
bool isLidClosed();

Choice choose(const std::optional<QString>& preferred, const std::vector<AudioInputDevice>& devices,
              const std::optional<AudioInputDevice>& systemDefault, bool lidClosed);

// The best device that is not `excluded` and not built-in, aggregate or virtual; absent if none.
std::optional<AudioInputDevice> bestExternal(const QString& excluded, const std::vector<AudioInputDevice>& devices);

} // namespace pemmo::MicDevicePolicy

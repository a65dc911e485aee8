#pragma once
// Whether the program may record from a microphone, as the sound server answers: granted when it
// lists an input that is not the monitor of an output, denied when its socket refuses us, not
// determined otherwise (no server, no input).
#include <QCoroTask>
#include <chrono>

namespace pemmo {

class PulseContext;

enum class MicrophoneAccess { granted, denied, notDetermined };

QCoro::Task<MicrophoneAccess> pulseMicrophoneAccess(PulseContext& context,
                                                    std::chrono::milliseconds wait = std::chrono::seconds(3));

} // namespace pemmo

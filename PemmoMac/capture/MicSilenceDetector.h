#pragma once
// Decides from the chunks' microphone peaks when the microphone has been silent for too long:
// peaks below 3 (about -80.8 dBFS) for `windowSeconds` make it silent; any peak of 3 or more ends
// the silent run at once.
#include <optional>

namespace pemmo {

struct MicSilenceDetector {
    double windowSeconds = 8.0;
    std::optional<double> silentSince; // start of the current silent run, in seconds
    bool isSilent = false;

    // Feeds one chunk's peak at `now` (seconds); returns the new isSilent when it changed.
    std::optional<bool> update(int peak, double now);
    void reset();
};

} // namespace pemmo

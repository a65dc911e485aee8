#include "capture/MicSilenceDetector.h"

namespace pemmo {

std::optional<bool> MicSilenceDetector::update(int peak, double now) {
    if (peak >= 3) {
        silentSince.reset();
        if (isSilent) {
            isSilent = false;
            return false;
        }
        return std::nullopt;
    }
    if (!silentSince) silentSince = now;
    if (now - *silentSince >= windowSeconds && !isSilent) {
        isSilent = true;
        return true;
    }
    return std::nullopt;
}

void MicSilenceDetector::reset() {
    silentSince.reset();
    isSilent = false;
}

} // namespace pemmo

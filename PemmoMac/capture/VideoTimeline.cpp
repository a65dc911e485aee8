#include "capture/VideoTimeline.h"

#include <algorithm>
#include <time.h>

namespace pemmo {

double videoHostTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::optional<qint64> VideoTimeline::videoTime(double hostTime) {
    if (!lastAudioHost) return std::nullopt;
    // Truncated toward zero, not rounded: ticks are whole samples.
    qint64 offset = qint64((hostTime - *lastAudioHost) * double(kTicksPerSecond));
    offset = std::clamp(offset, -kTicksPerSecond, maxLeadTicks);
    const qint64 ticks = std::max<qint64>(0, samples + offset);
    if (ticks < lastVideoTicks + minFrameTicks) return std::nullopt;
    lastVideoTicks = ticks;
    return ticks;
}

} // namespace pemmo

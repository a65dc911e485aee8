#pragma once
// The clock arithmetic of the meeting video: the audio written so far is the time line (ticks of
// 1/16000 s, one per sample), and each frame is placed by its distance in host time from the
// moment the last audio chunk was handed over. Frames never go backwards, lie at least
// minFrameTicks apart and at most maxLeadTicks beyond the audio written.
#include <QtGlobal>
#include <optional>

namespace pemmo {

// Host time: CLOCK_MONOTONIC in seconds, the clock of the audio chunks and of the window frames.
double videoHostTimeNow();

struct VideoTimeline {
    static constexpr qint64 kTicksPerSecond = 16000;

    qint64 samples = 0;
    std::optional<double> lastAudioHost;
    qint64 lastVideoTicks = -1;
    qint64 minFrameTicks = 1066;
    qint64 maxLeadTicks = 4800;

    // The tick of a frame that arrived at `hostTime`, or none when it must not be written (no
    // audio yet, or too close to the last frame written). Updates lastVideoTicks.
    std::optional<qint64> videoTime(double hostTime);
};

} // namespace pemmo

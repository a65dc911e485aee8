#include "capture/LaneMixer.h"

#include <QtEndian>
#include <algorithm>
#include <array>

#include "capture/CaptureFormat.h"

namespace pemmo {

namespace {
// Pushes this close together are one delivery of the lane (a server's block read in pieces).
constexpr std::chrono::milliseconds kSameDelivery{10};
const std::array<qint16, LaneMixer::kFrames> kZeros{};
} // namespace

LaneMixer::LaneMixer(Clock& clock, bool runsTimer) : clock_(clock), runsTimer_(runsTimer) {
    chunk_.stereo = QByteArray(kFrames * 4, '\0');
    chunk_.mono = QList<qint16>(kFrames, 0);
    resetLanes(clock_.monotonic());
    lanesSince_ = clock_.monotonic();
}

LaneMixer::~LaneMixer() { stop(); }

void LaneMixer::setOnChunk(std::function<void(const Chunk&)> onChunk) {
    std::lock_guard lock(mutex_);
    onChunk_ = std::move(onChunk);
}

void LaneMixer::resetLanes(std::chrono::milliseconds now) {
    mic_.reset();
    meeting_.reset();
    micRhythm_ = Rhythm();
    meetingRhythm_ = Rhythm();
    lastChunkAt_ = gapWindowStart_ = backlogWindowStart_ = now;
}

void LaneMixer::start() {
    std::lock_guard control(controlMutex_);
    // On the queue, so that no tick can run alongside the reset; the new schedule voids the old.
    queue_.sync([this] {
        std::lock_guard lock(mutex_);
        resetLanes(clock_.monotonic());
        lanesSince_ = clock_.monotonic();
        chunksSent_ = 0;
        running_ = true;
        tickDueAt_ = lanesSince_ + kTickPeriod;
        resumedAt_ = lanesSince_;
        if (runsTimer_) scheduleTick(kTickPeriod);
    });
}

void LaneMixer::stop() {
    std::lock_guard control(controlMutex_);
    // Waits for the queue: a tick that was running has finished, and a scheduled one finds
    // nothing to do.
    queue_.sync([this] {
        std::lock_guard lock(mutex_);
        running_ = false;
        ++tickSerial_;
        mic_.reset();
        meeting_.reset();
    });
}

void LaneMixer::scheduleTick(std::chrono::milliseconds delay) {
    const quint64 serial = ++tickSerial_;
    tickDueAt_ = clock_.monotonic() + delay;
    queue_.after(delay, [this, serial] { timerTick(serial); });
}

void LaneMixer::timerTick(quint64 serial) {
    std::lock_guard lock(mutex_);
    if (serial != tickSerial_ || !running_) return;
    emitDue(true);
    // The pushes drive the chunks while they come; the timer keeps the pace while they do not
    // (paused, both lanes silent, or the first chunk).
    const auto now = clock_.monotonic();
    const bool pushing = !paused_ && now - lanesSince_ >= kPrimingLimit && now - lastPushAt_ < kTickPeriod;
    scheduleTick(pushing ? kWatchPeriod : kTickPeriod);
}

void LaneMixer::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    resetLanes(clock_.monotonic());
    // The silence of a pause keeps the timer's pace from its first chunk on.
    if (paused && running_ && runsTimer_) scheduleTick(kTickPeriod);
}

void LaneMixer::push(Lane lane, std::span<const qint16> samples) {
    std::lock_guard lock(mutex_);
    if (paused_ || samples.empty()) return;
    Rhythm& r = rhythm(lane);
    const Lane other = lane == Lane::mic ? Lane::meeting : Lane::mic;
    if (!r.delivering && rhythm(other).delivering) {
        // A lane that starts (or comes back) beside a running one lines up with it in time: both
        // rings then end with the sound of now. Otherwise the running lane's sound would wait in
        // its ring for as long as the other came later, for the rest of the recording.
        for (qint64 lead = available(other) - available(lane) - qint64(samples.size()); lead > 0; lead -= kFrames)
            ring(lane).write(std::span(kZeros).first(size_t(std::min<qint64>(lead, kFrames))));
    }
    ring(lane).write(samples);
    const auto now = clock_.monotonic();
    if (now - gapWindowStart_ >= 2 * kLongestGap) {
        for (Rhythm* r : {&micRhythm_, &meetingRhythm_}) r->previousGap = std::exchange(r->gap, std::chrono::milliseconds(0));
        gapWindowStart_ = now;
    }
    // One delivery often reaches the mixer as a few pushes in a row.
    const auto pause = now - r.lastPushAt;
    r.burst = r.delivering && pause < kSameDelivery ? r.burst + qint64(samples.size()) : qint64(samples.size());
    // A pause longer than any rhythm the mixer waits for is a lane that stopped and came back,
    // not its rhythm.
    if (r.delivering && pause >= kSameDelivery && pause <= patience(kLongestGap)) r.gap = std::max(r.gap, pause);
    r.delivering = true;
    r.lastPushAt = lastPushAt_ = now;
    emitDue(false);
}

qint64 LaneMixer::available(Lane lane) const {
    return lane == Lane::mic ? mic_.available() : meeting_.available();
}

void LaneMixer::tick() {
    std::lock_guard lock(mutex_);
    emitDue(true);
    if (!runsTimer_) tickDueAt_ = clock_.monotonic() + kTickPeriod;
}

void LaneMixer::laneStopped(Lane lane) {
    // On the queue: the chunks it lets go must not run on the caller's thread (the main thread).
    queue_.async([this, lane] {
        std::lock_guard lock(mutex_);
        rhythm(lane).delivering = false;
        emitDue(false);
    });
}

bool LaneMixer::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool LaneMixer::waitsFor(const Rhythm& lane, std::chrono::milliseconds now) const {
    // Priming: the first chunk waits for both lanes, at most half a second.
    if (now - lanesSince_ < kPrimingLimit) return true;
    if (!lane.delivering) return false;
    // The next delivery is expected after the longest recent pause, or, before any pause was seen,
    // after as long as the latest delivery lasts.
    const std::chrono::milliseconds blockTime{lane.burst * 1000 / 16000};
    const auto gap = std::min(std::max({lane.gap, lane.previousGap, blockTime}), kLongestGap);
    // Time the process did not run is no silence of the lane's.
    return now - std::max(lane.lastPushAt, resumedAt_) < std::max(kLateLane, patience(gap));
}

void LaneMixer::emitDue(bool timerTick) {
    if (!running_) return; // stopped: pushes wait in the rings for the next start, which empties them
    const auto now = clock_.monotonic();
    // The timer this late: the process was stopped or starved, and the lanes' silence since is
    // the process's, not theirs. Their backlog is still to come.
    if (now - tickDueAt_ > kStalled) resumedAt_ = now;
    if (paused_) {
        if (!timerTick) return;
        // The rings are empty: silence, one chunk a tick and as many as the clock calls for.
        do emitChunk(now);
        while (chunksSent_ < (now - lanesSince_) / kTickPeriod);
        return;
    }
    for (;;) {
        const bool micFull = mic_.available() >= kFrames;
        const bool meetingFull = meeting_.available() >= kFrames;
        if (!micFull || !meetingFull) {
            const bool waiting = (!micFull && waitsFor(micRhythm_, now)) || (!meetingFull && waitsFor(meetingRhythm_, now));
            // A lane that trickles in far slower than it should is not waited for forever.
            if (waiting && now - std::max(lastChunkAt_, resumedAt_) < patience(kLongestGap)) return;
            // Neither lane holds a chunk: the timer keeps the chunks to the clock since the start,
            // so the time the lanes were waited for is filled too.
            if (!micFull && !meetingFull && (!timerTick || chunksSent_ >= (now - lanesSince_) / kTickPeriod)) return;
        }
        emitChunk(now);
    }
}

void LaneMixer::emitChunk(std::chrono::milliseconds now) {
    mic_.read(micScratch_, kFrames);
    meeting_.read(meetingScratch_, kFrames);
    if (paused_) {
        std::fill(micScratch_.begin(), micScratch_.end(), qint16(0));
        std::fill(meetingScratch_.begin(), meetingScratch_.end(), qint16(0));
    }
    lastChunkAt_ = now;
    ++chunksSent_;

    // Keep the chunks within about a second of a lane that never runs dry.
    micRhythm_.lowWater = std::min(micRhythm_.lowWater, mic_.available());
    meetingRhythm_.lowWater = std::min(meetingRhythm_.lowWater, meeting_.available());
    if (now - backlogWindowStart_ >= kBacklogWindow) {
        for (Lane lane : {Lane::mic, Lane::meeting}) {
            Rhythm& r = rhythm(lane);
            if (r.lowWater > kBacklogLimit) ring(lane).discard(r.lowWater - kFrames);
            r.lowWater = ring(lane).available();
        }
        backlogWindowStart_ = now;
    }

    // data() detaches only when a consumer still holds the previous chunk.
    uchar* stereo = reinterpret_cast<uchar*>(chunk_.stereo.data());
    qint16* mono = chunk_.mono.data();
    int peak = 0;
    for (int i = 0; i < kFrames; ++i) {
        const qint16 m = micScratch_[size_t(i)];
        const qint16 t = meetingScratch_[size_t(i)];
        qToLittleEndian<qint16>(m, stereo + 4 * i);
        qToLittleEndian<qint16>(t, stereo + 4 * i + 2);
        mono[i] = qint16(std::clamp(int(m) + int(t), -32768, 32767));
        peak = std::max(peak, m < 0 ? -int(m) : int(m));
    }

    if (!onChunk_) return;
    chunk_.micLevel = rmsLevel(micScratch_);
    chunk_.meetingLevel = rmsLevel(meetingScratch_);
    chunk_.micPeak = peak;
    onChunk_(chunk_);
}

} // namespace pemmo

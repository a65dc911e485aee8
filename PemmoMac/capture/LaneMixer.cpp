#include "capture/LaneMixer.h"

#include <QtEndian>
#include <algorithm>

#include "capture/CaptureFormat.h"

namespace pemmo {

LaneMixer::LaneMixer(Clock& clock, bool runsTimer)
    : clock_(clock), runsTimer_(runsTimer), startedAt_(clock.monotonic()) {
    chunk_.stereo = QByteArray(kFrames * 4, '\0');
    chunk_.mono = QList<qint16>(kFrames, 0);
}

LaneMixer::~LaneMixer() { stop(); }

void LaneMixer::setOnChunk(std::function<void(const Chunk&)> onChunk) {
    queue_.sync([&] { onChunk_ = std::move(onChunk); });
}

void LaneMixer::start() {
    std::lock_guard control(controlMutex_);
    if (timer_) queue_.cancel(*timer_);
    timer_.reset();
    // On the queue, so that no tick can run alongside the reset (the old timer is gone: its
    // cancel was queued before this).
    queue_.sync([this] {
        mic_.reset();
        meeting_.reset();
        primed_ = false;
        startedAt_ = clock_.monotonic();
    });
    if (runsTimer_) timer_ = queue_.every(kTickPeriod, [this] { tick(); });
}

void LaneMixer::stop() {
    std::lock_guard control(controlMutex_);
    if (timer_) queue_.cancel(*timer_);
    timer_.reset();
    // Waits for the queue: a tick that was running has finished, and none runs after this.
    queue_.sync([this] {
        mic_.reset();
        meeting_.reset();
    });
}

void LaneMixer::setPaused(bool paused) {
    Q_ASSERT(queue_.isCurrent());
    paused_ = paused;
    mic_.reset();
    meeting_.reset();
}

void LaneMixer::push(Lane lane, std::span<const qint16> samples) {
    Q_ASSERT(queue_.isCurrent());
    if (paused_) return;
    ring(lane).write(samples);
}

qint64 LaneMixer::available(Lane lane) const {
    return lane == Lane::mic ? mic_.available() : meeting_.available();
}

void LaneMixer::tick() {
    if (!primed_) {
        const bool bothReady = mic_.available() >= kFrames && meeting_.available() >= kFrames;
        if (!bothReady && clock_.monotonic() - startedAt_ < kPrimingLimit) return;
        primed_ = true;
    }

    // Keep the chunks within about a second of the lanes, whatever the timer did.
    for (Int16RingBuffer* r : {&mic_, &meeting_}) {
        const qint64 waiting = r->available();
        if (waiting > kBacklogLimit) r->discard(waiting - kFrames);
    }

    mic_.read(micScratch_, kFrames);
    meeting_.read(meetingScratch_, kFrames);
    if (paused_) {
        std::fill(micScratch_.begin(), micScratch_.end(), qint16(0));
        std::fill(meetingScratch_.begin(), meetingScratch_.end(), qint16(0));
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

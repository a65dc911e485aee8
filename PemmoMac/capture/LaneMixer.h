#pragma once
// The lane mixer: turns the two capture lanes into one steady stream of 150 ms chunks.
//
// The microphone lane and the meeting-audio lane push capture-format samples whenever their
// callbacks fire, in runs of any length and at slightly different paces. Every 150 ms (a timer on
// the mixer's own queue, scheduled from a monotonic deadline so it does not drift) the mixer takes
// exactly 2400 samples from each lane and emits one Chunk: the lanes interleaved as stereo bytes
// (channel 0 the microphone, channel 1 the meeting), their saturating mono mix, a level per lane
// and the microphone's peak. Chunks carry no timestamp; their order is their time.
//
// Threads: everything that reads or changes the mixer's state runs on queue() ("app.pemmo.mac.mixer"):
// tick, push, setPaused and the ring resets of start and stop. Lanes hop onto the queue
// synchronously to push (queue().sync), so a lane waits until its samples are in the ring; a tick
// is a few thousand integer operations, so the wait is short. onChunk runs on the queue inside the
// tick and must return promptly: it must never wait for the main thread or a lane queue (they may
// be waiting for this queue); it hands the chunk on by queueing work elsewhere.
//
// Memory: the rings, the scratch arrays and the chunk's buffers are allocated once and reused.
// A Chunk's stereo and mono are implicitly shared Qt containers: a consumer that keeps the chunk
// copies it for the price of a reference count, and the mixer then writes the next chunk into
// fresh buffers; when nobody keeps it, nothing is allocated per chunk.
#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "capture/Int16RingBuffer.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace pemmo {

class LaneMixer {
public:
    enum class Lane { mic, meeting };

    // One 150 ms mixer output.
    struct Chunk {
        // 2400 frames of 4 bytes: the microphone sample, then the meeting sample, both Int16
        // little-endian (9600 bytes).
        QByteArray stereo;
        // Per frame the microphone sample plus the meeting sample, saturated to 16 bits (2400).
        QList<qint16> mono;
        float micLevel = 0;     // rmsLevel of the chunk's microphone samples
        float meetingLevel = 0; // rmsLevel of the chunk's meeting samples
        int micPeak = 0;        // largest absolute microphone sample, 0..32768

        std::span<const qint16> monoSamples() const { return {mono.constData(), size_t(mono.size())}; }
    };

    static constexpr int kFrames = 2400;               // per lane per chunk (150 ms)
    static constexpr qint64 kRingCapacity = 96000;     // 6 s per lane
    static constexpr qint64 kBacklogLimit = 16000;     // 1 s: more than this waiting is cut
    static constexpr std::chrono::milliseconds kTickPeriod{150};
    static constexpr std::chrono::milliseconds kPrimingLimit{500};

    // `clock` gives the monotonic time of the priming rule. With `runsTimer` false, start() does
    // not schedule ticks and the owner calls tick() on the queue itself (tests do).
    explicit LaneMixer(Clock& clock = Clock::system(), bool runsTimer = true);
    ~LaneMixer();
    LaneMixer(const LaneMixer&) = delete;
    LaneMixer& operator=(const LaneMixer&) = delete;

    SerialQueue& queue() { return queue_; }

    // The single consumer of chunks, called on the queue at most once per tick. Safe from any
    // thread except from inside onChunk itself: the new callback is used from the next tick on.
    void setOnChunk(std::function<void(const Chunk&)> onChunk);

    // Starts (or restarts) the chunk clock from the caller's thread: stops any running timer,
    // empties both rings, starts priming anew and schedules a tick every 150 ms from now.
    void start();
    // Cancels the timer and empties both rings. When it returns no tick is running and none will
    // run. The paused flag stays as it is.
    void stop();

    // To be called on queue(). Sets the paused flag and empties both rings (so neither what came
    // before a pause nor what came before a resume reaches a chunk). While paused, pushes are
    // dropped and chunks carry silence.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // To be called on queue(): appends a lane's samples to its ring (dropped while paused).
    void push(Lane lane, std::span<const qint16> samples);

    // Builds and emits one chunk. Run by the timer on queue(); tests with runsTimer false call it
    // there themselves.
    void tick();

    // The number of samples waiting in a lane's ring.
    qint64 available(Lane lane) const;

private:
    Int16RingBuffer& ring(Lane lane) { return lane == Lane::mic ? mic_ : meeting_; }

    Clock& clock_;
    const bool runsTimer_;
    Int16RingBuffer mic_{kRingCapacity};
    Int16RingBuffer meeting_{kRingCapacity};
    std::vector<qint16> micScratch_ = std::vector<qint16>(kFrames);
    std::vector<qint16> meetingScratch_ = std::vector<qint16>(kFrames);
    bool primed_ = false;
    std::chrono::milliseconds startedAt_{0};
    bool paused_ = false;
    std::function<void(const Chunk&)> onChunk_;
    Chunk chunk_;

    std::mutex controlMutex_; // serialises start and stop
    std::optional<SerialQueue::TimerId> timer_;

    // Declared last: destroyed first, so queued work and ticks finish while the fields above live.
    SerialQueue queue_{QStringLiteral("app.pemmo.mac.mixer")};
};

} // namespace pemmo

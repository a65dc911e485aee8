#pragma once
// The lane mixer: turns the two capture lanes into one steady stream of 150 ms chunks.
//
// The microphone lane and the meeting-audio lane push capture-format samples whenever their
// callbacks fire, in runs of any length and at slightly different paces. The mixer takes exactly
// 2400 samples from each lane per Chunk: the lanes interleaved as stereo bytes (channel 0 the
// microphone, channel 1 the meeting), their saturating mono mix, a level per lane and the
// microphone's peak. Chunks carry no timestamp; their order is their time.
//
// The lanes line up in time: a lane that starts (or comes back) while the other runs is preceded
// by zeros for as much as the other lane holds beyond its first delivery, since both rings end with
// the sound of now. Chunks then never wait for the sound of a lane's late start.
//
// When a chunk goes out: as soon as both lanes hold 2400 samples (at the push that completes it),
// so a chunk leaves with the sound that completes it. A lane that is short is waited for: nothing a
// lane still delivers is replaced by silence. A device that hands its sound over in blocks (a
// Bluetooth headset, a loaded server, a source that renders two seconds at a time: anything from
// 10 ms to two seconds) is waited for up to its longest recent pause plus a margin, and any lane at
// least kLateLane since its last delivery, since a loaded machine may hand a lane's sound over a
// second or more late, all of it at once. The other lane is held back meanwhile: the chunks then
// lag by up to two and a half seconds, since sound that has not arrived cannot be sent; what was
// held goes out at once when it arrives. Only then is a lane taken for stopped (or at once when its
// owner says so, laneStopped; a lane that never started: half a second after start) and filled with
// zeros, so the other lane goes on alone. With both lanes stopped the 150 ms timer on the mixer's
// queue keeps the chunks coming, as it does while paused, up to as many as the time since start
// calls for, so a recording through a sound-server restart keeps its length: the zeros stand for
// time the server did not deliver.
//
// A starved process: when the mixer itself did not run on time (its timer overdue by more than
// kStalled: the whole process stopped or starved), the lanes could not deliver either, so their
// silence counts only from the moment the mixer ran again. The sound the server buffered meanwhile
// then arrives as a backlog and goes out whole, at once, instead of after the silence the clock
// would have called for.
//
// While the lanes push, the timer wakes only every kWatchPeriod (catching up on the chunks due when
// it finds the lanes stopped): the pushes drive the chunks, and a timer that finds nothing to do is
// a wake-up wasted.
//
// Latency bound: a lane whose waiting samples never fell below one second during the last
// kBacklogWindow (a device whose clock runs fast against the other lane's) is cut back to one
// chunk, so the chunks never lag a lane by much more than a second; a lane that merely arrives in
// large blocks, or late after a stall, is not cut, since it runs dry between its blocks.
//
// Threads: the mixer's state is guarded by one lock, which each operation holds for its whole
// duration. Lanes push from their own queues: the samples are in the ring, and a chunk they
// complete has gone out, when push returns, without a hop to another thread (a wake-up per
// delivery saved). The timer ticks on queue() ("app.pemmo.mac.mixer"). onChunk therefore runs on
// whichever of these threads completed the chunk, never two at once and always in order, with the
// lock held: it must return promptly and must never wait for the main thread, a lane queue or the
// mixer itself (any of them may be waiting for the lock); it hands the chunk on by queueing work
// elsewhere. Owners may still run setPaused inside queue().sync, as the capture engine's owner
// sequences do; the lock makes that the same as calling it anywhere.
//
// Memory: the rings, the scratch arrays and the chunk's buffers are allocated once and reused.
// A Chunk's stereo and mono are implicitly shared Qt containers: a consumer that keeps the chunk
// copies it for the price of a reference count, and the mixer then writes the next chunk into
// fresh buffers; when nobody keeps it, nothing is allocated per chunk.
#include <QByteArray>
#include <QList>
#include <algorithm>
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
    static constexpr qint64 kBacklogLimit = 16000;     // 1 s: a lane that never drains below this is cut
    static constexpr std::chrono::milliseconds kBacklogWindow{4000};
    static constexpr std::chrono::milliseconds kTickPeriod{150};
    // While the lanes push, the chunks go out with their pushes and the timer only watches for
    // lanes that stop: it wakes this often instead of every kTickPeriod.
    static constexpr std::chrono::milliseconds kWatchPeriod{600};
    // How much audio a capture lane lets gather before its queue is woken: less than a chunk, and
    // less than what a connection that hands the server's input over every 125 ms
    // (PulseContext::capture) brings, so that it wakes each lane once per hand-over, however the
    // server's blocks fall.
    static constexpr std::chrono::milliseconds kLaneWakeEvery{100};
    static constexpr std::chrono::milliseconds kPrimingLimit{500};
    // A short lane is waited for while its silence since its last delivery is within its longest
    // recent pause (at most kLongestGap) plus a margin: a quarter of that pause, at least
    // kLateMargin (a late block is late by more the longer the device holds its sound, and a
    // connection that batches what the server sends hands a block over up to 125 ms late).
    static constexpr std::chrono::milliseconds kLongestGap{2000};
    static constexpr std::chrono::milliseconds kLateMargin{300};
    // However short its rhythm, a lane that stops delivering is waited for this long.
    static constexpr std::chrono::milliseconds kLateLane{2000};
    // The timer this late means the process did not run: the lanes could not deliver either.
    static constexpr std::chrono::milliseconds kStalled{300};
    static constexpr std::chrono::milliseconds patience(std::chrono::milliseconds pause) {
        return pause + std::max(kLateMargin, pause / 4);
    }

    // `clock` gives the monotonic time of the priming rule. With `runsTimer` false, start() does
    // not schedule ticks and the owner calls tick() on the queue itself (tests do).
    explicit LaneMixer(Clock& clock = Clock::system(), bool runsTimer = true);
    ~LaneMixer();
    LaneMixer(const LaneMixer&) = delete;
    LaneMixer& operator=(const LaneMixer&) = delete;

    SerialQueue& queue() { return queue_; }

    // The single consumer of chunks. Safe from any thread except from inside onChunk itself: the
    // new callback is used from the next chunk on.
    void setOnChunk(std::function<void(const Chunk&)> onChunk);

    // Starts (or restarts) the chunk clock from the caller's thread: stops any running timer,
    // empties both rings, starts priming anew (both lanes are waited for up to half a second) and
    // schedules a tick every 150 ms from now.
    void start();
    // Cancels the timer and empties both rings. When it returns no tick is running and none will
    // run. The paused flag stays as it is.
    void stop();

    // Sets the paused flag and empties both rings (so neither what came
    // before a pause nor what came before a resume reaches a chunk). While paused, pushes are
    // dropped and the timer's chunks carry silence.
    void setPaused(bool paused);
    bool isPaused() const;

    // Any thread: appends a lane's samples to its ring (dropped while paused) and emits the chunks
    // they complete.
    void push(Lane lane, std::span<const qint16> samples);

    // Emits what is due: the chunks of a lane that is no longer waited for, or one chunk of
    // silence when neither lane delivers (or while paused). Run by the timer on queue(); tests
    // with runsTimer false call it themselves.
    void tick();

    // Any thread: the lane's owner says it stopped (its stream ended or failed): it is no longer
    // waited for, and the other lane's chunks go on with zeros in its place (from the queue, right
    // after). Its next push makes it a delivering lane again.
    void laneStopped(Lane lane);

    // The number of samples waiting in a lane's ring.
    qint64 available(Lane lane) const;

private:
    // What the mixer knows of a lane's rhythm (queue only).
    struct Rhythm {
        bool delivering = false; // pushed since the last start or resume
        std::chrono::milliseconds lastPushAt{0};
        // The longest pause between two deliveries in the current and in the previous gap window.
        std::chrono::milliseconds gap{0};
        std::chrono::milliseconds previousGap{0};
        qint64 burst = 0; // samples of the latest delivery (pushes close together count as one)
        qint64 lowWater = 0; // fewest samples left waiting after a chunk in this backlog window
    };

    Int16RingBuffer& ring(Lane lane) { return lane == Lane::mic ? mic_ : meeting_; }
    Rhythm& rhythm(Lane lane) { return lane == Lane::mic ? micRhythm_ : meetingRhythm_; }
    void resetLanes(std::chrono::milliseconds now); // queue: empty rings, rhythms forgotten
    bool waitsFor(const Rhythm& lane, std::chrono::milliseconds now) const;
    // Emits every chunk that is due now; `timerTick` allows one chunk of remainders and silence.
    void emitDue(bool timerTick);
    void emitChunk(std::chrono::milliseconds now);
    // Under the lock: the timer's next tick after `delay`; any tick scheduled before is void.
    void scheduleTick(std::chrono::milliseconds delay);
    void timerTick(quint64 serial);

    Clock& clock_;
    const bool runsTimer_;
    Int16RingBuffer mic_{kRingCapacity};
    Int16RingBuffer meeting_{kRingCapacity};
    std::vector<qint16> micScratch_ = std::vector<qint16>(kFrames);
    std::vector<qint16> meetingScratch_ = std::vector<qint16>(kFrames);
    Rhythm micRhythm_;
    Rhythm meetingRhythm_;
    std::chrono::milliseconds lanesSince_{0}; // the last start: the priming runs from here
    bool running_ = false;                     // between start and stop
    qint64 chunksSent_ = 0;                    // since the last start
    std::chrono::milliseconds lastChunkAt_{0};
    std::chrono::milliseconds gapWindowStart_{0};
    std::chrono::milliseconds backlogWindowStart_{0};
    bool paused_ = false;
    std::function<void(const Chunk&)> onChunk_;
    Chunk chunk_;

    mutable std::mutex mutex_; // the mixer's state above and onChunk's calls
    std::mutex controlMutex_;  // serialises start and stop
    quint64 tickSerial_ = 0;   // the scheduled tick that counts; the others find nothing to do
    std::chrono::milliseconds lastPushAt_{0};
    std::chrono::milliseconds tickDueAt_{0}; // when the next tick is due (the timer's or the owner's)
    std::chrono::milliseconds resumedAt_{0}; // the end of the latest stall

    // Declared last: destroyed first, so queued work and ticks finish while the fields above live.
    SerialQueue queue_{QStringLiteral("app.pemmo.mac.mixer")};
};

} // namespace pemmo

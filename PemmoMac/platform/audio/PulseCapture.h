#pragma once
// Recording from the sound server: one or more record streams (a source, or a monitor of one
// playing stream) delivered as one run of 32-bit float interleaved frames in a fixed format.
//
// Audio arrives on the server thread, is copied into a preallocated ring per stream (no
// allocation, one short lock) and announced through `onData`, at most once until the consumer has
// called rearm(). The consumer (a lane's serial queue) then read()s mixed frames: with several
// streams (an application often plays through more than one, and all system audio is every
// application's) their frames are summed, each stream in its own time line, so the mix is the sum
// of the streams within the latency below.
//
// Late blocks: the server hands each stream's sound over on its own, in blocks that need not fall
// together (PipeWire's server sends per-stream monitors in larger, uneven blocks than PulseAudio).
// The mix goes only as far as every playing stream has delivered: a stream whose next block is late
// is waited for until another stream is kLateLimit (one second) ahead of it. Past that it is taken
// for quiet and the others go on without it; when it sends again its sound is mixed from where the
// others are then (late, never in place of theirs). A stream that is known not to send is not
// waited for at all: one whose playing stream ended (its ring is read out first), or is paused
// (corked in the watching mirror).
//
// A stream that starts while others are recorded: its first block is placed where its sound falls
// in their time line (the latest block of another stream tells where the mix's "now" is, since a
// block ends with the sound of the moment it came), so it stays in step with them and with the
// other lane; without another stream delivering, it starts where the mix is.
//
// Connections: on PipeWire's server every record stream of a following capture (the playing
// streams' monitors) has a connection of its own. That server sends a client's recorded sound only
// while nothing else is queued for that client, so record streams of one connection that run on one
// clock hold one another back: a stream processed after two others that send in turn (the
// microphone's and another monitor, say) gets nothing through for as long as they play, and a short
// stream that ends meanwhile is never delivered (its sound is thrown away with it). A fixed capture
// (the microphone: one stream) stays on the capture connection, which then carries that stream
// alone. PulseAudio has no such rule, and its connection batches what it sends
// (PulseContext::capture()): there all streams share the capture connection.
//
// In follow mode the set of streams is recomputed from the server mirror on every change, so
// streams that appear while the capture runs are picked up and streams that end are dropped.
//
// Lock order. Every connection has one loop lock (PulseContext::Lock); the streams of a capture
// (its record streams, the peak streams of paceOutputs, a microphone's stream) all belong to the
// capture connection, so they share its lock; the monitors' own connections on PipeWire run on the
// capture connection's loop, so they share that lock too. Locks are only ever taken in this order:
//   watching connection's loop lock -> capture connection's loop lock -> the rings' dataMutex
// The watching connection's listener reconciles the streams under the capture connection's lock;
// so nothing that holds the capture connection's lock may take the watching connection's: close()
// removes its watching listener after letting go of the capture lock, and a session found lost
// inside a listener is closed from the lane's queue (PulseLane), never from inside the listener.
// read() and the server thread's writes take dataMutex alone, and call nothing while holding it.
// Two loop locks held in the wrong order are not merely a deadlock: libpulse's priority-inheriting
// mutexes make the kernel report it, and libpulse aborts.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/PulseContext.h"

namespace pemmo {

// One stream to record: a source by name; with `sinkInput` set, only that sink input's sound
// (a monitor stream; `source` is then the monitor of the sink it plays on).
struct PulseCaptureTarget {
    QString source;
    quint32 sinkInput = 0xffffffffu;
    quint32 sink = 0xffffffffu; // for monitors: where the sink input plays (part of its identity)
    QString key() const;
    bool operator==(const PulseCaptureTarget&) const = default;
};

struct PulseSampleFormat {
    quint32 rate = 48000;
    quint8 channels = 2;
    bool operator==(const PulseSampleFormat&) const = default;
};

class PulseCapture {
public:
    using Resolver = std::function<std::vector<PulseCaptureTarget>(const PulseServerState&)>;
    // How far the mix waits for a stream whose next block is late (see the top of this file).
    static constexpr std::chrono::milliseconds kLateLimit{1000};
    enum class Mode {
        fixed,  // the streams chosen at start; a failing one is reported through onLost
        follow, // the resolver is re-run on every server change
    };
    struct Options {
        PulseSampleFormat format;
        Mode mode = Mode::fixed;
        bool dontMove = false; // the server may not move the streams to another device
        // How much audio the server gathers before it hands a stream's data over (a request: the
        // device may deliver in smaller pieces).
        std::chrono::milliseconds fragment{80};
        // How much audio must be waiting before the consumer is woken: a capture lane asks for
        // most of a mixer chunk, so that its queue wakes about once per chunk, however small the
        // pieces the server sends. 0: one fragment.
        std::chrono::milliseconds wakeEvery{0};
        // How far the mix may run behind a stream whose next block is late (see read()).
        std::chrono::milliseconds lateLimit{kLateLimit};
        QString streamName = QStringLiteral("Pemmo capture");
        // Follow mode: keep a tiny record stream (peak readings only) on every output's monitor for
        // the capture's life. An output that no such stream asks for low latency renders what a new
        // playing stream sends in one block of up to two seconds, at once, before that stream's own
        // monitor can be connected: its beginning would never reach the capture. PulseAudio only:
        // PipeWire renders on its graph's fixed clock, and such streams make its monitors stall.
        bool paceOutputs = false;
        // Follow mode: told (server thread) when the server refuses or fails a target's stream;
        // the resolver is asked again right after, so that it may answer differently.
        std::function<void(const PulseCaptureTarget& target, int error)> onTargetRefused;
    };

    explicit PulseCapture(PulseContext& context = PulseContext::shared());
    ~PulseCapture(); // close()
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Set before start(); all three run on the server thread and must only hand work on.
    std::function<void()> onData;
    // The capture broke after it was running: in fixed mode a stream failed (PA_ERR_KILLED when its
    // device went away), in either mode the server connection was lost. Once per start.
    std::function<void(int error)> onLost;
    // A stream's device was suspended (the capture itself goes on when it resumes).
    std::function<void()> onSuspended;

    // Opens the streams that `resolver` names in the current server state and completes when they
    // all run. Fails with PulseError (no server, a stream refused or failed, time-out) having closed
    // what it opened, or with Cancelled when close() came first. A fixed capture with no target
    // fails with PA_ERR_NOENTITY; a following one may start with none.
    QCoro::Task<void> start(Resolver resolver, Options options);
    // Closes every stream; no callback runs after it returns. Safe at any time, more than once.
    void close();

    // Mixed frames for the consumer: up to `maxFrames` interleaved frames into `out`; returns the
    // number written. Call rearm() first in each consumer pass so new data is announced again.
    std::size_t read(float* out, std::size_t maxFrames);
    void rearm();

    PulseSampleFormat format() const;
    // Streams currently open (for diagnostics and tests).
    int streamCount() const;
    // Whether any stream has run since start (a following capture may start with none).
    bool hasRecordedAnyStream() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace pemmo

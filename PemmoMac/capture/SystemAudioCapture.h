#pragma once
// The meeting-audio lane used whenever the process tap is not: what the system plays. Given
// meeting applications that are running, it records only their playing streams; otherwise every
// playing stream of every other application, on every output, but none of this program's own. Streams are followed as they appear and end. Only where the sound
// server refuses to record single streams does it record the default output's monitor instead
// (following the default output when it changes), which then includes this program's own sounds.
// Delivered as capture-format samples with a level, converted on the lane's queue
// ("app.pemmo.mac.sysaudio"). The engine owns one for its whole life and starts it per capture.
#include <QCoroTask>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "capture/Resampler.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/audio/AppIdentity.h"
#include "platform/audio/PlaybackStreams.h"
#include "platform/audio/PulseLane.h"

namespace pemmo {

class SystemAudioCapture {
public:
    static constexpr const char* kErrorDomain = "PemmoMac.SysAudio";
    static constexpr PulseSampleFormat kFormat{48000, 2};

    explicit SystemAudioCapture(PulseContext& context = PulseContext::capture());
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    std::function<void(std::span<const qint16>)> onSamples;
    // The lane's level per block. The capture engine leaves it unset: it reads the levels from
    // the mixed chunks, which carry both lanes' levels for the same stretch of time.
    std::function<void(float)> onLevel;
    // The running stream stopped by itself (the server went away); once per stream, on the server
    // thread.
    std::function<void(const PlatformError&)> onStopped;

    // Starts recording `apps` (bundle identifiers; absent or none running: everything but this
    // program). Returns once the lane runs; does nothing when it already runs or is starting.
    // Fails with the sound server's PulseError, the lane's PlatformError (code 1: no output to
    // record) or Cancelled (`token`, or a stop that came first).
    QCoro::Task<void> start(std::optional<QStringList> apps, CancellationToken token = CancellationToken::none());
    // Stops the lane (and a start in progress); never fails.
    QCoro::Task<void> stop();

    // The bundle identifiers of the applications being recorded; empty when recording everything.
    // Written by start before it returns.
    QStringList capturedBundleIdentifiers() const;
    bool isCapturing() const;
    // The playing streams recorded right now.
    int streamCount() const { return lane_.streamCount(); }

    // The playing streams that belong to the applications `apps` (running as `running`).
    static std::vector<PulseCaptureTarget> targetsFor(const PulseServerState& state, const QStringList& apps,
                                                      const std::vector<RunningApplication>& running);
    // Everything but this program (`self`): each playing stream on its own, or, where the server
    // refused to record single streams, the default output's monitor.
    static std::vector<PulseCaptureTarget> everythingBut(const PulseServerState& state, qint64 self,
                                                         bool perStreamCapture);

private:
    void handleSamples(const float* frames, std::size_t count, PulseSampleFormat format); // on the lane's queue

    mutable std::mutex stateLock_;
    QStringList captured_; // guarded by stateLock_
    bool starting_ = false;
    // Set on the server thread when the server refuses a single stream's monitor.
    std::shared_ptr<std::atomic<bool>> perStreamRefused_ = std::make_shared<std::atomic<bool>>(false);

    Resampler resampler_;

    PulseLane lane_; // last: destroyed first
};

} // namespace pemmo

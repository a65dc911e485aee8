#pragma once
// The meeting-audio lane used whenever the process tap is not: the system's sound output. Given
// meeting applications that are running, it records only their playing streams (followed as they
// appear and end); otherwise it records the default output's monitor, following the default output
// when it changes. Delivered as capture-format samples with a level, converted on the lane's queue
// ("app.pemmo.mac.sysaudio"). The engine owns one for its whole life and starts it per capture.
//
// Recording the default output's monitor cannot leave out what this program itself plays there.
#include <QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "capture/CaptureFormat.h"
#include "capture/Resampler.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/SerialQueue.h"
#include "platform/audio/AppIdentity.h"
#include "platform/audio/PulseCapture.h"

namespace pemmo {

class SystemAudioCapture {
public:
    static constexpr const char* kErrorDomain = "PemmoMac.SysAudio";
    static constexpr PulseSampleFormat kFormat{48000, 2};

    explicit SystemAudioCapture(PulseContext& context = PulseContext::shared());
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    std::function<void(std::span<const qint16>)> onSamples;
    std::function<void(float)> onLevel;
    // The running stream stopped by itself (the server went away); once per stream, on the server
    // thread.
    std::function<void(const PlatformError&)> onStopped;

    // Starts recording `apps` (bundle identifiers; absent or none running: everything but this
    // program). Returns once the stream runs; does nothing when it already runs. Fails with the
    // sound server's PulseError, the lane's PlatformError (code 1: no output to record) or
    // Cancelled.
    QCoro::Task<void> start(std::optional<QStringList> apps, CancellationToken token = CancellationToken::none());
    // Stops the stream; never fails.
    QCoro::Task<void> stop();

    // The bundle identifiers of the applications being recorded; empty when recording everything.
    // Written by start before it returns.
    QStringList capturedBundleIdentifiers() const;
    bool isCapturing() const;

    // The playing streams that belong to the applications `apps` (running as `running`).
    static std::vector<PulseCaptureTarget> targetsFor(const PulseServerState& state, const QStringList& apps,
                                                      const std::vector<RunningApplication>& running);

private:
    void handleBuffers(const std::shared_ptr<PulseCapture>& session); // on queue_
    void handleLost(const std::shared_ptr<PulseCapture>& session, int error);

    PulseContext& context_;
    mutable std::mutex stateLock_;
    std::shared_ptr<PulseCapture> stream_;  // guarded by stateLock_
    std::shared_ptr<PulseCapture> pending_; // the one being started; guarded by stateLock_
    QStringList captured_;                 // guarded by stateLock_

    Resampler resampler_;
    PCMBuffer mono_;
    std::vector<float> readBuffer_;

    SerialQueue queue_{QStringLiteral("app.pemmo.mac.sysaudio")}; // last: destroyed first
};

} // namespace pemmo

#pragma once
// The microphone lane: one record stream on an input device, converted buffer by buffer to the
// capture PCM format and handed to `onSamples`. It does not pick the device: every start asks
// `resolveDevice`. The server may not move the stream to another device, so when the device goes
// away (or the stream fails) the lane closes and reopens itself 0.4 s later, asking again.
//
// Threads: start, stop, the failure handling and the reopen run on the main thread; audio is
// converted on the lane's queue ("app.pemmo.mac.mic"), where onSamples and onLevel are called.
#include <QObject>
#include <QCoroTask>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "capture/Resampler.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/audio/PulseLane.h"

namespace pemmo {

class MicCapture : public QObject {
    Q_OBJECT
public:
    // Failures of the lane: domain "PemmoMac.Mic"; 1 no input device at all, 2 the device could
    // not be opened.
    static constexpr const char* kErrorDomain = "PemmoMac.Mic";
    static constexpr auto kReopenDelay = std::chrono::milliseconds(400);

    explicit MicCapture(Clock& clock = Clock::system(), PulseContext& context = PulseContext::capture(),
                        QObject* parent = nullptr);
    ~MicCapture() override;

    // Set once before the first start. Called on the lane's queue.
    std::function<void(std::span<const qint16>)> onSamples;
    // The lane's level per block. The capture engine leaves it unset: it reads the levels from
    // the mixed chunks, which carry both lanes' levels for the same stretch of time.
    std::function<void(float)> onLevel;
    // Called on the lane's queue after the last samples of a stream that was lost (the lane
    // reopens by itself): the sound that follows comes from a new stream, after a gap.
    std::function<void()> onInterrupted;
    // Asked on the main thread at every start: which device (source index) to open.
    std::function<std::optional<quint32>()> resolveDevice;

    // Opens the device and starts the stream; does nothing when already running (or starting).
    // Fails with the lane's PlatformError, or Cancelled when a stop overtook it.
    QCoro::Task<void> start();
    // Closes everything and cancels a pending reopen; never fails; leaves wantsCapture alone.
    void stop();

    bool wantsCapture = false;
    bool isRunning() const { return isRunning_; }
    std::optional<quint32> activeDeviceID() const { return activeDeviceID_; }
    bool isReopenPending() const { return restart_.has_value(); }

private:
    void handleLost(quint64 session, int error);
    void scheduleReopen();
    QCoro::Task<void> reopenAfterDelay(CancellationToken token);
    void convert(const float* frames, std::size_t count, PulseSampleFormat format); // on the lane's queue

    Clock& clock_;
    PulseContext& context_;
    quint64 sessionSerial_ = 0; // the lane's session this start opened
    bool starting_ = false;
    bool isRunning_ = false;
    std::optional<quint32> activeDeviceID_;
    std::optional<CancellationToken> restart_;
    int reopenFailures_ = 0; // reopens that failed in a row (main thread)

    // Lane queue state.
    Resampler resampler_;
    std::atomic<qint64> buffersSeen_{0};

    // Declared last: destroyed first, so queued conversions finish while the fields above live.
    PulseLane lane_;
};

} // namespace pemmo

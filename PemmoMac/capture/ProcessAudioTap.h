#pragma once
// The meeting-audio lane that records what the meeting application plays and nothing else: a
// monitor stream of each of the sound server's playing streams (sink inputs) that belong to the
// given processes, followed as they appear and end while the lane runs, summed into one stereo
// 48 kHz run and converted to the capture PCM format. With no processes given it records every
// other application's playing streams, so nothing this program plays reaches the lane. The tapped
// applications stay audible to the user.
//
// One tap serves one capture: the engine creates it per start and drops it after stop. start and
// stop run on the engine's thread; audio is converted on the tap's queue
// ("app.pemmo.mac.processtap"), where onSamples and onLevel are called.
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "capture/Resampler.h"
#include "platform/Failure.h"
#include "platform/SerialQueue.h"
#include "platform/audio/PulseCapture.h"

namespace pemmo {

class ProcessAudioTap {
public:
    // A step of start that failed, with the sound server's error number (0 when the step returned
    // no error but no usable result).
    class TapError : public Failure {
    public:
        TapError(QString what, qint32 status) : what_(std::move(what)), status_(status) {}
        const QString& step() const { return what_; }
        qint32 status() const { return status_; }
        QString localizedDescription() const override {
            return what_ + QStringLiteral(" failed (") + QString::number(status_) + QStringLiteral(")");
        }

    private:
        QString what_;
        qint32 status_;
    };

    static constexpr PulseSampleFormat kTapFormat{48000, 2};

    explicit ProcessAudioTap(PulseContext& context = PulseContext::shared());
    ~ProcessAudioTap();
    ProcessAudioTap(const ProcessAudioTap&) = delete;
    ProcessAudioTap& operator=(const ProcessAudioTap&) = delete;

    std::function<void(std::span<const qint16>)> onSamples;
    std::function<void(float)> onLevel;

    // Taps the playing streams of `pids` (empty: of every process but this one). Completes when the
    // tap runs; fails with TapError having released what it made. Does nothing when running.
    QCoro::Task<void> start(std::vector<qint64> pids);
    // isRunning false, then teardown().
    void stop();
    // Releases the streams; safe at any time and more than once.
    void teardown();

    bool isRunning() const { return isRunning_; }
    const std::optional<PulseSampleFormat>& tapFormat() const { return tapFormat_; }
    // The playing streams tapped right now.
    int tappedStreams() const { return session_ ? session_->streamCount() : 0; }

    // Which sink inputs belong to the tap: those of `pids`, or, with none, all but `ownPid`'s.
    static std::vector<PulseCaptureTarget> targetsFor(const PulseServerState& state, const std::vector<qint64>& pids,
                                                      qint64 ownPid);

private:
    void handleInput(const std::shared_ptr<PulseCapture>& session); // on queue_

    PulseContext& context_;
    std::shared_ptr<PulseCapture> session_;
    std::optional<PulseSampleFormat> tapFormat_;
    bool isRunning_ = false;

    Resampler resampler_;
    std::vector<float> readBuffer_;

    SerialQueue queue_{QStringLiteral("app.pemmo.mac.processtap")}; // last: destroyed first
};

} // namespace pemmo

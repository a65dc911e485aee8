#pragma once
// The meeting-audio lane that records what the meeting application plays and nothing else: a
// monitor stream of each of the sound server's playing streams (sink inputs) that belong to the
// given processes or their descendants, followed as they appear and end while the lane runs, summed
// into one stereo 48 kHz run and converted to the capture PCM format. With no processes given it
// records every other application's playing streams, so nothing this program plays reaches the
// lane. The tapped applications stay audible to the user.
//
// One tap serves one capture: the engine creates it per start and drops it after stop. start and
// stop run on the engine's thread; audio is converted on the tap's queue
// ("app.pemmo.mac.processtap"), where onSamples and onLevel are called.
#include <QCoroTask>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "capture/Resampler.h"
#include "platform/Failure.h"
#include "platform/audio/PlaybackStreams.h"
#include "platform/audio/PulseLane.h"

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

    explicit ProcessAudioTap(PulseContext& context = PulseContext::capture());
    ~ProcessAudioTap();
    ProcessAudioTap(const ProcessAudioTap&) = delete;
    ProcessAudioTap& operator=(const ProcessAudioTap&) = delete;

    std::function<void(std::span<const qint16>)> onSamples;
    // The lane's level per block. The capture engine leaves it unset: it reads the levels from
    // the mixed chunks, which carry both lanes' levels for the same stretch of time.
    std::function<void(float)> onLevel;
    // The running tap broke by itself (the sound server went away), with the server's error; once
    // per start, on the server thread. The tap records nothing more until it is started again.
    std::function<void(int error)> onLost;

    // Taps the playing streams of `pids` and their descendants (empty: of every process but this
    // one). Completes when the tap runs; fails with TapError having released what it made (also
    // when none of those processes is a client of the sound server), or Cancelled when a stop came
    // first. Does nothing when running.
    QCoro::Task<void> start(std::vector<qint64> pids);
    // isRunning false, then teardown().
    void stop();
    // Releases the streams; safe at any time and more than once.
    void teardown();

    bool isRunning() const { return isRunning_; }
    const std::optional<PulseSampleFormat>& tapFormat() const { return tapFormat_; }
    // The playing streams tapped right now, and whether any was tapped since start.
    int tappedStreams() const { return lane_.streamCount(); }
    bool hasTappedAnyStream() const { return lane_.hasRecordedAnyStream(); }

    // Which sink inputs belong to the tap: those of `pids` and their descendants, or, with none,
    // all but those of `ownPid`.
    static std::vector<PulseCaptureTarget> targetsFor(
        const PulseServerState& state, const std::vector<qint64>& pids, qint64 ownPid,
        const PlaybackStreams::ParentLookup& parents = PlaybackStreams::procParents());

private:
    void handleInput(const float* frames, std::size_t count, PulseSampleFormat format); // on the lane's queue

    std::optional<PulseSampleFormat> tapFormat_;
    bool isRunning_ = false;
    bool starting_ = false;

    Resampler resampler_;

    PulseLane lane_; // last: destroyed first
};

} // namespace pemmo

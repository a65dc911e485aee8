#pragma once
// Turns the request to capture a meeting into two running audio lanes and a stream of 150 ms
// chunks. It owns the microphone lane, the two kinds of meeting-audio lane (the process tap and the
// system-audio lane) and the lane mixer; it decides which meeting lane to use, starts and stops the
// lanes, hands every converted buffer to the mixer and every chunk to its owner, and publishes what
// it is doing: running or paused, where the meeting audio comes from, both lanes' levels, the input
// devices, the microphone in use and why, a silent-microphone warning and a microphone error. It
// keeps the user's microphone choice ("pemmo.capture.micDevice") and follows device changes while
// a capture runs.
//
// One engine lives as long as the application, on the main thread. The recording coordinator
// starts, pauses, resumes and stops it, in these sequences (the chunk stream depends on them):
//   full stop: mixer().queue().sync(setPaused(true)); mixer().stop(); co_await stop(); setPaused(false)
//   pause:     mixer().queue().sync(setPaused(true)); setPaused(true); co_await stop()
//   resume:    co_await start(sameApp, samePlatform) — the mixer's clock keeps running while paused.
//
// Threads: every operation and published field on the main thread. Lane buffers reach the mixer
// from the lane's queue under the mixer's lock; chunks reach onChunk on the thread that completed
// them (a lane's queue or the mixer's timer), one at a time and in order, and the main thread only
// as one small queued task per chunk (levels and the silence warning).
#include <QObject>
#include <QStringList>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "capture/AudioInputDevices.h"
#include "capture/LaneMixer.h"
#include "capture/MicCapture.h"
#include "capture/MicDevicePolicy.h"
#include "capture/MicSilenceDetector.h"
#include "capture/ProcessAudioTap.h"
#include "capture/SystemAudioCapture.h"
#include "records/MeetingLink.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AppIdentity.h"

namespace pemmo {

class CaptureEngine : public QObject {
    Q_OBJECT
public:
    // Where the meeting audio comes from.
    struct Source {
        enum class Kind { screenCaptureKit, processTap, none, microphoneOnly };
        Kind kind = Kind::none;
        QStringList apps;         // screenCaptureKit (the system-audio lane): the applications recorded; empty for all audio
        std::vector<qint64> pids; // processTap: the processes tapped
        static Source systemAudio(QStringList apps) { return {Kind::screenCaptureKit, std::move(apps), {}}; }
        static Source tap(std::vector<qint64> pids) { return {Kind::processTap, {}, std::move(pids)}; }
        bool operator==(const Source&) const = default;
    };

    static inline const QString kMicDeviceKey = QStringLiteral("pemmo.capture.micDevice");
    static inline const QString kProcessTapKey = QStringLiteral("pemmo.capture.processTap");
    // A running tap that has found no stream of the application by then is given up for the
    // system-audio lane, as a tap that failed to start is.
    static constexpr std::chrono::milliseconds kTapStreamWindow{5000};
    // A meeting lane lost with the sound server is tried again at every change on the server, and
    // at least this often, until the server is back (and, for the tap, until the application is
    // its client again, for kTapStreamWindow).
    static constexpr std::chrono::milliseconds kMeetingLaneRetry{1000};

    explicit CaptureEngine(UserDefaults& defaults = UserDefaults::standard(), Clock& clock = Clock::system(),
                           PulseContext& context = PulseContext::capture(), QObject* parent = nullptr);
    ~CaptureEngine() override;

    // Published state (main thread).
    bool isRunning() const { return isRunning_; }
    float micLevel() const { return micLevel_; }
    float meetingLevel() const { return meetingLevel_; }
    const Source& source() const { return source_; }
    bool isPaused() const { return isPaused_; }
    const std::vector<AudioInputDevice>& inputDevices() const { return inputDevices_; }
    const QString& selectedInputUID() const { return selectedInputUID_; }
    const MicDevicePolicy::Choice& micChoice() const { return micChoice_; }
    bool micSilent() const { return micSilent_; }
    const std::optional<QString>& micError() const { return micError_; }

    // Set by the owner in its pause and stop sequences.
    void setPaused(bool paused);
    LaneMixer& mixer() { return mixer_; }

    // Starts a capture for the meeting application `app` (absent: unknown) on `platform`. Completes
    // when the capture runs; fails with the microphone lane's error, the system-audio lane's error
    // or Cancelled (also when `token` is cancelled or a stop came first). Returns at once when
    // already running.
    QCoro::Task<void> start(std::optional<RunningApplication> app, std::optional<MeetingLink::Platform> platform,
                            CancellationToken token = CancellationToken::none());
    // Stops the lanes and resets the capture state; leaves the mixer and isPaused alone. Never fails.
    QCoro::Task<void> stop();

    // The user's microphone pick; empty for automatic.
    void selectInput(const QString& uid);
    void refreshInputDevices();

    QString sourceLabel() const;
    QString micChoiceLabel() const;
    std::optional<QString> micSilentMessage() const;

    // The owner's consumer of every chunk, called under the mixer's lock (see LaneMixer); it must
    // not wait for the main thread. Replaceable at any time from the main thread.
    void setOnChunk(std::function<void(const LaneMixer::Chunk&)> onChunk);
    // An extra consumer of the converted microphone samples, called on the microphone queue just
    // before they reach the mixer (and before any chunk they complete is handed on).
    void setMicTap(std::function<void(std::span<const qint16>)> micTap);
    // Told on the main thread when the meeting-audio lane (tap or system audio) stopped by itself
    // during a capture. The source then reads "microphone only" while the engine reconnects the
    // lane; once it records again the source says so (changed()).
    // A lane lost with the sound server is told as the "PemmoMac.SysAudio" error of this code.
    std::function<void(const std::optional<PlatformError>&)> onSourceLost;
    static constexpr int kServerLostCode = 2;

    // The meeting applications' bundle identifiers for a platform, in order.
    static QStringList bundleIdentifiers(std::optional<MeetingLink::Platform> platform);
    // The meeting applications to look for: the platform's, and without a platform every
    // platform's, in the platform order.
    static QStringList meetingApplications(std::optional<MeetingLink::Platform> platform);
    // The processes of `app`'s family (bundle identifiers sharing its first three parts) among
    // `running`, with `app`'s own; `app`'s alone without a bundle identifier. Of the family only
    // the processes `inSession` admits count (the engine admits those of this program's login
    // session: another session of the same user may run the same application); `app` itself, the
    // window owner that was found, always does.
    static std::vector<qint64> meetingProcesses(const RunningApplication& app,
                                                const std::vector<RunningApplication>& running,
                                                const std::function<bool(qint64 pid)>& inSession = {});

    // Test seams: the lanes, and the main-thread handling of one chunk's figures.
    MicCapture& micLane() { return *mic_; }
    SystemAudioCapture& systemLane() { return *system_; }
    ProcessAudioTap* processTapLane() { return processTap_.get(); }
    void handleChunkFigures(float micLevel, float meetingLevel, int micPeak);

Q_SIGNALS:
    void changed();

private:
    MicDevicePolicy::Choice currentChoice() const;
    std::optional<quint32> resolveMicDevice();
    void handleDeviceChange();
    QCoro::Task<void> rebindMicrophone();
    void handleChunk(const LaneMixer::Chunk& chunk); // under the mixer's lock
    void handleSourceLost(const std::optional<PlatformError>& reported);
    // Makes and wires a tap for this capture (held in processTap_).
    ProcessAudioTap* makeTap();
    // Brings the meeting lane that was `lost` back once the sound server is, until a stop.
    QCoro::Task<void> reconnectMeetingLane(quint64 generation, Source lost, CancellationToken token);
    bool processTapEnabled() const;
    void pushMeeting(std::span<const qint16> samples); // a meeting lane's queue
    // The meeting applications of `platform` that run, in table order; absent when none runs.
    static std::optional<QStringList> runningMeetingApplications(std::optional<MeetingLink::Platform> platform);
    // Gives a tap that has found no stream of the application up for the system-audio lane.
    QCoro::Task<void> replaceSilentTap(quint64 generation, std::optional<MeetingLink::Platform> platform,
                                       CancellationToken token);

    UserDefaults& defaults_;
    Clock& clock_;
    PulseContext& context_;

    bool isRunning_ = false;
    float micLevel_ = 0;
    float meetingLevel_ = 0;
    Source source_;
    bool isPaused_ = false;
    std::vector<AudioInputDevice> inputDevices_;
    QString selectedInputUID_;
    MicDevicePolicy::Choice micChoice_;
    bool micSilent_ = false;
    std::optional<QString> micError_;

    qint64 levelTick_ = 0;
    MicSilenceDetector silence_;
    quint64 startGeneration_ = 0; // bumped by stop(): a start overtaken by it gives up
    // The running tap's start window: when it began (monotonic clock), checked with every chunk
    // handled, so that no wait is left behind; and the token of a replacement in progress,
    // cancelled by stop().
    std::optional<std::chrono::milliseconds> tapWindowStart_;
    std::optional<MeetingLink::Platform> tapPlatform_;
    CancellationToken tapReplacement_;
    // The platform of the running capture, and the token of a meeting lane's reconnection in
    // progress (cancelled by stop()).
    std::optional<MeetingLink::Platform> platform_;
    CancellationToken laneReconnect_;

    std::mutex callbackMutex_;
    std::shared_ptr<const std::function<void(const LaneMixer::Chunk&)>> onChunk_;
    std::shared_ptr<const std::function<void(std::span<const qint16>)>> micTap_;

    // Order matters for destruction: the lanes go first (their queues finish while the mixer is
    // still there to take their samples), the mixer last.
    LaneMixer mixer_;
    std::unique_ptr<SystemAudioCapture> system_;
    std::unique_ptr<ProcessAudioTap> processTap_;
    std::unique_ptr<MicCapture> mic_;
    std::unique_ptr<AudioInputDevices::ChangeToken> deviceObserver_;
};

} // namespace pemmo

// The capture lanes and the engine against a real sound server (PulseAudio, or PipeWire's server:
// only modules both offer): tone players as the meeting application, as another application and
// as the microphone's voice, modules unloaded to pull a microphone out.
#include <QCoreApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

#include "AudioTestSupport.h"
#include "capture/AudioArchive.h"
#include "capture/AudioInputDevices.h"
#include "capture/CaptureEngine.h"
#include "capture/MicCapture.h"
#include "capture/MicrophonePicker.h"
#include "capture/ProcessAudioTap.h"
#include "capture/SystemAudioCapture.h"
#include "platform/audio/PlaybackStreams.h"
#include "platform/audio/PulseLane.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;

namespace {

const bool environmentInstalled = [] {
    installPulseEnvironment();
    return true;
}();

// Names carry the process id, so what a crashed run left behind on a shared server is no matter.
QString uniqueName(const char* base) { return QString::fromLatin1(base) + u'_' + QString::number(QCoreApplication::applicationPid()); }
const QString kMic = uniqueName("pemmo_lanes_mic");              // 440 Hz
const QString kSilentMic = uniqueName("pemmo_lanes_silent_mic"); // hears nothing
const QString kMicSink = uniqueName("pemmo_lanes_mic_sink");

std::optional<quint32> sourceIndex(const QString& name) {
    const auto state = PulseContext::shared().state();
    if (const PulseSource* s = state->sourceNamed(name)) return s->index;
    return std::nullopt;
}

bool waitForSource(const QString& name, bool present = true) {
    return waitUntil([&] { return sourceIndex(name).has_value() == present; });
}

// Chunks as the engine's owner sees them, on the mixer queue.
struct ChunkLog {
    std::mutex mutex;
    std::vector<qint16> mic, meeting;
    int chunks = 0;
    int silentChunks = 0; // chunks whose stereo bytes are all zero

    void add(const LaneMixer::Chunk& chunk) {
        std::lock_guard lock(mutex);
        const auto* frames = reinterpret_cast<const qint16*>(chunk.stereo.constData());
        bool silent = true;
        for (int i = 0; i < LaneMixer::kFrames; ++i) {
            mic.push_back(frames[2 * i]);
            meeting.push_back(frames[2 * i + 1]);
            silent = silent && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
        }
        ++chunks;
        silentChunks += silent ? 1 : 0;
    }
    int count() {
        std::lock_guard lock(mutex);
        return chunks;
    }
    // The last `seconds` of a lane.
    std::vector<qint16> tail(bool micLane, double seconds) {
        std::lock_guard lock(mutex);
        const auto& lane = micLane ? mic : meeting;
        const std::size_t n = std::min(lane.size(), std::size_t(seconds * 16000));
        return {lane.end() - qint64(n), lane.end()};
    }
    void clear() {
        std::lock_guard lock(mutex);
        mic.clear();
        meeting.clear();
        chunks = silentChunks = 0;
    }
};

// What one lane delivered, collected on its queue.
struct LaneSamples {
    std::mutex mutex;
    std::vector<qint16> samples;

    std::function<void(std::span<const qint16>)> sink() {
        return [this](std::span<const qint16> s) {
            std::lock_guard lock(mutex);
            samples.insert(samples.end(), s.begin(), s.end());
        };
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    void clear() {
        std::lock_guard lock(mutex);
        samples.clear();
    }
    // The last second, or less when less came.
    std::vector<qint16> lastSecond() {
        std::lock_guard lock(mutex);
        const std::size_t n = std::min<std::size_t>(samples.size(), 16000);
        return {samples.end() - qint64(n), samples.end()};
    }
};

// Waits for a whole second of the lane in which each tone of `present` holds more than `share` of
// the power, and gives that second. The tone players are processes of their own: on a busy machine
// they may leave gaps in what they play, so the lane is judged on a second in which what it must
// record came through, not on whichever second came last.
std::optional<std::vector<qint16>> secondWith(LaneSamples& samples, std::initializer_list<double> present, double share) {
    std::vector<qint16> last;
    std::size_t judged = 0;
    const bool found = waitUntil([&] {
        const std::size_t size = samples.size();
        if (size < 16000 || size == judged) return false;
        judged = size;
        last = samples.lastSecond();
        return std::all_of(present.begin(), present.end(), [&](double f) { return tonePowerShare(last, f) > share; });
    });
    if (!found) return std::nullopt;
    return last;
}

// Waits for `n` more chunks, then lets the main thread handle what they posted.
bool waitForChunks(ChunkLog& log, int n, std::chrono::milliseconds deadline = 10s) {
    const int target = log.count() + n;
    const bool ok = waitUntil([&] { return log.count() >= target; }, deadline);
    QCoreApplication::processEvents();
    return ok;
}

// Waits until the last second of the meeting lane carries `frequency`: a stream that has just
// started takes the server a moment (up to about two seconds) before its monitor delivers.
bool waitForMeetingTone(ChunkLog& log, double frequency) {
    const bool ok = waitUntil([&] {
        const auto tail = log.tail(false, 1.0);
        return tail.size() == 16000 && tonePowerShare(tail, frequency) > 0.2;
    });
    QCoreApplication::processEvents();
    return ok;
}

// The 10 ms windows of 16 kHz samples in which `frequency` carries at least `share` of the
// energy: the first and the last one, absent when it never does.
std::optional<std::pair<std::size_t, std::size_t>> toneWindows(std::span<const qint16> samples, double frequency,
                                                               double share) {
    constexpr std::size_t kWindow = 160;
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t w = 0; (w + 1) * kWindow <= samples.size(); ++w) {
        double re = 0, im = 0, energy = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double x = samples[w * kWindow + i];
            const double angle = 2 * M_PI * frequency * double(i) / 16000.0;
            re += x * std::cos(angle);
            im += x * std::sin(angle);
            energy += x * x;
        }
        if (energy <= 0 || 2 * (re * re + im * im) / (double(kWindow) * energy) < share) continue;
        if (!found) found = std::pair{w, w};
        found->second = w;
    }
    return found;
}

void fullStop(CaptureEngine& engine) {
    engine.mixer().queue().sync([&] { engine.mixer().setPaused(true); });
    engine.mixer().stop();
    runTask(engine.stop());
    engine.setPaused(false);
}

class CaptureAudio : public ::testing::Test {
protected:
    // The microphone is a source fed by a tone player: the server's sine source hands its audio
    // over in blocks of two seconds, which no real microphone does.
    static void SetUpTestSuite() {
        const auto defaultSink = pactl({"get-default-sink"});
        micSink_ = new LoadedModule("module-null-sink", "sink_name=" + kMicSink);
        mic_ = new LoadedModule("module-remap-source", "master=" + kMicSink + ".monitor source_name=" + kMic +
                                                           " source_properties=device.description=PemmoLanesMic");
        silent_ = new SilentSource(kSilentMic);
        if (defaultSink) pactl({"set-default-sink", *defaultSink});
        ASSERT_TRUE(micSink_->ok() && mic_->ok() && silent_->ok());
        ASSERT_TRUE(waitForSource(kMic) && waitForSource(kSilentMic));
        micTone_ = new TonePlayer(440, "Pemmo Test Voice", {}, kMicSink);
        ASSERT_TRUE(micTone_->waitUntilPlaying());
    }
    static void TearDownTestSuite() {
        delete micTone_;
        delete silent_;
        delete mic_;
        delete micSink_;
    }
    void SetUp() override { defaults_->set(CaptureEngine::kMicDeviceKey, kMic); }

    TempDefaults defaults_;
    static inline LoadedModule* micSink_ = nullptr;
    static inline LoadedModule* mic_ = nullptr;
    static inline SilentSource* silent_ = nullptr;
    static inline TonePlayer* micTone_ = nullptr;
};

} // namespace

TEST_F(CaptureAudio, RecordsTheMicrophoneAndOnlyTheMeetingApplicationOnTheirChannels) {
    TonePlayer meeting(1000, "Pemmo Test Meeting");
    TonePlayer other(600, "Pemmo Test Other", "pemmo-other-tone");
    ASSERT_TRUE(meeting.waitUntilPlaying() && other.waitUntilPlaying());
    const auto app = RunningApplications::forPid(meeting.pid());
    ASSERT_TRUE(app);

    CaptureEngine engine(*defaults_);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(app, std::nullopt));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.source().kind, CaptureEngine::Source::Kind::processTap);
    EXPECT_NE(std::find(engine.source().pids.begin(), engine.source().pids.end(), meeting.pid()), engine.source().pids.end());
    EXPECT_EQ(engine.sourceLabel(), "Meeting app + microphone");
    EXPECT_EQ(engine.micChoice().reason, MicDevicePolicy::Reason::preferred);

    // Once both lanes deliver (a server that was idle takes a moment to get going), record 3 s.
    ASSERT_TRUE(waitUntil([&] { return engine.micLevel() > 0 && engine.meetingLevel() > 0; }));
    log.clear();
    ASSERT_TRUE(waitForChunks(log, 20));
    const auto mic = log.tail(true, 3.0), lane = log.tail(false, 3.0);
    EXPECT_NEAR(dominantFrequency(mic), 440, 3);
    EXPECT_NEAR(dominantFrequency(lane), 1000, 3);
    EXPECT_GT(tonePowerShare(lane, 1000), 0.8);
    EXPECT_LT(tonePowerShare(lane, 600), 0.001) << "another application reached the meeting lane";
    EXPECT_LT(tonePowerShare(mic, 1000), 0.001);
    EXPECT_GT(engine.micLevel(), 0.5f);
    EXPECT_GT(engine.meetingLevel(), 0.5f);

    fullStop(engine);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.sourceLabel(), "Audio off");
    EXPECT_EQ(engine.micLevel(), 0.f);
}

TEST_F(CaptureAudio, GlobalTapFollowsStreamsThatAppearAndSumsThem) {
    TonePlayer first(1000, "Pemmo Test Meeting");
    ASSERT_TRUE(first.waitUntilPlaying(&PulseContext::capture()));
    ProcessAudioTap tap;
    LaneSamples samples;
    tap.onSamples = samples.sink();
    runTask(tap.start({}));
    EXPECT_TRUE(tap.isRunning());
    ASSERT_TRUE(waitUntil([&] { return samples.size() > 16000; }));
    const int before = tap.tappedStreams(); // the first player's and the microphone's voice
    EXPECT_GE(before, 2);

    TonePlayer second(600, "Pemmo Test Other", "pemmo-other-tone");
    ASSERT_TRUE(second.waitUntilPlaying());
    ASSERT_TRUE(waitUntil([&] { return tap.tappedStreams() == before + 1; }));
    // Each tone holds about a third of the sum (the microphone's voice is the third). No fixed
    // second after the new stream is certain to hold both (secondWith): the test waits for one that
    // does. A stream left out of the sum never gets there.
    samples.clear();
    EXPECT_TRUE(secondWith(samples, {1000, 600}, 0.1)) << "last second: 1000 Hz " << tonePowerShare(samples.lastSecond(), 1000)
                                                       << ", 600 Hz " << tonePowerShare(samples.lastSecond(), 600);

    tap.stop();
    EXPECT_FALSE(tap.isRunning());
    EXPECT_EQ(tap.tappedStreams(), 0);
    tap.stop(); // twice: nothing left to release
}

TEST_F(CaptureAudio, TapOfProcessesThatPlayNothingFailsWithTheirTranslation) {
    QProcess idle;
    idle.start("sleep", {"30"});
    ASSERT_TRUE(idle.waitForStarted());
    ProcessAudioTap tap;
    try {
        runTask(tap.start({idle.processId()}));
        FAIL() << "the tap started";
    } catch (const ProcessAudioTap::TapError& e) {
        EXPECT_EQ(e.localizedDescription(), QStringLiteral("TranslatePIDToProcessObject(%1) failed (0)").arg(idle.processId()));
    }
    EXPECT_FALSE(tap.isRunning());
    EXPECT_EQ(tap.tappedStreams(), 0);
    idle.kill();
    idle.waitForFinished();
}

TEST_F(CaptureAudio, AFailingTapFallsBackToSystemAudio) {
    TonePlayer meeting(1000, "Pemmo Test Meeting");
    ASSERT_TRUE(meeting.waitUntilPlaying());
    QProcess idle; // a "meeting application" the sound server has never seen
    idle.start("sleep", {"30"});
    ASSERT_TRUE(idle.waitForStarted());

    CaptureEngine engine(*defaults_);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(RunningApplications::forPid(idle.processId()), MeetingLink::Platform::meet));
    EXPECT_EQ(engine.source(), CaptureEngine::Source::systemAudio({}));
    EXPECT_EQ(engine.sourceLabel(), "All system audio + microphone");
    EXPECT_EQ(engine.processTapLane(), nullptr);
    EXPECT_TRUE(waitForMeetingTone(log, 1000));
    fullStop(engine);

    // With the tap turned off in the settings, the system-audio lane is used from the start.
    defaults_->set(CaptureEngine::kProcessTapKey, false);
    runTask(engine.start(RunningApplications::forPid(meeting.pid()), std::nullopt));
    EXPECT_EQ(engine.source().kind, CaptureEngine::Source::Kind::screenCaptureKit);
    fullStop(engine);
    idle.kill();
    idle.waitForFinished();
}

TEST_F(CaptureAudio, SystemAudioRecordsOnlyTheNamedApplications) {
    AppIdentity::registerIdentity({"test.pemmo.meeting", {"pemmo-meeting-tone"}, {}, {}, true});
    TonePlayer meeting(1000, "Pemmo Test Meeting", "pemmo-meeting-tone");
    TonePlayer other(600, "Pemmo Test Other", "pemmo-other-tone");
    ASSERT_TRUE(meeting.waitUntilPlaying() && other.waitUntilPlaying());

    SystemAudioCapture lane;
    LaneSamples samples;
    lane.onSamples = samples.sink();
    runTask(lane.start(QStringList{"test.pemmo.absent", "test.pemmo.meeting"}));
    EXPECT_EQ(lane.capturedBundleIdentifiers(), QStringList{"test.pemmo.meeting"});
    runTask(lane.start(std::nullopt)); // already running: nothing changes
    EXPECT_EQ(lane.capturedBundleIdentifiers(), QStringList{"test.pemmo.meeting"});
    std::optional<std::vector<qint16>> tail = secondWith(samples, {1000}, 0.8);
    ASSERT_TRUE(tail) << "no second of the meeting's tone";
    EXPECT_LT(tonePowerShare(*tail, 600), 0.001);
    runTask(lane.stop());
    EXPECT_FALSE(lane.isCapturing());

    // None of the named applications runs: everything the default output plays.
    runTask(lane.start(QStringList{"test.pemmo.absent"}));
    EXPECT_TRUE(lane.capturedBundleIdentifiers().isEmpty());
    samples.clear();
    EXPECT_TRUE(secondWith(samples, {600, 1000}, 0.2)) << "no second of both tones";
    runTask(lane.stop());
    runTask(lane.stop()); // stop while idle
    AppIdentity::unregisterIdentity("test.pemmo.meeting");
}

TEST_F(CaptureAudio, SystemAudioRecordsEveryOtherApplicationOnEveryOutputButNeverItself) {
    const QString headset = uniqueName("pemmo_lanes_headset");
    LoadedModule second("module-null-sink", "sink_name=" + headset);
    ASSERT_TRUE(second.ok());
    OwnTone own(1000); // a chime of this program, on the default output
    ASSERT_TRUE(own.isPlaying());

    SystemAudioCapture lane;
    LaneSamples samples;
    lane.onSamples = samples.sink();
    runTask(lane.start(std::nullopt));
    EXPECT_TRUE(lane.capturedBundleIdentifiers().isEmpty());
    // The meeting plays on an output that is not the default one, and starts after the lane did.
    TonePlayer meeting(600, "Pemmo Test Meeting", {}, headset);
    ASSERT_TRUE(meeting.waitUntilPlaying());
    // A new stream takes the server a moment (up to about two seconds) before its monitor delivers.
    EXPECT_TRUE(waitUntil([&] {
        const auto tail = samples.lastSecond();
        return tail.size() == 16000 && tonePowerShare(tail, 600) > 0.2;
    })) << "the meeting on the second output is missing";
    EXPECT_LT(tonePowerShare(samples.lastSecond(), 1000), 0.001) << "this program's own sound reached the lane";
    runTask(lane.stop());
}

TEST_F(CaptureAudio, MicrophoneLaneReopensFourHundredMillisecondsAfterItsDeviceWentAway) {
    const QString plug = uniqueName("pemmo_lanes_plug");
    auto module = std::make_unique<ToneSource>(plug, 700);
    ASSERT_TRUE(module->ok() && waitForSource(plug));

    ManualClock clock;
    MicCapture lane(clock);
    std::atomic<int> delivered{0};
    lane.onSamples = [&](std::span<const qint16> s) { delivered += int(s.size()); };
    int resolves = 0;
    lane.resolveDevice = [&] {
        ++resolves;
        return sourceIndex(plug);
    };
    runTask(lane.start());
    const auto first = sourceIndex(plug);
    EXPECT_TRUE(lane.isRunning());
    EXPECT_EQ(lane.activeDeviceID(), first);
    ASSERT_TRUE(waitUntil([&] { return delivered > 8000; }));
    runTask(lane.start()); // while running: nothing but wantsCapture
    EXPECT_EQ(resolves, 1);

    module->unplug();
    ASSERT_TRUE(waitUntil([&] { return lane.isReopenPending(); }));
    EXPECT_FALSE(lane.isRunning());
    EXPECT_TRUE(lane.wantsCapture);
    ASSERT_FALSE(clock.requestedSleeps().empty());
    EXPECT_EQ(clock.requestedSleeps().back(), 400ms);

    module = std::make_unique<ToneSource>(plug, 700);
    ASSERT_TRUE(module->ok() && waitForSource(plug));
    EXPECT_FALSE(lane.isRunning()) << "reopened before its delay";
    clock.advance(399ms);
    EXPECT_FALSE(lane.isRunning());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return lane.isRunning(); }));
    EXPECT_EQ(resolves, 2);
    EXPECT_EQ(lane.activeDeviceID(), sourceIndex(plug));
    EXPECT_NE(lane.activeDeviceID(), first);
    const int before = delivered;
    ASSERT_TRUE(waitUntil([&] { return delivered > before + 8000; }));

    // After the owner gave the microphone up, losing the device changes nothing.
    lane.wantsCapture = false;
    lane.stop();
    module->unplug();
    ASSERT_TRUE(waitForSource(plug, false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(lane.isReopenPending());
}

TEST_F(CaptureAudio, MicrophoneLaneFallsBackToARealInputAndFailsWithoutOne) {
    MicCapture lane;
    lane.resolveDevice = [] { return std::optional<quint32>(0xfffffff0u); }; // no such device
    runTask(lane.start());
    EXPECT_TRUE(lane.isRunning());
    EXPECT_EQ(lane.activeDeviceID(), 0xfffffff0u);
    lane.wantsCapture = false;
    lane.stop();
    EXPECT_FALSE(lane.isRunning());
    EXPECT_EQ(lane.activeDeviceID(), std::nullopt);

    // A server without any input: "No microphone input available.".
    PulseContext nowhere(QStringLiteral("unix:/nonexistent/pemmo-no-server"));
    MicCapture orphan(Clock::system(), nowhere);
    try {
        runTask(orphan.start());
        FAIL() << "started without any input";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.domain(), "PemmoMac.Mic");
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.localizedDescription(), "No microphone input available.");
    }
    EXPECT_FALSE(orphan.isRunning());
}

TEST_F(CaptureAudio, EngineRebindsWhenTheChosenMicrophoneIsUnplugged) {
    const QString plug = uniqueName("pemmo_lanes_plug2");
    auto module = std::make_unique<ToneSource>(plug, 700, "PemmoPlug");
    ASSERT_TRUE(module->ok() && waitForSource(plug));
    defaults_->set(CaptureEngine::kMicDeviceKey, plug);
    CaptureEngine engine(*defaults_);
    runTask(engine.start(std::nullopt, std::nullopt));
    EXPECT_EQ(engine.micLane().activeDeviceID(), sourceIndex(plug));
    ASSERT_TRUE(waitUntil([&] { return engine.micChoice().reason == MicDevicePolicy::Reason::preferred; }));
    EXPECT_EQ(engine.micChoiceLabel(), "PemmoPlug");

    module->unplug();
    const auto fallback = AudioInputDevices::systemDefault();
    ASSERT_TRUE(fallback);
    ASSERT_TRUE(waitUntil([&] {
        return engine.micLane().isRunning() && engine.micLane().activeDeviceID() == fallback->deviceID &&
               engine.micChoice().reason == MicDevicePolicy::Reason::preferredUnavailable;
    }));
    EXPECT_EQ(engine.micChoiceLabel(), "Your chosen microphone is not connected · using " + fallback->name);
    EXPECT_FALSE(engine.micError());
    EXPECT_TRUE(engine.isRunning());
    fullStop(engine);
}

TEST_F(CaptureAudio, TapRecordsAnApplicationThatPlaysFromAChildProcess) {
    // A launcher that is no client of the sound server; its child plays.
    QProcess launcher;
    launcher.start("sh", {"-c", "\"$0\" 1000 'Pemmo Test Child' & wait", PEMMO_TONE_HELPER});
    ASSERT_TRUE(launcher.waitForStarted());
    const qint64 launcherPid = launcher.processId();
    // The tap looks for the application in the recording connection's picture of the server, which
    // trails the shared connection's by its batching: the test waits on that one.
    ASSERT_TRUE(waitUntil([&] {
        const auto state = PulseContext::capture().state();
        for (const auto& input : state->sinkInputs) {
            const auto pid = pulseProcessId(input.properties);
            if (pid && RunningApplications::parentPid(*pid) == launcherPid) return true;
        }
        return false;
    }));
    TonePlayer other(600, "Pemmo Test Other", "pemmo-other-tone");
    ASSERT_TRUE(other.waitUntilPlaying());

    ManualClock clock;
    CaptureEngine engine(*defaults_, clock);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(RunningApplications::forPid(launcherPid), std::nullopt));
    EXPECT_EQ(engine.source(), CaptureEngine::Source::tap({launcherPid}));
    ASSERT_TRUE(waitUntil([&] { return engine.meetingLevel() > 0; }));
    log.clear();
    ASSERT_TRUE(waitForChunks(log, 14));
    const auto lane = log.tail(false, 2.0);
    EXPECT_GT(tonePowerShare(lane, 1000), 0.8);
    EXPECT_LT(tonePowerShare(lane, 600), 0.001);

    // It found the application's stream: the start window passes without a fallback.
    clock.advance(CaptureEngine::kTapStreamWindow);
    ASSERT_TRUE(waitForChunks(log, 2)); // the window is checked as chunks are handled
    EXPECT_EQ(engine.source().kind, CaptureEngine::Source::Kind::processTap);
    fullStop(engine);
    launcher.terminate();
    launcher.waitForFinished();
}

TEST_F(CaptureAudio, ATapThatFindsNoStreamOfTheApplicationGivesWayToSystemAudio) {
    // A client of the sound server that plays nothing (its sound, if any, would come from
    // somewhere the tap cannot trace).
    QProcess listener;
    listener.start("pactl", {"subscribe"});
    ASSERT_TRUE(listener.waitForStarted());
    const qint64 listenerPid = listener.processId();
    ASSERT_TRUE(waitUntil([&] { // on the tap's connection, as above
        const auto state = PulseContext::capture().state();
        return std::any_of(state->clients.begin(), state->clients.end(),
                           [&](const PulseClient& c) { return pulseProcessId(c.properties) == listenerPid; });
    }));
    TonePlayer meeting(1000, "Pemmo Test Meeting");
    ASSERT_TRUE(meeting.waitUntilPlaying());

    ManualClock clock;
    CaptureEngine engine(*defaults_, clock);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(RunningApplications::forPid(listenerPid), MeetingLink::Platform::meet));
    EXPECT_EQ(engine.source().kind, CaptureEngine::Source::Kind::processTap);
    clock.advance(CaptureEngine::kTapStreamWindow - 1ms);
    ASSERT_TRUE(waitForChunks(log, 2)); // the window is checked as chunks are handled
    EXPECT_EQ(engine.source().kind, CaptureEngine::Source::Kind::processTap);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return engine.source() == CaptureEngine::Source::systemAudio({}); }));
    EXPECT_EQ(engine.processTapLane(), nullptr);
    EXPECT_EQ(engine.sourceLabel(), "All system audio + microphone");
    EXPECT_TRUE(waitForMeetingTone(log, 1000));
    fullStop(engine);
    listener.kill();
    listener.waitForFinished();
}

TEST_F(CaptureAudio, PauseResumeAndStop) {
    TonePlayer meeting(1000, "Pemmo Test Meeting");
    ASSERT_TRUE(meeting.waitUntilPlaying());
    CaptureEngine engine(*defaults_);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(RunningApplications::forPid(meeting.pid()), std::nullopt));
    runTask(engine.start(RunningApplications::forPid(meeting.pid()), std::nullopt)); // running: nothing happens
    // Once both lanes deliver (a server that was idle, or a stream that has just begun, takes a
    // moment), no chunk is silent.
    ASSERT_TRUE(waitUntil([&] { return engine.micLevel() > 0 && engine.meetingLevel() > 0; }));
    log.clear();
    ASSERT_TRUE(waitForChunks(log, 6));
    EXPECT_EQ(log.silentChunks, 0);

    // Pause: lanes stopped, chunks of silence keep coming every 150 ms.
    engine.mixer().queue().sync([&] { engine.mixer().setPaused(true); });
    engine.setPaused(true);
    runTask(engine.stop());
    EXPECT_FALSE(engine.isRunning());
    EXPECT_TRUE(engine.isPaused());
    EXPECT_EQ(engine.sourceLabel(), "Audio paused");
    EXPECT_FALSE(engine.micLane().isRunning());
    log.clear();
    ASSERT_TRUE(waitForChunks(log, 4));
    EXPECT_EQ(log.silentChunks, log.count());
    EXPECT_EQ(engine.micLevel(), 0.f); // paused chunks publish nothing

    // Resume: the same application; the mixer's clock was never stopped, so chunks never paused.
    runTask(engine.start(RunningApplications::forPid(meeting.pid()), std::nullopt));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_FALSE(engine.isPaused());
    EXPECT_EQ(engine.source().kind, CaptureEngine::Source::Kind::processTap);
    log.clear();
    ASSERT_TRUE(waitForMeetingTone(log, 1000));
    EXPECT_NEAR(dominantFrequency(log.tail(true, 0.5)), 440, 5);
    EXPECT_NEAR(dominantFrequency(log.tail(false, 0.5)), 1000, 5);

    fullStop(engine);
    EXPECT_EQ(engine.sourceLabel(), "Audio off");
    EXPECT_FALSE(engine.isPaused());
    const int after = log.count();
    // Two ticks at the mixer's slowest rhythm, on its own queue: a mixer timer left running
    // would have cut a chunk by then, however busy the machine; then what it handed on has landed.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    const auto timer = engine.mixer().queue().every(600ms, [ticks] { ++*ticks; });
    ASSERT_TRUE(waitUntil([&] { return *ticks >= 2; }));
    engine.mixer().queue().cancel(timer);
    engine.mixer().queue().sync([] {});
    ASSERT_TRUE(flushPosted());
    EXPECT_EQ(log.count(), after) << "chunks after a full stop";
}

TEST_F(CaptureAudio, LosingTheSystemAudioLaneGoesOnWithTheMicrophoneOnly) {
    PrivateServer server({"module-null-sink sink_name=out", "module-null-sink sink_name=mic_sink",
                          "module-remap-source master=mic_sink.monitor source_name=mic"});
    ASSERT_TRUE(server.isReady());
    server.pactl({"set-default-sink", "out"});
    server.pactl({"set-default-source", "mic"});
    PulseContext context(server.address());
    TempDefaults defaults;
    CaptureEngine engine(*defaults, Clock::system(), context);
    int lost = 0;
    engine.onSourceLost = [&](const std::optional<PlatformError>& error) {
        ++lost;
        EXPECT_TRUE(error.has_value());
    };
    // Webex: no test starts a process of it, while the display tests run "zoom" beside this one.
    runTask(engine.start(std::nullopt, MeetingLink::Platform::webex));
    EXPECT_EQ(engine.source(), CaptureEngine::Source::systemAudio({}));
    EXPECT_EQ(engine.sourceLabel(), "All system audio + microphone");

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return engine.source().kind == CaptureEngine::Source::Kind::microphoneOnly; }));
    EXPECT_EQ(engine.sourceLabel(), "Microphone only · Meeting audio unavailable");
    EXPECT_EQ(engine.meetingLevel(), 0.f);
    EXPECT_TRUE(engine.isRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(engine.systemLane().isCapturing());
    fullStop(engine);
    EXPECT_EQ(lost, 1);
}

// The longest run of 10 ms windows of 16 kHz samples, after the first one that carries
// `frequency` (at least `share` of the energy), that do not carry it, in samples; and whether the
// last window carries it.
struct ToneHole {
    std::size_t longest = 0;
    bool endsWithTone = false;
};
ToneHole toneHole(std::span<const qint16> samples, double frequency, double share) {
    ToneHole hole;
    std::size_t run = 0;
    bool heard = false;
    for (std::size_t w = 0; (w + 1) * 160 <= samples.size(); ++w) {
        const bool has = toneWindows(samples.subspan(w * 160, 160), frequency, share).has_value();
        if (has) {
            heard = true;
            run = 0;
        } else if (heard) {
            run += 160;
            hole.longest = std::max(hole.longest, run);
        }
        hole.endsWithTone = has;
    }
    return hole;
}

TEST_F(CaptureAudio, MeetingAudioComesBackWhenTheSoundServerRestarts) {
    // Both kinds of meeting lane: the application's own streams, and everything but this program;
    // on the application's own connections (the capture connection, which batches what PulseAudio
    // sends, and the watching one beside it). While the server is down the source says so; once it
    // is back both lanes record again within ten seconds of its return, found the same way as at
    // the start, the outage is silence in the chunks and the chunks keep the capture's length.
    for (const bool tapped : {true, false}) {
        SCOPED_TRACE(tapped ? "process tap" : "system audio");
        PrivateServer server({"module-null-sink sink_name=out", "module-null-sink sink_name=mic_sink",
                              "module-remap-source master=mic_sink.monitor source_name=mic"});
        ASSERT_TRUE(server.isReady());
        server.pactl({"set-default-sink", "out"});
        PulseContext context(server.address(), PulseContext::kCaptureBatching);
        TonePlayer meeting(1000, "Pemmo Test Meeting", {}, "out", server.address());
        TonePlayer voice(440, "Pemmo Test Voice", {}, "mic_sink", server.address());
        ASSERT_TRUE(meeting.waitUntilPlaying(&context) && voice.waitUntilPlaying(&context));
        TempDefaults defaults;
        defaults->set(CaptureEngine::kProcessTapKey, tapped);
        defaults->set(CaptureEngine::kMicDeviceKey, QStringLiteral("mic"));
        CaptureEngine engine(*defaults, Clock::system(), context);
        int lost = 0;
        engine.onSourceLost = [&](const std::optional<PlatformError>& error) {
            ++lost;
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->localizedDescription(), L10n::string(QStringLiteral("The connection to the sound server was lost.")));
        };
        ChunkLog log;
        engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
        runTask(engine.start(RunningApplications::forPid(meeting.pid()), MeetingLink::Platform::webex));
        QElapsedTimer capturing;
        capturing.start();
        const CaptureEngine::Source before = engine.source();
        EXPECT_EQ(before.kind, tapped ? CaptureEngine::Source::Kind::processTap : CaptureEngine::Source::Kind::screenCaptureKit);
        ASSERT_TRUE(waitForMeetingTone(log, 1000));

        ASSERT_TRUE(server.restart());
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(waitUntil([&] { return lost == 1; }));
        EXPECT_TRUE(engine.isRunning());
        ASSERT_TRUE(waitUntil([&] { return engine.source() == before; })) << engine.sourceLabel().toStdString();
        // Both lanes' tones again after the hole of the outage, in the chunks.
        ToneHole micHole, meetingHole;
        const bool bothBack = waitUntil([&] {
            const auto mic = log.tail(true, 30), meeting = log.tail(false, 30);
            micHole = toneHole(mic, 440, 0.3);
            meetingHole = toneHole(meeting, 1000, 0.3);
            return micHole.longest > 0 && micHole.endsWithTone && meetingHole.longest > 0 && meetingHole.endsWithTone;
        });
        const double backAfter = double(back.elapsed()) / 1000.0;
        ASSERT_TRUE(bothBack) << "a lane did not come back";
        fullStop(engine);
        const double wall = double(capturing.elapsed()) / 1000.0;
        const double recorded = double(log.count()) * 0.15;
        std::printf("%s: both lanes back in the chunks %.2f s after the server's return; the outage's silence: %.2f s on the "
                    "microphone, %.2f s on the meeting lane; %.2f s of chunks for %.2f s of capture\n",
                    tapped ? "process tap" : "system audio", backAfter, double(micHole.longest) / 16000.0,
                    double(meetingHole.longest) / 16000.0, recorded, wall);
        EXPECT_LT(backAfter, 10.0);
        // The outage is silence in the chunks, which keep the capture's length.
        EXPECT_NEAR(recorded, wall, 1.5);
        EXPECT_EQ(lost, 1);
    }
}

TEST_F(CaptureAudio, TheConnectionComesBackWithTheServersSocket) {
    // The back-off is longer than the test: only the socket's return can bring the connection back.
    PrivateServer server({"module-null-sink sink_name=out"});
    ASSERT_TRUE(server.isReady());
    PulseContext context(server.address());
    context.setReconnectDelayForTesting(std::chrono::minutes(10));
    ASSERT_TRUE(waitUntil([&] { return context.state()->synced; }));
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !context.state()->connected; }));
    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(waitUntil([&] { return context.state()->synced && context.state()->sinkNamed("out"); }, 60s));
}

TEST_F(CaptureAudio, StreamsAModulePlaysAreLeftOutOfAllSystemAudio) {
    // A loopback and a remap sink between players and the output: the server's own copies of
    // their sound are no applications, so each player is recorded once.
    PrivateServer server({"module-null-sink sink_name=out", "module-null-sink sink_name=speakers",
                          "module-remap-sink sink_name=filter master=out",
                          "module-loopback source=speakers.monitor sink=out latency_msec=300"});
    ASSERT_TRUE(server.isReady());
    server.pactl({"set-default-sink", "out"});
    PulseContext context(server.address());
    TonePlayer throughLoopback(1000, "Pemmo Test Meeting", {}, "speakers", server.address());
    TonePlayer throughFilter(600, "Pemmo Test Other", "pemmo-other-tone", "filter", server.address());
    ASSERT_TRUE(throughLoopback.waitUntilPlaying(&context) && throughFilter.waitUntilPlaying(&context));
    ASSERT_TRUE(waitUntil([&] {
        const auto state = context.state();
        return std::count_if(state->sinkInputs.begin(), state->sinkInputs.end(), PlaybackStreams::isServerStream) >= 2;
    })) << "the fixture shows no stream a module plays";

    SystemAudioCapture lane(context);
    LaneSamples samples;
    lane.onSamples = samples.sink();
    runTask(lane.start(std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return samples.size() > 24000; }));
    EXPECT_EQ(lane.streamCount(), 2) << "one stream per player, none of the module's";
    EXPECT_TRUE(secondWith(samples, {1000, 600}, 0.2)) << "no second of both tones";
    runTask(lane.stop());
}

TEST_F(CaptureAudio, SilentMicrophoneIsReportedAfterEightSeconds) {
    defaults_->set(CaptureEngine::kMicDeviceKey, kSilentMic);
    ManualClock clock;
    CaptureEngine engine(*defaults_, clock);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(std::nullopt, std::nullopt));
    ASSERT_TRUE(waitForChunks(log, 2)); // the silent run starts at the first chunk handled
    clock.advance(7900ms);
    ASSERT_TRUE(waitForChunks(log, 2));
    EXPECT_FALSE(engine.micSilent());
    EXPECT_FALSE(engine.micSilentMessage());
    clock.advance(100ms);
    ASSERT_TRUE(waitForChunks(log, 2));
    EXPECT_TRUE(engine.micSilent());
    EXPECT_EQ(engine.micSilentMessage(),
              "No sound from PemmoSilentMic. Lid closed? Choose the microphone your meeting app uses.");

    // Choosing a microphone that hears something clears the warning.
    engine.selectInput(kMic);
    EXPECT_EQ(defaults_->string(CaptureEngine::kMicDeviceKey), kMic);
    ASSERT_TRUE(waitUntil([&] { return engine.micLane().activeDeviceID() == sourceIndex(kMic); }));
    ASSERT_TRUE(waitForChunks(log, 3));
    EXPECT_FALSE(engine.micSilent());
    fullStop(engine);
    EXPECT_FALSE(engine.micSilent());
}

// The microphone tap (dictation's recognizer, the capture benchmark's latency count) hears a
// buffer before the chunk it completes is handed on, since that chunk leaves inside the push.
TEST_F(CaptureAudio, TheMicrophoneTapHearsABufferBeforeTheChunkItCompletes) {
    CaptureEngine engine(*defaults_);
    std::atomic<qint64> heard{0};
    std::vector<qint64> heardAtChunks;
    engine.setMicTap([&](std::span<const qint16> s) { heard += qint64(s.size()); });
    // Chunks of silence (the mixer's clock, were this thread held up past the priming) aside.
    engine.setOnChunk([&](const LaneMixer::Chunk& c) {
        if (c.micPeak > 0) heardAtChunks.push_back(heard);
    });
    engine.mixer().start();
    const std::vector<qint16> tone(LaneMixer::kFrames, 1000);
    for (int i = 0; i < 2; ++i) {
        // The meeting lane first: the microphone's push is the one that completes the chunk.
        engine.systemLane().onSamples(tone);
        engine.micLane().onSamples(tone);
    }
    engine.mixer().stop();
    EXPECT_EQ(heardAtChunks, (std::vector<qint64>{LaneMixer::kFrames, 2 * LaneMixer::kFrames}));
}

TEST_F(CaptureAudio, SelectInputStoresTheChoiceAndAutomaticRemovesIt) {
    CaptureEngine engine(*defaults_);
    ASSERT_TRUE(waitUntil([&] { return !engine.inputDevices().empty(); }));
    EXPECT_EQ(engine.selectedInputUID(), kMic);
    int changes = 0;
    QObject::connect(&engine, &CaptureEngine::changed, [&] { ++changes; });
    engine.selectInput("  " + kMic + "\t");
    EXPECT_EQ(changes, 0);
    engine.selectInput("");
    EXPECT_FALSE(defaults_->contains(CaptureEngine::kMicDeviceKey));
    EXPECT_EQ(engine.micChoice().reason, MicDevicePolicy::Reason::systemDefault);
    EXPECT_EQ(engine.micChoiceLabel(), "Automatic · " + AudioInputDevices::systemDefault()->name);
    engine.selectInput(kSilentMic);
    EXPECT_EQ(engine.micChoice().reason, MicDevicePolicy::Reason::preferred);
    EXPECT_FALSE(engine.micLane().isRunning()); // not capturing: only the choice is published

    // Devices are sorted by name without regard to case.
    const auto& devices = engine.inputDevices();
    for (std::size_t i = 1; i < devices.size(); ++i)
        EXPECT_LE(devices[i - 1].name.compare(devices[i].name, Qt::CaseInsensitive), 0);
}

TEST_F(CaptureAudio, PickerListsDevicesAndHandsThePickToTheEngine) {
    CaptureEngine engine(*defaults_);
    MicrophonePicker picker(engine);
    picker.show();
    ASSERT_TRUE(waitUntil([&] { return picker.menu()->count() > 2; }));
    QComboBox* menu = picker.menu();
    EXPECT_EQ(menu->itemText(0), "Automatic");
    EXPECT_EQ(menu->itemData(menu->currentIndex()).toString(), kMic);

    const int silentRow = menu->findData(kSilentMic);
    ASSERT_GE(silentRow, 0);
    menu->setCurrentIndex(silentRow);
    Q_EMIT menu->activated(silentRow);
    EXPECT_EQ(engine.selectedInputUID(), kSilentMic);
    EXPECT_EQ(defaults_->string(CaptureEngine::kMicDeviceKey), kSilentMic);
    Q_EMIT menu->activated(0);
    EXPECT_FALSE(defaults_->contains(CaptureEngine::kMicDeviceKey));
    EXPECT_EQ(menu->currentIndex(), 0);

    // A device that appears is listed (the engine follows the server).
    const QString extraName = uniqueName("pemmo_lanes_extra");
    SilentSource extra(extraName);
    ASSERT_TRUE(waitUntil([&] { return menu->findData(extraName) >= 0; }));
}

namespace {

// Decodes a WebM stream with the real ffmpeg into 16 kHz mono samples.
std::vector<qint16> decodeWithFfmpeg(const QByteArray& webm) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("recording.webm")));
    if (!file.open(QIODevice::WriteOnly) || file.write(webm) != webm.size()) return {};
    file.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file.fileName(), "-f", "s16le", "-ac", "1", "-ar", "16000", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    std::vector<qint16> samples(size_t(pcm.size() / 2));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    return samples;
}

} // namespace

TEST_F(CaptureAudio, AMicrophoneThatDeliversInBlocksIsRecordedWhole) {
    // The server's sine source hands its sound over in blocks of two seconds; a pipe source fed in
    // 300 ms blocks stands for a Bluetooth headset. The archive decoded by ffmpeg holds the tone in
    // 99 % of its 100 ms windows over 20 s. The lanes run on a connection that batches what the
    // server sends, as the application's do.
    struct Case {
        const char* name;
        QString module;
        QString arguments;
    };
    PrivateServer server({"module-null-sink sink_name=out"});
    ASSERT_TRUE(server.isReady());
    server.pactl({"set-default-sink", "out"});
    const QString fifo = QDir(QDir::tempPath()).filePath(uniqueName("pemmo_block_mic") + ".fifo");
    const std::vector<Case> cases{
        {"sine source", "module-sine-source", "source_name=blockmic frequency=440 rate=48000"},
        {"300 ms blocks", "module-pipe-source",
         "source_name=blockmic file=" + fifo + " format=s16le rate=48000 channels=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedModule module(c.module, c.arguments, server.address());
        if (!module.ok() && c.module == u"module-sine-source") {
            std::printf("the server has no sine source: only the pipe source is tried\n");
            continue;
        }
        ASSERT_TRUE(module.ok());
        QProcess writer;
        if (c.module == u"module-pipe-source") {
            writer.start(sourceDir() + QStringLiteral("/scripts/tone-writer"), {"440", "48000", fifo, "300"});
            ASSERT_TRUE(writer.waitForStarted());
        }
        PulseContext context(server.address(), PulseContext::kCaptureBatching);
        TempDefaults defaults;
        defaults->set(CaptureEngine::kMicDeviceKey, QStringLiteral("blockmic"));
        CaptureEngine engine(*defaults, Clock::system(), context);
        std::mutex mutex;
        QByteArray webm;
        std::shared_ptr<AudioArchive> archive;
        std::atomic<int> archived{0};
        engine.setOnChunk([&](const LaneMixer::Chunk& chunk) {
            std::lock_guard lock(mutex);
            if (archive && archived < 134) { // 20.1 s
                archive->append(chunk.monoSamples());
                ++archived;
            }
        });
        runTask(engine.start(std::nullopt, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return engine.micLevel() > 0; }));
        {
            auto created = AudioArchive::create([&](const QByteArray& bytes) {
                std::lock_guard lock(mutex);
                webm += bytes;
            });
            ASSERT_TRUE(created.has_value());
            std::lock_guard lock(mutex);
            archive = std::shared_ptr<AudioArchive>(std::move(*created));
            webm = archive->header();
        }
        ASSERT_TRUE(waitUntil([&] { return archived >= 134; }, 60s));
        fullStop(engine);
        engine.setOnChunk({});
        runTask(archive->finish());
        writer.kill();
        writer.waitForFinished();

        QByteArray stream;
        {
            std::lock_guard lock(mutex);
            stream = webm;
        }
        const auto decoded = decodeWithFfmpeg(stream);
        ASSERT_GE(decoded.size(), 20u * 16000u);
        // The first and the last 100 ms hold the codec's start and end.
        const std::span<const qint16> middle(decoded.data() + 1600, 20u * 16000u - 3200u);
        const double share = toneWindowShare(middle, 440);
        std::printf("%s: the tone holds %.1f %% of the 100 ms windows\n", c.name, 100 * share);
        EXPECT_GE(share, 0.99);
    }
}

// A WAV file of `seconds` of a `frequency` tone (48 kHz, mono).
bool writeToneFile(const QString& path, double frequency, double seconds) {
    const int rate = 48000;
    const int frames = int(seconds * rate);
    QByteArray data;
    data.reserve(frames * 2);
    for (int i = 0; i < frames; ++i) {
        const qint16 v = qint16(12000 * std::sin(2 * M_PI * frequency * i / rate));
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QByteArray wav("RIFF");
    const auto u32 = [&wav](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xff)); };
    const auto u16 = [&wav](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
    u32(36 + quint32(data.size()));
    wav.append("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    return writeFile(path, wav + data);
}

// Plays `file` as an application named "zoom" (on `sink`, else the default output) and waits for
// the end.
bool playAsZoom(const QString& file, const QString& sink = {}) {
    QProcess player;
    QStringList args{QStringLiteral("--client-name=zoom")};
    if (!sink.isEmpty()) args << QStringLiteral("--device=") + sink;
    player.start(QStringLiteral("paplay"), args << file);
    return waitUntil([&] { return player.state() == QProcess::NotRunning; }, 30s) && player.exitCode() == 0;
}

// A meeting in a browser opens its playing stream when someone starts to speak: the system-audio
// lane records such a stream from its first sample, on an output where nothing played before, and
// in step with the microphone (the same sound played where both lanes hear it).
TEST_F(CaptureAudio, AStreamThatStartsMidCaptureIsRecordedWholeAndInStepWithTheMicrophone) {
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav")), step = dir.filePath(QStringLiteral("step.wav"));
    ASSERT_TRUE(writeToneFile(tone, 1000, 2.0) && writeToneFile(step, 1200, 1.5));
    defaults_->set(CaptureEngine::kProcessTapKey, false);
    CaptureEngine engine(*defaults_);
    ChunkLog log;
    engine.setOnChunk([&](const LaneMixer::Chunk& c) { log.add(c); });
    runTask(engine.start(std::nullopt, std::nullopt));
    ASSERT_EQ(engine.source().kind, CaptureEngine::Source::Kind::screenCaptureKit);
    ASSERT_TRUE(waitUntil([&] { return engine.micLevel() > 0; }));
    ASSERT_TRUE(waitForChunks(log, 8));
    ASSERT_TRUE(playAsZoom(tone));
    ASSERT_TRUE(playAsZoom(step, kMicSink));
    ASSERT_TRUE(waitForChunks(log, 8));
    fullStop(engine);

    std::lock_guard lock(log.mutex);
    const auto length = [](const std::pair<std::size_t, std::size_t>& span) { return int(span.second - span.first + 1) * 10; };
    const auto whole = toneWindows(log.meeting, 1000, 0.3);
    const auto heard = toneWindows(log.mic, 1200, 0.3), sent = toneWindows(log.meeting, 1200, 0.3);
    ASSERT_TRUE(whole && heard && sent) << "1000 Hz on the meeting lane: " << bool(whole) << ", 1200 Hz on the microphone: "
                                        << bool(heard) << ", on the meeting lane: " << bool(sent);
    std::printf("mid-capture tone of 2000 ms: %d ms on the meeting lane; the tone both lanes hear: %d ms on the "
                "meeting lane, %d ms on the microphone, %d ms apart\n",
                length(*whole), length(*sent), length(*heard), (int(sent->first) - int(heard->first)) * 10);
    // Within a chunk (150 ms).
    EXPECT_NEAR(length(*whole), 2000, 150) << "the meeting lane lost part of a stream that started mid-capture";
    EXPECT_NEAR(length(*sent), length(*heard), 150);
    EXPECT_LE(std::abs(int(sent->first) - int(heard->first)), 15) << "the lanes are out of step";
}

// Two applications playing at once (a meeting in a browser and music) into the system-audio lane,
// on the application's own connections (the capture connection, which batches what PulseAudio
// sends, and its watching one): each stream is kept whole, in at least 99 % of the 100 ms windows
// of 15 s, although the server hands their blocks over apart (PipeWire's server: uneven blocks).
TEST_F(CaptureAudio, TwoApplicationsPlayingAtOnceAreBothKeptWhole) {
    PrivateServer server({"module-null-sink sink_name=out"});
    ASSERT_TRUE(server.isReady());
    server.pactl({"set-default-sink", "out"});
    PulseContext context(server.address(), PulseContext::kCaptureBatching);
    TonePlayer meeting(1000, "Pemmo Test Meeting", "pemmo-meeting-tone", "out", server.address());
    TonePlayer music(2500, "Pemmo Test Music", "pemmo-music-tone", "out", server.address());
    ASSERT_TRUE(meeting.waitUntilPlaying(&context) && music.waitUntilPlaying(&context));

    SystemAudioCapture lane(context);
    LaneSamples samples;
    lane.onSamples = samples.sink();
    runTask(lane.start(std::nullopt));
    ASSERT_TRUE(secondWith(samples, {1000, 2500}, 0.2)) << "no second of both tones";
    EXPECT_EQ(lane.streamCount(), 2);
    samples.clear();
    ASSERT_TRUE(waitUntil([&] { return samples.size() >= 15u * 16000u; }, 60s));
    runTask(lane.stop());

    std::lock_guard lock(samples.mutex);
    const std::span<const qint16> recorded(samples.samples.data(), 15u * 16000u);
    for (const double tone : {1000.0, 2500.0}) {
        const double share = toneWindowShare(recorded, tone, 1600, 0.2);
        std::printf("%.0f Hz beside another stream: missing in %.1f %% of the 100 ms windows\n", tone, 100 * (1 - share));
        EXPECT_GE(share, 0.99) << tone << " Hz";
    }
}

namespace {

// A player whose stream the test pauses (corks) and resumes (pemmo-test-corkable-tone).
class CorkableTone {
public:
    CorkableTone(double frequency, const QString& applicationName) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PEMMO_CORKABLE_TONE), {QString::number(frequency), applicationName});
        ready_ = process_.waitForStarted(5000) && awaitLine("ready");
    }
    ~CorkableTone() {
        process_.closeWriteChannel(); // it ends at the end of its input
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    bool isReady() const { return ready_; }
    qint64 pid() const { return process_.processId(); }
    // Pauses or resumes the stream; true once the server has done it.
    bool setCorked(bool corked) {
        process_.write(corked ? "cork\n" : "uncork\n");
        return awaitLine(corked ? "corked" : "uncorked");
    }

private:
    bool awaitLine(const char* line) {
        return waitUntil([&] {
            process_.waitForReadyRead(10);
            while (process_.canReadLine())
                if (process_.readLine().trimmed() == line) return true;
            return false;
        });
    }
    QProcess process_;
    bool ready_ = false;
};

bool playsOn(PulseContext& context, qint64 pid) {
    return waitUntil([&] {
        const auto state = context.state();
        return std::any_of(state->sinkInputs.begin(), state->sinkInputs.end(),
                           [&](const PulseSinkInput& input) { return pulseProcessId(input.properties) == pid; });
    });
}

} // namespace

// A paused (corked) stream sends nothing: the lane neither waits for it nor stops its clock, and
// the stream that still plays is recorded whole; resumed, the paused stream is recorded again. The
// capture waits up to ten minutes for a stream that is late, so a lane held back by the paused
// stream would deliver nothing here.
TEST_F(CaptureAudio, APausedStreamDoesNotHoldTheLaneBack) {
    TonePlayer meeting(1000, "Pemmo Test Meeting");
    CorkableTone music(2500, "Pemmo Test Music");
    ASSERT_TRUE(music.isReady());
    PulseContext& context = PulseContext::capture();
    ASSERT_TRUE(meeting.waitUntilPlaying(&context) && playsOn(context, music.pid()));

    LaneSamples samples;
    const auto sink = samples.sink();
    std::vector<qint16> mono;
    PulseLane lane(context, QStringLiteral("test.pemmo.corked"), [&](const float* frames, std::size_t count, PulseSampleFormat format) {
        // The first channel at 16 kHz (every third frame: the tones lie far below 8 kHz).
        mono.clear();
        for (std::size_t i = 0; i < count; i += 3) mono.push_back(qint16(std::clamp(frames[i * format.channels], -1.f, 1.f) * 32767));
        sink(mono);
    });
    PulseCapture::Options options;
    options.mode = PulseCapture::Mode::follow;
    options.lateLimit = std::chrono::minutes(10);
    const std::vector<qint64> players{meeting.pid(), music.pid()};
    PulseCapture::Resolver resolver = [players](const PulseServerState& s) {
        return PlaybackStreams::of(s, players, PlaybackStreams::procParents());
    };
    runTask(lane.openSession(std::move(resolver), options, lane.attempt()));
    ASSERT_TRUE(secondWith(samples, {1000, 2500}, 0.2)) << "no second of both tones";

    ASSERT_TRUE(music.setCorked(true));
    const std::size_t corkedAt = samples.size();
    ASSERT_TRUE(waitUntil([&] { return samples.size() >= corkedAt + 4u * 16000u; })) << "the paused stream held the lane back";
    {
        std::lock_guard lock(samples.mutex);
        // The sound the server had already sent before the pause comes first.
        const std::span<const qint16> paused(samples.samples.data() + corkedAt + 16000, 3u * 16000u);
        const double meetingShare = toneWindowShare(paused, 1000, 1600, 0.2);
        std::printf("while the other stream is paused: 1000 Hz in %.1f %% of the 100 ms windows, 2500 Hz holds %.4f of the power\n",
                    100 * meetingShare, tonePowerShare(paused, 2500));
        EXPECT_GE(meetingShare, 0.99);
        EXPECT_LT(tonePowerShare(paused, 2500), 0.01) << "the paused stream's sound went on";
    }

    ASSERT_TRUE(music.setCorked(false));
    samples.clear();
    EXPECT_TRUE(secondWith(samples, {1000, 2500}, 0.2)) << "the resumed stream is missing";
    lane.stop();
}

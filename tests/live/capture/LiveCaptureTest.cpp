// The capture engine's chunks, recorded from a real sound server, wired to the live session as
// the recording does it: what the development service receives are exactly the chunks the mixer
// produced while the session was live, in order, and nothing while reconnecting or stopping.
#include <QCoreApplication>
#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <cstring>
#include <mutex>

#include "capture/CaptureEngine.h"
#include "capture/LaneMixer.h"
#include "capture/audio/AudioTestSupport.h"
#include "live/LiveSessionFixture.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;

const bool liveCapturePulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

// Every stereo chunk the mixer handed over, in order (written on the mixer's queue).
struct LiveCaptureChunks {
    std::mutex mutex;
    QList<QByteArray> all;
    qsizetype count() {
        std::lock_guard lock(mutex);
        return all.size();
    }
    QList<QByteArray> snapshot() {
        std::lock_guard lock(mutex);
        return all;
    }
};

class LiveCaptureTest : public LiveSessionFixture {
protected:
    bool waitForMoreChunks(LiveCaptureChunks& chunks, int n) {
        const qsizetype target = chunks.count() + n;
        return waitUntil([&] { return chunks.count() >= target; });
    }
    qsizetype audioFrames() const { return liveFrames(true).size(); }
};

TEST_F(LiveCaptureTest, MixerChunksReachTheServiceOnlyWhileLive) {
    TempDefaults defaults;
    CaptureEngine engine(*defaults);
    LiveCaptureChunks chunks;
    engine.setOnChunk([&](const LaneMixer::Chunk& chunk) {
        // A steady test tone can make chunks equal; a running number in the first samples keeps
        // each one recognisable (the client sends the bytes without reading them).
        QByteArray stereo = chunk.stereo;
        {
            std::lock_guard lock(chunks.mutex);
            const quint32 number = quint32(chunks.all.size());
            if (stereo.size() >= int(sizeof number)) std::memcpy(stereo.data(), &number, sizeof number);
            chunks.all.append(stereo);
        }
        client->sendAudio(stereo);
    });
    runTask(engine.start(std::nullopt, std::nullopt));
    ASSERT_TRUE(engine.isRunning());

    module->stopDelay.reset();
    goLive();
    ASSERT_TRUE(waitUntil([&] { return audioFrames() >= 10; }));

    // Reconnecting: the gate is shut until the resumed session is confirmed.
    module->dropConnections();
    ASSERT_TRUE(waitForStatus(LiveSessionStatus::reconnecting()));
    QCoreApplication::processEvents();
    const qsizetype beforeDrop = audioFrames();
    ASSERT_TRUE(waitForMoreChunks(chunks, 4));
    clock.advance(1200ms);
    ASSERT_TRUE(waitForStatus(LiveSessionStatus::live()));
    syncWithService();
    EXPECT_EQ(audioFrames(), beforeDrop) << "frames arrived while reconnecting";
    ASSERT_TRUE(waitUntil([&] { return audioFrames() >= beforeDrop + 10; }));

    // Stopping: no audio once "stop" went out.
    LiveStopRun run(*client);
    ASSERT_TRUE(waitForSent("stop", 1));
    const qsizetype atStop = audioFrames();
    ASSERT_TRUE(waitForMoreChunks(chunks, 4));
    module->push({{"type", "live_session_ended"}});
    ASSERT_TRUE(waitUntil([&] { return *run.done; }));
    EXPECT_EQ(audioFrames(), atStop) << "frames arrived while stopping";

    engine.mixer().queue().sync([&] { engine.mixer().setPaused(true); });
    engine.mixer().stop();
    runTask(engine.stop());

    // Every frame is a chunk of the mixer, byte for byte and in order; the frames of each live
    // stretch are consecutive chunks.
    const QList<QByteArray> produced = chunks.snapshot();
    const auto frames = liveFrames(true);
    ASSERT_GE(frames.size(), 20);
    qsizetype at = 0;
    int gaps = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].data.size(), 9600);
        const qsizetype found = produced.indexOf(frames[i].data, at);
        ASSERT_GE(found, 0) << "frame " << i << " is no chunk of the mixer";
        if (i > 0 && found != at) gaps += 1;
        at = found + 1;
    }
    EXPECT_EQ(gaps, 1) << "one gap: the reconnect";
}

} // namespace
} // namespace pemmo::test

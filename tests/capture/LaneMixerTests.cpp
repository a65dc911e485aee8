#include <gtest/gtest.h>

#include <QtEndian>
#include <atomic>

#include "capture/LaneMixer.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;
using Lane = LaneMixer::Lane;

namespace {

// A mixer whose ticks the test drives on the mixer's queue, with a manual clock for priming.
struct DrivenMixer {
    test::ManualClock clock;
    LaneMixer mixer{clock, false};
    std::vector<LaneMixer::Chunk> chunks; // written on the queue, read after a sync

    explicit DrivenMixer(bool consume = true) {
        if (consume) mixer.setOnChunk([this](const LaneMixer::Chunk& c) { chunks.push_back(c); });
        mixer.start();
    }
    void push(Lane lane, const std::vector<qint16>& samples) {
        mixer.queue().sync([&] { mixer.push(lane, samples); });
    }
    void push(Lane lane, int count, qint16 value) { push(lane, std::vector<qint16>(size_t(count), value)); }
    // Advances the clock by one period and runs the tick the timer would run.
    void tick() {
        clock.advance(150ms);
        mixer.queue().sync([&] { mixer.tick(); });
    }
    void setPaused(bool paused) {
        mixer.queue().sync([&] { mixer.setPaused(paused); });
    }
};

std::vector<qint16> mixerRamp(int count, int from = 1) {
    std::vector<qint16> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v[size_t(i)] = qint16(from + i);
    return v;
}

qint16 stereoSample(const LaneMixer::Chunk& c, int frame, int channel) {
    return qFromLittleEndian<qint16>(c.stereo.constData() + 4 * frame + 2 * channel);
}

bool isSilent(const LaneMixer::Chunk& c) {
    return std::all_of(c.stereo.begin(), c.stereo.end(), [](char b) { return b == 0; }) &&
           std::all_of(c.mono.begin(), c.mono.end(), [](qint16 s) { return s == 0; }) && c.micLevel == 0 &&
           c.meetingLevel == 0 && c.micPeak == 0;
}

} // namespace

TEST(LaneMixer, FirstChunkWaitsUntilBothLanesHoldAChunk) {
    DrivenMixer m;
    // The microphone pushes 480 samples every 30 ms from the start, the meeting lane from 90 ms.
    int ms = 0;
    for (int tick = 1; tick <= 2; ++tick) {
        for (int step = 0; step < 5; ++step, ms += 30) {
            m.push(Lane::mic, 480, 100);
            if (ms >= 90) m.push(Lane::meeting, 480, 200);
        }
        m.tick();
        if (tick == 1) {
            EXPECT_TRUE(m.chunks.empty()) << "the meeting lane holds only 960 samples at 150 ms";
        }
    }
    ASSERT_EQ(m.chunks.size(), 1u);
    const auto& c = m.chunks[0];
    EXPECT_EQ(c.stereo.size(), 9600);
    EXPECT_EQ(c.mono.size(), 2400);
    EXPECT_EQ(stereoSample(c, 0, 0), 100);
    EXPECT_EQ(stereoSample(c, 0, 1), 200);
    EXPECT_EQ(c.mono[2399], 300);
}

TEST(LaneMixer, SilentMeetingLaneStartsAfterHalfASecondWithZeros) {
    DrivenMixer m;
    for (int tick = 1; tick <= 4; ++tick) {
        m.push(Lane::mic, mixerRamp(2400));
        m.tick();
        if (tick < 4) {
            EXPECT_TRUE(m.chunks.empty()) << "tick " << tick;
        }
    }
    ASSERT_EQ(m.chunks.size(), 1u) << "the tick at 600 ms is the first at or after 500 ms";
    const auto& c = m.chunks[0];
    EXPECT_EQ(c.meetingLevel, 0);
    EXPECT_GT(c.micLevel, 0);
    for (int i = 0; i < 2400; ++i) {
        ASSERT_EQ(stereoSample(c, i, 1), 0) << "odd words of the stereo bytes are the meeting lane";
        ASSERT_EQ(c.mono[i], stereoSample(c, i, 0)) << "microphone only: mono is the microphone";
    }
    // The oldest microphone samples come first (the backlog was under a second).
    EXPECT_EQ(c.mono[0], 1);
}

TEST(LaneMixer, MixSaturatesAndPeakCountsMinusFullScale) {
    DrivenMixer m;
    const std::vector<qint16> mic{30000, -30000, 1000, -32768, 0, 32767};
    const std::vector<qint16> meeting{10000, -10000, -500, 0, 0, 1};
    m.push(Lane::mic, mic);
    m.push(Lane::meeting, meeting);
    for (int i = 0; i < 4; ++i) m.tick();
    ASSERT_EQ(m.chunks.size(), 1u);
    const auto& c = m.chunks[0];
    const std::vector<qint16> expected{32767, -32768, 500, -32768, 0, 32767};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.mono[qsizetype(i)], expected[i]) << i;
        EXPECT_EQ(stereoSample(c, int(i), 0), mic[i]);
        EXPECT_EQ(stereoSample(c, int(i), 1), meeting[i]);
    }
    EXPECT_EQ(c.micPeak, 32768);
    // Little-endian bytes of frame 0: 30000 = 0x7530, 10000 = 0x2710.
    EXPECT_EQ(c.stereo.left(4), QByteArray::fromHex("30751027"));
}

TEST(LaneMixer, BacklogOverOneSecondIsCutToTheNewestChunk) {
    DrivenMixer m;
    m.push(Lane::mic, 2400, 1);
    m.push(Lane::meeting, 2400, 1);
    m.tick();
    ASSERT_EQ(m.chunks.size(), 1u);

    m.push(Lane::mic, mixerRamp(20000));
    m.push(Lane::meeting, mixerRamp(1000, 5000));
    m.tick();
    ASSERT_EQ(m.chunks.size(), 2u);
    const auto& c = m.chunks[1];
    EXPECT_EQ(stereoSample(c, 0, 0), 17601) << "17600 discarded, the newest 2400 kept";
    EXPECT_EQ(stereoSample(c, 2399, 0), 20000);
    EXPECT_EQ(m.mixer.available(Lane::mic), 0);
    // The meeting lane delivered 1000 samples: those, then 1400 zeros.
    EXPECT_EQ(stereoSample(c, 0, 1), 5000);
    EXPECT_EQ(stereoSample(c, 999, 1), 5999);
    EXPECT_EQ(stereoSample(c, 1000, 1), 0);
    EXPECT_EQ(stereoSample(c, 2399, 1), 0);

    // 16000 waiting is not more than a second: nothing is cut.
    m.push(Lane::mic, 16000, 3);
    m.tick();
    EXPECT_EQ(m.mixer.available(Lane::mic), 16000 - 2400);
}

TEST(LaneMixer, PausedMixerEmitsSilenceAndResumeStartsFromFreshSamples) {
    DrivenMixer m;
    m.push(Lane::mic, 2400, 500);
    m.push(Lane::meeting, 2400, 500);
    m.tick();
    ASSERT_EQ(m.chunks.size(), 1u);

    m.push(Lane::mic, 2400, 700); // captured before the pause: must never appear
    m.setPaused(true);
    m.push(Lane::mic, 2400, 900); // dropped
    EXPECT_EQ(m.mixer.available(Lane::mic), 0);
    m.tick();
    m.tick();
    ASSERT_EQ(m.chunks.size(), 3u);
    EXPECT_TRUE(isSilent(m.chunks[1]));
    EXPECT_TRUE(isSilent(m.chunks[2]));

    m.setPaused(false);
    m.push(Lane::mic, 100, 42);
    m.tick();
    ASSERT_EQ(m.chunks.size(), 4u);
    EXPECT_EQ(m.chunks[3].mono[0], 42);
    EXPECT_EQ(m.chunks[3].mono[100], 0);
}

TEST(LaneMixer, TicksWithoutConsumerStillConsumeTheRings) {
    DrivenMixer m(false);
    m.push(Lane::mic, 3000, 1);
    m.push(Lane::meeting, 3000, 1);
    m.tick();
    EXPECT_EQ(m.mixer.available(Lane::mic), 600);
    EXPECT_EQ(m.mixer.available(Lane::meeting), 600);
}

TEST(LaneMixer, StopThenStartPrimesAnewWithoutOldSamples) {
    DrivenMixer m;
    m.push(Lane::mic, 2400, 1);
    m.push(Lane::meeting, 2400, 1);
    m.tick();
    ASSERT_EQ(m.chunks.size(), 1u);

    m.push(Lane::mic, 4800, 11);
    m.mixer.stop();
    EXPECT_EQ(m.mixer.available(Lane::mic), 0);
    m.push(Lane::mic, 2400, 22); // lands while idle; the next start empties it
    m.mixer.start();
    EXPECT_EQ(m.mixer.available(Lane::mic), 0);

    m.push(Lane::mic, 2400, 33);
    m.tick();
    EXPECT_EQ(m.chunks.size(), 1u) << "priming again: the meeting lane is empty and 150 ms have passed";
    for (int i = 0; i < 3; ++i) m.tick();
    ASSERT_EQ(m.chunks.size(), 2u);
    EXPECT_EQ(m.chunks[1].mono[0], 33);
}

TEST(LaneMixer, KeptChunksAreNeverOverwrittenByLaterTicks) {
    // The mixer reuses its chunk buffers; a consumer that keeps a chunk must keep its content.
    DrivenMixer m;
    for (qint16 v : {1, 2, 3}) {
        m.push(Lane::mic, 2400, v);
        m.push(Lane::meeting, 2400, v);
        m.tick();
    }
    ASSERT_EQ(m.chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.chunks[size_t(i)].mono[0], 2 * (i + 1));
        EXPECT_EQ(stereoSample(m.chunks[size_t(i)], 2399, 1), i + 1);
    }
}

TEST(LaneMixer, ConsumerThatKeepsNothingCostsNoNewBuffers) {
    test::ManualClock clock;
    LaneMixer mixer(clock, false);
    std::vector<const char*> stereoData;
    std::vector<const qint16*> monoData;
    mixer.setOnChunk([&](const LaneMixer::Chunk& c) {
        stereoData.push_back(c.stereo.constData());
        monoData.push_back(c.mono.constData());
    });
    mixer.start();
    for (int i = 0; i < 3; ++i) {
        mixer.queue().sync([&] {
            mixer.push(Lane::mic, std::vector<qint16>(2400, 5));
            mixer.push(Lane::meeting, std::vector<qint16>(2400, 5));
            mixer.tick();
        });
    }
    ASSERT_EQ(stereoData.size(), 3u);
    EXPECT_EQ(stereoData[0], stereoData[2]);
    EXPECT_EQ(monoData[0], monoData[2]);
}

TEST(LaneMixer, TimerEmitsChunksOnTheMixerQueueUntilStopped) {
    LaneMixer mixer;
    std::atomic<int> chunks{0};
    std::atomic<bool> onQueue{true};
    mixer.setOnChunk([&](const LaneMixer::Chunk&) {
        if (!mixer.queue().isCurrent()) onQueue = false;
        ++chunks;
    });
    mixer.start();
    // Both lanes full for a second: chunks come from the first tick on.
    mixer.queue().sync([&] {
        mixer.push(Lane::mic, std::vector<qint16>(16000, 9));
        mixer.push(Lane::meeting, std::vector<qint16>(16000, 9));
    });
    ASSERT_TRUE(test::waitUntil([&] { return chunks >= 3; }));
    mixer.stop();
    const int atStop = chunks;
    // A sync round trip after stop: had a tick been queued, it would have run by now.
    mixer.queue().sync([] {});
    EXPECT_EQ(chunks, atStop);
    EXPECT_TRUE(onQueue);
}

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

TEST(LaneMixer, ALaneThatStartsLaterLinesUpWithTheOtherInTime) {
    DrivenMixer m;
    // The microphone pushes 480 samples every 30 ms from the start, the meeting lane from 90 ms:
    // the meeting's first sound is as old as the microphone's sound of 60-90 ms.
    for (int ms = 0; ms <= 90; ms += 30) m.push(Lane::mic, 480, 100);
    m.push(Lane::meeting, 480, 200);
    EXPECT_TRUE(m.chunks.empty()) << "the lanes hold 120 ms each";
    m.push(Lane::mic, 480, 100);
    m.push(Lane::meeting, 480, 200);
    ASSERT_EQ(m.chunks.size(), 1u) << "both lanes hold a chunk: it goes out at once";
    const auto& c = m.chunks[0];
    EXPECT_EQ(c.stereo.size(), 9600);
    EXPECT_EQ(c.mono.size(), 2400);
    EXPECT_EQ(stereoSample(c, 0, 0), 100);
    EXPECT_EQ(stereoSample(c, 1439, 1), 0) << "no meeting sound before it started";
    EXPECT_EQ(stereoSample(c, 1440, 1), 200);
    EXPECT_EQ(c.mono[0], 100);
    EXPECT_EQ(c.mono[2399], 300);
}

TEST(LaneMixer, SilentMeetingLaneIsWaitedForHalfASecondThenFilledWithZeros) {
    DrivenMixer m;
    for (int tick = 1; tick <= 4; ++tick) {
        m.push(Lane::mic, mixerRamp(2400, 1 + (tick - 1) * 2400));
        m.tick();
        if (tick < 4) {
            EXPECT_TRUE(m.chunks.empty()) << "tick " << tick;
        }
    }
    // At 600 ms the priming is over: everything the microphone delivered goes out, oldest first.
    ASSERT_EQ(m.chunks.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const auto& c = m.chunks[size_t(k)];
        EXPECT_EQ(c.meetingLevel, 0);
        EXPECT_GT(c.micLevel, 0);
        EXPECT_EQ(c.mono[0], 1 + k * 2400);
        for (int i = 0; i < 2400; ++i) {
            ASSERT_EQ(stereoSample(c, i, 1), 0) << "odd words of the stereo bytes are the meeting lane";
            ASSERT_EQ(c.mono[i], stereoSample(c, i, 0)) << "microphone only: mono is the microphone";
        }
    }
    // From now on each microphone delivery goes out as it completes a chunk.
    m.push(Lane::mic, mixerRamp(2400, 9601));
    ASSERT_EQ(m.chunks.size(), 5u);
    EXPECT_EQ(m.chunks[4].mono[0], 9601);
}

TEST(LaneMixer, MixSaturatesAndPeakCountsMinusFullScale) {
    DrivenMixer m;
    const std::vector<qint16> mic{30000, -30000, 1000, -32768, 0, 32767};
    const std::vector<qint16> meeting{10000, -10000, -500, 0, 0, 1};
    m.push(Lane::mic, mic);
    m.push(Lane::meeting, meeting);
    for (int i = 0; i < 16; ++i) m.tick();
    // Once the lanes are given up for stopped: what there is, then silence up to the clock.
    ASSERT_EQ(m.chunks.size(), 16u);
    EXPECT_TRUE(isSilent(m.chunks[15]));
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

namespace {

// Lanes fed on a manual clock in 10 ms steps, with the timer's tick every 150 ms: each lane
// delivers `block` ms of consecutive values every `block` ms, `late` ms after its block ended.
// The n-th sample of a lane's sound (its time: n / 16 ms) has the value feedValue(lane, n).
struct LaneFeed {
    std::chrono::milliseconds block;
    std::chrono::milliseconds late{0};
    std::chrono::milliseconds until{std::chrono::hours(1)}; // stops delivering then
    int rate = 16000;                                        // samples per second it delivers
    // Held back (a starved thread, a server that hands over late): nothing is delivered from
    // heldFrom, and at heldUntil all that was held goes at once.
    std::chrono::milliseconds heldFrom{std::chrono::hours(1)}, heldUntil{std::chrono::hours(1)};
    // Lost (a sound-server restart): the sound of [lostFrom, lostUntil) never comes.
    std::chrono::milliseconds lostFrom{std::chrono::hours(1)}, lostUntil{std::chrono::hours(1)};
    // When the lane's owner tells the mixer the lane stopped.
    std::chrono::milliseconds stoppedAt{std::chrono::hours(1)};
    qint64 delivered = 0;
    qint64 position = 0;            // the next sample's index in the lane's sound
    std::vector<qint16> held{};     // what waits for heldUntil
};

// The whole process stopped (no ticks, no deliveries) over [from, until); when it runs again the
// overdue tick runs before or after the lanes' backlog.
struct Freeze {
    std::chrono::milliseconds from{std::chrono::hours(1)}, until{std::chrono::hours(1)};
    bool tickFirst = true;
};

qint16 feedValue(Lane lane, qint64 n) {
    const qint16 v = qint16(n % 30000 + 1);
    return lane == Lane::mic ? v : qint16(-v);
}

void runFeeds(DrivenMixer& m, LaneFeed& mic, LaneFeed& meeting, std::chrono::milliseconds total, Freeze freeze = {}) {
    using namespace std::chrono;
    const auto tick = [&] { m.mixer.queue().sync([&] { m.mixer.tick(); }); };
    for (milliseconds t = 10ms; t <= total; t += 10ms) {
        m.clock.advance(10ms);
        const bool frozen = t >= freeze.from && t < freeze.until;
        if (t == freeze.until && freeze.tickFirst) tick();
        for (auto [lane, feed] : {std::pair{Lane::mic, &mic}, std::pair{Lane::meeting, &meeting}}) {
            const bool held = frozen || (t >= feed->heldFrom && t < feed->heldUntil);
            if (t == feed->stoppedAt) {
                m.mixer.laneStopped(lane);
                m.mixer.queue().sync([] {});
            }
            if (t <= feed->until && t >= feed->block + feed->late && (t - feed->late) % feed->block == 0ms) {
                const qint64 count = qint64(feed->block.count()) * feed->rate / 1000;
                const auto blockTime = t - feed->late;
                const bool lost = blockTime > feed->lostFrom && blockTime <= feed->lostUntil;
                for (qint64 i = 0; i < count && !lost; ++i) feed->held.push_back(feedValue(lane, feed->position + i));
                feed->position += count;
            }
            if (held || feed->held.empty()) continue;
            feed->delivered += qint64(feed->held.size());
            m.push(lane, std::exchange(feed->held, {}));
        }
        if (frozen) continue;
        if (t % 150ms == 0ms || (t == freeze.until && !freeze.tickFirst)) tick();
    }
}

// The lane's channel over all chunks.
std::vector<qint16> channel(const DrivenMixer& m, Lane lane) {
    std::vector<qint16> out;
    for (const auto& c : m.chunks)
        for (int i = 0; i < LaneMixer::kFrames; ++i) out.push_back(stereoSample(c, i, lane == Lane::mic ? 0 : 1));
    return out;
}

// The samples of a channel from the lane's first delivery on (leading zeros skipped).
qint64 fromFirstDelivery(const std::vector<qint16>& channel) {
    std::size_t i = 0;
    while (i < channel.size() && channel[i] == 0) ++i;
    return qint64(channel.size() - i);
}

// How many of the first `n` values of the lane's feed the channel holds, in order and with nothing
// between them; leading zeros (before the lane started) are skipped.
qint64 wholeRun(const std::vector<qint16>& channel, Lane lane, qint64 n) {
    std::size_t i = 0;
    while (i < channel.size() && channel[i] == 0) ++i;
    qint64 k = 0;
    for (; k < n && i < channel.size(); ++k, ++i)
        if (channel[i] != feedValue(lane, k)) break;
    return k;
}

} // namespace

TEST(LaneMixer, LanesThatDeliverInBlocksAreRecordedWhole) {
    // Any block from 10 ms to two seconds, also late, beside a lane of 20 ms pieces: every sample
    // of both lanes reaches the chunks in order, without a gap.
    using namespace std::chrono;
    for (const auto& [block, late] : {std::pair{10ms, 0ms}, std::pair{80ms, 40ms}, std::pair{300ms, 0ms},
                                     std::pair{300ms, 100ms}, std::pair{500ms, 30ms}, std::pair{1000ms, 0ms},
                                     std::pair{2000ms, 0ms}, std::pair{2000ms, 400ms}}) {
        SCOPED_TRACE(testing::Message() << block.count() << " ms blocks, " << late.count() << " ms late");
        DrivenMixer m;
        LaneFeed mic{block, late}, meeting{20ms};
        runFeeds(m, mic, meeting, 10s);
        // What is still waiting is the end of the shorter lane's last block.
        const auto micChannel = channel(m, Lane::mic), meetingChannel = channel(m, Lane::meeting);
        // Nothing is lost: what has not gone out yet is waiting in the ring.
        EXPECT_EQ(fromFirstDelivery(micChannel) + m.mixer.available(Lane::mic), mic.delivered);
        EXPECT_EQ(wholeRun(micChannel, Lane::mic, mic.delivered), std::min(fromFirstDelivery(micChannel), mic.delivered));
        EXPECT_EQ(wholeRun(meetingChannel, Lane::meeting, meeting.delivered),
                  std::min(fromFirstDelivery(meetingChannel), meeting.delivered));
    }
}

namespace {

// Where a lane's sound landed in its channel: samples at their own time, samples within a chunk of
// it, and zeros.
struct Placement {
    qint64 inPlace = 0, nearPlace = 0, zeros = 0;
};

Placement placement(const std::vector<qint16>& channel, Lane lane) {
    Placement p;
    for (std::size_t i = 0; i < channel.size(); ++i) {
        if (channel[i] == 0) {
            ++p.zeros;
            continue;
        }
        const int index = lane == Lane::mic ? channel[i] - 1 : -channel[i] - 1; // its sound's index, modulo 30000
        const qint64 offset = ((qint64(i) - index) % 30000 + 45000) % 30000 - 15000;
        p.inPlace += offset == 0;
        p.nearPlace += std::abs(offset) <= LaneMixer::kFrames;
    }
    return p;
}

} // namespace

TEST(LaneMixer, LateSoundGoesOutWholeAndOnlyTimeNeverDeliveredBecomesSilence) {
    // Checked by content: every sample of each lane at its own time in the chunks, zeros only
    // where a lane's sound never came.
    using namespace std::chrono;
    struct Case {
        const char* name;
        LaneFeed mic, meeting;
        Freeze freeze{};
        bool micStops = false;  // the microphone delivers nothing after 3 s
        bool restart = false;   // both lanes' sound of 3..6 s is lost
        bool meetingReconnects = false; // the meeting lane's sound of 3..4 s is lost, its owner says so
    };
    const auto held = [](milliseconds block, milliseconds from, milliseconds until) {
        LaneFeed f{block};
        f.heldFrom = from;
        f.heldUntil = until;
        return f;
    };
    const auto lost = [](milliseconds block, milliseconds until = 6s) {
        LaneFeed f{block};
        f.lostFrom = 3s;
        f.lostUntil = until;
        return f;
    };
    LaneFeed reconnecting = lost(20ms, 4s);
    reconnecting.stoppedAt = 3050ms;
    Case cases[] = {
        {"process stopped 1.5 s, the timer runs first", {20ms}, {80ms}, {3000ms, 4500ms, true}},
        {"process stopped 1.5 s, the backlog comes first", {20ms}, {80ms}, {3000ms, 4500ms, false}},
        {"process stopped 4 s", {20ms}, {20ms}, {3000ms, 7000ms, true}},
        {"both lanes handed over 1.5 s late", held(20ms, 3000ms, 4500ms), held(80ms, 3000ms, 4500ms)},
        {"the meeting lane handed over 1.5 s late", {20ms}, held(20ms, 3000ms, 4500ms)},
        {"the microphone handed over 1.5 s late", held(300ms, 3000ms, 4500ms), {20ms}},
        {"the microphone gone for good", LaneFeed{300ms, 0ms, 3000ms}, {20ms}, {}, true},
        {"a sound-server restart", lost(20ms), lost(80ms), {}, false, true},
        {"the meeting lane reconnected after a second", {20ms}, reconnecting, {}, false, false, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrivenMixer m;
        runFeeds(m, c.mic, c.meeting, 12s, c.freeze);
        for (auto [lane, feed] : {std::pair{Lane::mic, &c.mic}, std::pair{Lane::meeting, &c.meeting}}) {
            SCOPED_TRACE(lane == Lane::mic ? "microphone" : "meeting");
            const auto samples = channel(m, lane);
            const Placement p = placement(samples, lane);
            const qint64 sent = qint64(samples.size()) - p.zeros;
            EXPECT_EQ(sent + m.mixer.available(lane), feed->delivered) << "nothing delivered is lost";
            if (c.restart) {
                EXPECT_EQ(p.nearPlace, sent);
                EXPECT_NEAR(double(p.zeros), 3 * 16000, LaneMixer::kFrames) << "the restart's time is silence";
            } else if ((c.micStops && lane == Lane::mic) || (c.meetingReconnects && lane == Lane::meeting)) {
                EXPECT_EQ(p.inPlace, sent);
                if (c.meetingReconnects) {
                    EXPECT_EQ(p.zeros, 16000) << "its sound after the gap lines up with the microphone's";
                }
            } else {
                EXPECT_EQ(p.inPlace, qint64(samples.size())) << p.zeros << " zeros";
            }
        }
        // The recording keeps its length: what was held went out as soon as it came.
        EXPECT_GE(m.chunks.size(), 12000u / 150u - 3);
    }
}

TEST(LaneMixer, BothLanesSilentKeepTheChunksToTheClock) {
    // Lanes that stop (a sound server gone) leave zeros at the clock's pace: the recording keeps its
    // length, the time the lanes were waited for included.
    using namespace std::chrono;
    DrivenMixer m;
    LaneFeed mic{80ms, 0ms, 2000ms}, meeting{20ms, 0ms, 2000ms};
    runFeeds(m, mic, meeting, 6s);
    EXPECT_GE(m.chunks.size(), 6000u / 150u - 1);
    EXPECT_LE(m.chunks.size(), 6000u / 150u);
    EXPECT_EQ(wholeRun(channel(m, Lane::mic), Lane::mic, mic.delivered), mic.delivered);
}

TEST(LaneMixer, ALaneThatNeverDrainsIsCutBackButOneThatArrivesAheadInBlocksIsNot) {
    using namespace std::chrono;
    {
        // 10 % fast: its backlog grows until the latency bound cuts it back to about one chunk.
        DrivenMixer m;
        LaneFeed mic{20ms, 0ms, hours(1), 17600}, meeting{20ms};
        runFeeds(m, mic, meeting, 30s);
        EXPECT_LE(m.mixer.available(Lane::mic), LaneMixer::kBacklogLimit + 4 * 1600 + LaneMixer::kFrames);
        EXPECT_LT(wholeRun(channel(m, Lane::mic), Lane::mic, mic.delivered), mic.delivered);
    }
    {
        // Two seconds delivered at once, ahead of time (a server's sine source): never cut.
        DrivenMixer m;
        LaneFeed mic{2000ms, -1990ms}, meeting{20ms};
        runFeeds(m, mic, meeting, 20s);
        const auto micChannel = channel(m, Lane::mic), meetingChannel = channel(m, Lane::meeting);
        EXPECT_EQ(wholeRun(micChannel, Lane::mic, mic.delivered), fromFirstDelivery(micChannel));
        EXPECT_EQ(wholeRun(meetingChannel, Lane::meeting, meeting.delivered), fromFirstDelivery(meetingChannel));
    }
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
    // The microphone may still deliver the rest of its chunk: it is waited for, within its margin.
    for (int i = 0; i < 20 && m.chunks.size() < 4u; ++i) m.tick();
    ASSERT_GE(m.chunks.size(), 4u);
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
    ASSERT_GE(m.chunks.size(), 2u);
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
    // A second of the microphone alone: the timer sends it once the priming is over.
    mixer.queue().sync([&] { mixer.push(Lane::mic, std::vector<qint16>(16000, 9)); });
    ASSERT_TRUE(test::waitUntil([&] { return chunks >= 3; }));
    mixer.stop();
    const int atStop = chunks;
    // A sync round trip after stop: had a tick been queued, it would have run by now.
    mixer.queue().sync([] {});
    EXPECT_EQ(chunks, atStop);
    EXPECT_TRUE(onQueue);
}
